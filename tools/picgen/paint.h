// The painters: each draws one picture (or one family of frames) of the game at its size.
#pragma once

#include <vector>

#include "image.h"
#include "sources.h"

namespace picgen {

// Board cells, 32 x 32 (the crystal 32 x 48). Sprites come back with hard alpha.
Image paintFloor(const Params& p);
Image paintWall(const Params& p);
Image paintFire(const Params& p, int frame);  // 0 or 1
Image paintIce(const Params& p, bool gold);
Image paintArrowFloor(const Params& p, int quarterTurns);  // 0 up, 1 right, 2 down, 3 left
Image paintWonder(const Params& p, int frame);             // 0, 1, 2
Image paintCrystal(const Params& p);
Image paintCrystalGlow(const Params& p);

// The tower scene: sky (640 x 960, split in two), tower on transparent, clouds, the arrow.
Image paintSky(const Params& p);
Image paintTower(const Params& p);
struct TowerWindow {
  int x, y;  // centre, in scene pixels
  bool lit;
};
std::vector<TowerWindow> towerWindows(const Params& p);
Image paintCloud(const Params& p, int width, int height, uint32_t seed);
Image paintTowerArrow(const Params& p);
Image paintSpring(const Params& p);

// Title picture and its highlight (transparent outside the lettering).
Image paintTitle(const Params& p);
Image paintTitleHighlight(const Params& p);

// The window icon at any side, and the same drawing written as an SVG file.
Image paintIcon(const Params& p, int side);
void writeIconSvg(const Params& p, const std::string& path);

// Halves of a tall picture, and a quarter turn of a square one.
Image crop(const Image& in, int x, int y, int w, int h);
Image rotateQuarter(const Image& in, int quarterTurns);

}  // namespace picgen
