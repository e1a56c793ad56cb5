// solver: proves that every floor of a floor set (stored or text form) can be cleared.
//
//   solver [--check] [--floor N] [--limit STATES] [--seeds N] <set.flr | set.txt>
//
// Prints, per floor, the kicks, the states searched, the time and the moves; with --check
// the exit status is 1 when any floor fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "game/rules/floor_text.h"
#include "tools/solver/solver.h"

namespace {

// The element a floor shows for the first time in the set, if any.
std::string newElements(const FloorSetImage& set, size_t floor) {
  // Codes that share a name count as one element: the four arrow codes all go by "arrows", so a
  // floor with ArrowLeft introduces nothing new when an earlier floor had ArrowUp.
  const struct {
    uint8_t code;
    const char* name;
  } elements[] = {{ArrowUp, "arrows"},     {ArrowDown, "arrows"}, {ArrowLeft, "arrows"},
                  {ArrowRight, "arrows"},  {GoldIce, "gold ice"}, {Generator, "generators"},
                  {Absorber, "absorbers"}, {Crystal, "crystal"}};
  auto holds = [&](size_t f, uint8_t code) {
    for (const auto& row : set.floors[f].tiles)
      for (const uint8_t c : row)
        if (c == code) return true;
    return false;
  };
  std::string out;
  for (const auto& e : elements) {
    if (!holds(floor, e.code)) continue;
    bool before = false;
    // Looks through the earlier floors for any code of the same name, not just this code, and
    // stops at the first hit. Floor 0 has none before it, so whatever it holds is new.
    for (size_t f = 0; f < floor && !before; ++f)
      for (const auto& other : elements)
        if (std::strcmp(other.name, e.name) == 0 && holds(f, other.code)) before = true;
    // A floor with both ArrowUp and ArrowDown gets here twice; looking in out keeps "arrows" from
    // being listed again. This relies on no name being part of another.
    if (!before && out.find(e.name) == std::string::npos)
      out += (out.empty() ? "" : ", ") + std::string(e.name);
  }
  return out;
}

int blockCount(const FLOORDATA& f) {
  int n = 0;
  // The test itself is the number added: 1 for Ice or GoldIce, 0 for other tiles.
  for (const auto& row : f.tiles)
    for (const uint8_t c : row) n += c == Ice || c == GoldIce;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  // 0 stands for every floor, since floor numbers on the command line start at 1.
  int only = 0;
  int seeds = 20;
  solver::SearchLimits limits;
  const char* path = nullptr;
  // An option with a value matches only when another argument follows, so a trailing --floor ends
  // in the usage message, as does a second path.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--check")
      check = true;
    else if (a == "--floor" && i + 1 < argc)
      only = std::atoi(argv[++i]);
    else if (a == "--limit" && i + 1 < argc)
      limits.maxStates = std::strtoul(argv[++i], nullptr, 10);
    else if (a == "--seeds" && i + 1 < argc)
      seeds = std::atoi(argv[++i]);
    else if (a == "--weight" && i + 1 < argc)
      limits.fireWeight = std::atoi(argv[++i]);
    else if (!path && a[0] != '-')
      path = argv[i];
    else {
      std::fprintf(
          stderr,
          "usage: solver [--check] [--floor N] [--limit STATES] [--seeds N] [--weight W] <set>\n");
      return 2;
    }
  }
  if (!path) {
    std::fprintf(
        stderr,
        "usage: solver [--check] [--floor N] [--limit STATES] [--seeds N] [--weight W] <set>\n");
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that did not open has its fail bit set and is neither good nor at its end.
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "%s: cannot read\n", path);
    return 2;
  }
  FloorSetImage set;
  std::string error;
  // The size is compared first so that memcmp does not read past the end of a short file. Whatever
  // lacks the magic is parsed as text.
  const bool stored = raw.size() >= kFloorSetMagicSize &&
                      std::memcmp(raw.data(), kFloorSetMagic, kFloorSetMagicSize) == 0;
  const bool ok = stored
                      ? floorSetFromBytes(std::vector<uint8_t>(raw.begin(), raw.end()), set, error)
                      : floorSetFromText(raw, set, error);
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  int failed = 0;
  std::printf("%-5s %-6s %5s %9s %8s %6s  %-18s %s\n", "floor", "result", "kicks", "states",
              "seconds", "blocks", "introduces", "moves");
  for (size_t f = 0; f < set.floors.size(); ++f) {
    // --floor 3 picks index 2. Skipped floors still count as earlier ones for newElements.
    if (only && int(f) + 1 != only) continue;
    const FLOORDATA& floor = set.floors[f];
    // A floor outside the limits counts as failed and is not searched.
    if (!floorKeepsLimits(floor)) {
      std::printf("%-5zu FAIL   breaks the limits (wall border, start cell, 200 blocks)\n", f + 1);
      ++failed;
      continue;
    }
    const solver::FloorReport r = solver::checkFloor(floor, limits, seeds);
    std::string result = r.solved ? "ok" : "FAIL";
    std::string moves = r.solved ? r.solution : r.failure;
    // With generators the moves are those of the first seed that cleared. If the first search
    // finds nothing, no seed is played and this reads [0/0 seeds].
    if (solver::hasGenerators(floor))
      moves = "[" + std::to_string(r.seedsCleared) + "/" + std::to_string(r.seedsTried) +
              " seeds] " + moves;
    std::printf("%-5zu %-6s %5d %9zu %8.3f %6d  %-18s %s\n", f + 1, result.c_str(), r.kicks,
                r.states, r.seconds, blockCount(floor), newElements(set, f).c_str(), moves.c_str());
    // A floor can take long, so its row is pushed out before the next one starts.
    std::fflush(stdout);
    failed += !r.solved;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%d floor(s) failed; %.2f s in all\n", failed, seconds);
  // Status 2 is kept for bad arguments and unreadable sets; without --check failed floors still
  // give 0.
  return check && failed ? 1 : 0;
}
