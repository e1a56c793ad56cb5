// The program's pictures in load order, with the form each is stored in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "image.h"
#include "sources.h"

namespace picgen {

struct Sources {
  Params params;
  GridFile mage;
  GridFile cursors;
};

struct PictureEntry {
  std::string name;
  int width, height;
  int bits;    // 8 (run-length 8-bit) or 4 (run-length 16 colours)
  bool keyed;  // has transparent (0, 0, 0) parts
  std::function<Image(const Sources&)> paint;
  std::vector<std::string> keep = {};  // named colours the reduced table must hold
};

// All 33, in the order the game loads them.
std::vector<PictureEntry> catalogue();

}  // namespace picgen
