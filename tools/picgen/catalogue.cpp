// The table of pictures: names, sizes, forms and which painter draws each one.
#include "catalogue.h"

#include <stdexcept>

#include "paint.h"

namespace picgen {
namespace {

// Sky and tower are drawn once as a 640 x 960 scene and cut into their two halves.
const Image& sky(const Sources& s) {
  // Painted on the first call and kept for the rest of the run. Later calls return this same
  // picture whatever params they bring, so one run must stay with one set of parameters.
  static const Image picture = paintSky(s.params);
  return picture;
}
// Kept like the sky: the first caller's params decide the picture for both tower halves.
const Image& tower(const Sources& s) {
  static const Image picture = paintTower(s.params);
  return picture;
}

// A missing grid picture throws when the entry is painted, not while the catalogue is being built.
Image mage(const Sources& s, const std::string& name) {
  auto it = s.mage.pictures.find(name);
  if (it == s.mage.pictures.end()) throw std::runtime_error("mage grid has no " + name);
  return it->second;
}

}  // namespace

// Building the list paints nothing: each entry carries a closure that draws when it is called with
// the sources. The order of the push_back and cell calls is the load order, so a new entry must go
// in at its proper place.
std::vector<PictureEntry> catalogue() {
  std::vector<PictureEntry> out;
  for (int i = 1; i <= 8; ++i) {
    std::string name = "BMP_MAGE" + std::to_string(i);
    // The name is captured by value because the closure outlives this loop pass.
    out.push_back({name, 32, 32, 8, true, [name](const Sources& s) { return mage(s, name); }});
  }
  // Adds a 32 x 32 entry, 8 bits unless told otherwise, and wraps a painter that takes Params into
  // one that takes Sources. The painter is copied into the closure because the parameter is gone
  // once this call returns.
  auto cell = [&](std::string name, bool keyed, std::function<Image(const Params&)> paint,
                  int bits = 8) {
    out.push_back(
        {name, 32, 32, bits, keyed, [paint](const Sources& s) { return paint(s.params); }});
  };
  cell("BMP_FLOOR", false, paintFloor);
  cell("BMP_WALL", false, paintWall, 4);
  cell("BMP_FIRE1", true, [](const Params& p) { return paintFire(p, 0); });
  cell("BMP_FIRE2", true, [](const Params& p) { return paintFire(p, 1); });
  cell("BMP_ICE", true, [](const Params& p) { return paintIce(p, false); });
  // The direction number runs clockwise from up: 0 up, 1 right, 2 down, 3 left.
  cell("BMP_UP", false, [](const Params& p) { return paintArrowFloor(p, 0); });
  cell("BMP_DOWN", false, [](const Params& p) { return paintArrowFloor(p, 2); });
  cell("BMP_LEFT", false, [](const Params& p) { return paintArrowFloor(p, 3); });
  cell("BMP_RIGHT", false, [](const Params& p) { return paintArrowFloor(p, 1); });
  cell("BMP_WONDER1", false, [](const Params& p) { return paintWonder(p, 0); });
  cell("BMP_WONDER2", false, [](const Params& p) { return paintWonder(p, 1); });
  cell("BMP_WONDER3", false, [](const Params& p) { return paintWonder(p, 2); });
  cell("BMP_GOLDICE", true, [](const Params& p) { return paintIce(p, true); });
  out.push_back({"BMP_CRYSTAL1", 32, 48, 8, true,
                 [](const Sources& s) { return paintCrystalGlow(s.params); }});
  out.push_back(
      {"BMP_CRYSTAL2", 32, 48, 8, true, [](const Sources& s) { return paintCrystal(s.params); }});
  // The halves meet between rows 479 and 480 of the scene, so both crops must come from the same
  // painting for the seam to match.
  out.push_back({"BMP_TOWERBG1", 640, 480, 8, false,
                 [](const Sources& s) { return crop(sky(s), 0, 0, 640, 480); }});
  out.push_back({"BMP_TOWERBG2", 640, 480, 8, false,
                 [](const Sources& s) { return crop(sky(s), 0, 480, 640, 480); }});
  out.push_back({"BMP_TOWER1", 640, 480, 8, true,
                 [](const Sources& s) { return crop(tower(s), 0, 0, 640, 480); }});
  out.push_back({"BMP_TOWER2", 640, 480, 8, true,
                 [](const Sources& s) { return crop(tower(s), 0, 480, 640, 480); }});
  out.push_back(
      {"BMP_SPRING", 640, 480, 8, false, [](const Sources& s) { return paintSpring(s.params); }});
  // The painter gets the size again as arguments; it must agree with the width and height in the
  // entry.
  out.push_back({"BMP_CLOUD1", 192, 48, 8, true,
                 [](const Sources& s) { return paintCloud(s.params, 192, 48, 1); }});
  out.push_back({"BMP_CLOUD2", 134, 32, 8, true,
                 [](const Sources& s) { return paintCloud(s.params, 134, 32, 2); }});
  out.push_back({"BMP_TOWERARROW", 34, 30, 8, true,
                 [](const Sources& s) { return paintTowerArrow(s.params); }});
  // Four bits leave 16 table entries, so the colours that must survive the reduction are named
  // here.
  out.push_back({"BMP_TITLE",
                 640,
                 480,
                 4,
                 false,
                 [](const Sources& s) { return paintTitle(s.params); },
                 {"tower.window", "tower.archglow", "title.sub"}});
  out.push_back({"BMP_TITLEF", 640, 480, 4, true,
                 [](const Sources& s) { return paintTitleHighlight(s.params); }});
  return out;
}

}  // namespace picgen
