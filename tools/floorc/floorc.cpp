// floorc: compiles floor-set text into the stored binary form, and stored sets back into text.
//
//   floorc compile <in.txt> <out.flr>     refuses floors that break the limits
//   floorc decompile <in.flr> <out.txt>   exact: compiling the text gives the same bytes
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "game/rules/floor_text.h"

namespace {

// Binary mode keeps line ends and zero bytes as stored, which the .flr form needs. An empty file
// is a success with empty text, so its contents are judged by the parsers.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A failed open needs no test of its own: the stream stays failed, the write does nothing and the
// flush reports false. Flushing before the result is taken brings out errors in bytes still
// buffered.
bool writeFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out.flush());
}

int usage() {
  std::cerr << "usage: floorc compile <in.txt> <out.flr>\n"
               "       floorc decompile <in.flr> <out.txt>\n";
  return 2;
}

// The output is opened after parsing and limit checks have passed, so a refused set leaves an
// existing output file untouched.
int compile(const std::string& from, const std::string& to) {
  std::string text;
  if (!readFile(from, text)) {
    std::cerr << from << ": cannot read\n";
    return 1;
  }
  FloorSetImage image;
  std::string error;
  if (!floorSetFromText(text, image, error)) {
    std::cerr << from << ": " << error << "\n";
    return 1;
  }
  for (size_t i = 0; i < image.floors.size(); ++i) {
    if (!floorKeepsLimits(image.floors[i])) {
      // Floors are counted from 1 in the message, so index 0 is reported as floor 1.
      std::cerr << from << ": floor " << i + 1
                << " needs a wall border, a start cell and at most 200 blocks\n";
      return 1;
    }
  }
  const std::vector<uint8_t> bytes = floorSetToBytes(image);
  if (!writeFile(to, bytes.data(), bytes.size())) {
    std::cerr << to << ": cannot write\n";
    return 1;
  }
  return 0;
}

// Runs compile's steps backwards, but without floorKeepsLimits, so the limits are enforced on the
// way in from text.
int decompile(const std::string& from, const std::string& to) {
  std::string raw;
  if (!readFile(from, raw)) {
    std::cerr << from << ": cannot read\n";
    return 1;
  }
  FloorSetImage image;
  std::string error;
  if (!floorSetFromBytes(std::vector<uint8_t>(raw.begin(), raw.end()), image, error)) {
    std::cerr << from << ": " << error << "\n";
    return 1;
  }
  const std::string text = floorSetToText(image);
  if (!writeFile(to, text.data(), text.size())) {
    std::cerr << to << ": cannot write\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Four arguments are the program name, the verb and two paths.
  if (argc != 4) return usage();
  const std::string verb = argv[1];
  if (verb == "compile") return compile(argv[2], argv[3]);
  if (verb == "decompile") return decompile(argv[2], argv[3]);
  return usage();
}
