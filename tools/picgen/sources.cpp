// Readers for the grid files and the parameter files under resources/.
#include "sources.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace picgen {
namespace {

// Binary mode leaves line endings as stored, so both parsers strip a trailing '\r' themselves. An
// empty file gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Throws with "path:line: reason". Being noreturn, it lets callers use an iterator or value right
// after the check that guards it.
[[noreturn]] void fail(const std::string& where, int line, const std::string& what) {
  throw std::runtime_error(where + ":" + std::to_string(line) + ": " + what);
}

// Column x lands in column width - 1 - x: in a picture 4 wide, 0 goes to 3 and 1 to 2.
Image mirrored(const Image& in) {
  Image out(in.width, in.height);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) out.at(in.width - 1 - x, y) = in.at(x, y);
  return out;
}

}  // namespace

// Reads in one pass, so order matters: a colour must be declared before the grid that uses it, and
// a picture before its mirror or hotspot. Redefining a colour affects only later grids, since
// cells are stored as resolved Rgba values.
GridFile parseGrids(const std::string& text, const std::string& where) {
  GridFile out;
  std::map<char, Rgba> colours;
  std::istringstream in(text);
  std::string line, last;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    // Blank lines and '#' lines are skipped only between statements. Grid rows are read by the
    // loop below, where '#' can be a colour key like any other character.
    if (!(words >> word) || word[0] == '#') continue;
    if (word == "colour") {
      std::string key, value;
      if (!(words >> key >> value) || key.size() != 1) fail(where, number, "colour <char> <value>");
      if (value == "transparent") {
        colours[key[0]] = {0, 0, 0, 0};
      } else {
        Colour c = hex(value);
        // Adding 0.5 rounds to the nearest byte where the cast alone would truncate: 0.5 * 255 +
        // 0.5 gives 128, not 127.
        colours[key[0]] = {uint8_t(c.r * 255 + 0.5), uint8_t(c.g * 255 + 0.5),
                           uint8_t(c.b * 255 + 0.5), 255};
      }
    } else if (word == "picture") {
      std::string name, second;
      if (!(words >> name >> second)) fail(where, number, "picture <name> ...");
      if (second == "mirror") {
        std::string other;
        words >> other;
        auto it = out.pictures.find(other);
        if (it == out.pictures.end()) fail(where, number, "no picture " + other + " to mirror");
        out.pictures[name] = mirrored(it->second);
      } else {
        int width = std::stoi(second), height = 0;
        if (!(words >> height) || width <= 0 || height <= 0 || width > 256 || height > 256)
          fail(where, number, "picture <name> <width> <height>");
        Image picture(width, height);
        for (int y = 0; y < height; ++y) {
          if (!std::getline(in, line)) fail(where, number, "grid ends early");
          // Rows count towards the line number too, so later errors still point at the right line.
          ++number;
          if (!line.empty() && line.back() == '\r') line.pop_back();
          // The row is not trimmed: spaces at either end count towards the width and need a
          // declared colour.
          if (int(line.size()) != width)
            fail(where, number,
                 "row has " + std::to_string(line.size()) + " characters, not " +
                     std::to_string(width));
          for (int x = 0; x < width; ++x) {
            auto c = colours.find(line[x]);
            if (c == colours.end())
              fail(where, number, std::string("unknown colour '") + line[x] + "'");
            picture.at(x, y) = c->second;
          }
        }
        out.pictures[name] = picture;
      }
      out.order.push_back(name);
      last = name;
    } else if (word == "hotspot") {
      int x = 0, y = 0;
      // A mirror also sets last, so it can take a hotspot; it inherits none from the picture it
      // flips.
      if (last.empty() || !(words >> x >> y))
        fail(where, number, "hotspot <x> <y> after a picture");
      out.hotspots[last] = {x, y};
    } else {
      fail(where, number, "unknown word " + word);
    }
  }
  return out;
}

GridFile readGridFile(const std::string& path) { return parseGrids(slurp(path), path); }

Params Params::parse(const std::string& text, const std::string& where) {
  Params out;
  out.where_ = where;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    auto hash = line.find('#');
    // Only a '#' that is the first non-blank character makes a comment, so the value in "ink =
    // #102030" survives.
    if (hash != std::string::npos && (hash == 0 || line[hash - 1] != '=') &&
        line.find_first_not_of(" \t") == hash)
      continue;
    // The first '=' splits the line; later ones stay in the value.
    auto eq = line.find('=');
    if (eq == std::string::npos) {
      if (line.find_first_not_of(" \t\r") != std::string::npos) fail(where, number, "key = value");
      continue;
    }
    auto trim = [](std::string s) {
      // On an all-blank string find_first_not_of returns npos, which erases everything; the next
      // line then gets npos + 1 = 0 and leaves it empty.
      s.erase(0, s.find_first_not_of(" \t"));
      s.erase(s.find_last_not_of(" \t\r") + 1);
      return s;
    };
    // A repeated key keeps its last value.
    out.values_[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return out;
}

Params Params::read(const std::string& path) { return parse(slurp(path), path); }

// The reference points into values_, so it must not outlive this object.
const std::string& Params::value(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) throw std::runtime_error(where_ + ": no value for " + key);
  return it->second;
}

// Values are kept as text and converted at each lookup, so a malformed one goes unnoticed until
// its key is asked for.
Colour Params::colour(const std::string& key) const { return hex(value(key)); }
double Params::number(const std::string& key) const { return std::stod(value(key)); }

}  // namespace picgen
