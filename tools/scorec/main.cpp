// scorec: compiles a text score into one Standard MIDI File per piece.
//
//   scorec SCORE -d OUTDIR     writes OUTDIR/<piece>.mid for every piece of SCORE
//   scorec SCORE --list        prints the names of the pieces
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/scorec/score.h"

namespace {

int usage() {
  std::cerr << "usage: scorec SCORE -d OUTDIR | scorec SCORE --list\n";
  return 2;
}

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // Written beside the target and renamed, so a failed run never leaves half a file.
  std::filesystem::path temp = path;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return usage();
  std::string scorePath = argv[1];
  bool list = argc == 3 && std::string(argv[2]) == "--list";
  if (!list && !(argc == 4 && std::string(argv[2]) == "-d")) return usage();

  std::ifstream in(scorePath, std::ios::binary);
  if (!in) {
    std::cerr << scorePath << ": cannot be read\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();

  std::vector<scorec::CompiledPiece> pieces;
  try {
    pieces = scorec::compileScore(text.str());
  } catch (const scorec::ScoreError& e) {
    std::cerr << scorePath << ":" << e.line() << ":" << e.column() << ": error: " << e.message()
              << "\n";
    return 1;
  }
  if (list) {
    for (const auto& p : pieces) std::cout << p.name << "\n";
    return 0;
  }
  std::filesystem::path dir = argv[3];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (const auto& p : pieces) {
    if (!writeFile(dir / (p.name + ".mid"), p.smf)) {
      std::cerr << (dir / (p.name + ".mid")).string() << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}
