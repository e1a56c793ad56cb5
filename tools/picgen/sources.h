// The hand-written sources under resources/: pixel grids with their colours, and the
// named colours and numbers the drawing code takes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "draw.h"
#include "image.h"

namespace picgen {

// A grid file:
//   colour <char> <#rrggbb | transparent>
//   picture <NAME> <width> <height>      followed by <height> rows of <width> characters
//   picture <NAME> mirror <OTHER>        the other picture flipped left to right
//   hotspot <x> <y>                      for the picture just read (cursors)
struct GridFile {
  std::map<std::string, Image> pictures;
  std::map<std::string, std::pair<int, int>> hotspots;
  std::vector<std::string> order;  // names in the order the file gives them
};
GridFile readGridFile(const std::string& path);
GridFile parseGrids(const std::string& text, const std::string& where);

// "key = value" lines, '#' comments: colours (#rrggbb) and numbers.
class Params {
 public:
  static Params read(const std::string& path);
  static Params parse(const std::string& text, const std::string& where);
  Colour colour(const std::string& key) const;
  double number(const std::string& key) const;

 private:
  const std::string& value(const std::string& key) const;
  std::map<std::string, std::string> values_;
  std::string where_;
};

}  // namespace picgen
