// The contact sheet: every picture at 1x, the small ones also at 4x, on a checkerboard
// where they are transparent, and sample compositions as the game shows them.
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace picgen {

struct SheetEntry {
  std::string name;
  Image picture;  // as decoded from its stored form; alpha 0 where transparent
  bool keyed;
};

Image contactSheet(const std::vector<SheetEntry>& entries);

}  // namespace picgen
