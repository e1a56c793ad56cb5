// The floor solver: searches a floor's rest states for a way to clear it and proves the way by
// playing it through the real rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/rules/board.h"

namespace solver {

// One planned move: walk to `cellX, cellY`, then kick (or touch the crystal) toward `way`.
struct Move {
  int cellX = 0;
  int cellY = 0;
  Direction way;
  bool touch = false;  // the crystal, not a block
  bool wait = false;   // stand still until a generator's next block has come to rest
};

struct SearchLimits {
  size_t maxStates = 400000;  // distinct rest states kept before the search gives up
  int maxSettleSteps = 4000;  // steps a kick may take to come to rest
  // Walk the mage for real between kicks even without generators. Placing him at his kick
  // cell directly is faster and gives the same rest states unless his walk lets a waiting
  // block go; the check searches again with walking when a proof fails.
  bool walkAlways = false;
  // Best first on kicks + fireWeight x the kicks still needed (one per fire that a block
  // faces along a clear line, two per other fire). A larger weight searches deeper first and
  // finds ways on wide floors far sooner, not always the shortest; gold, which puts out
  // several fires with one kick, makes the estimate too high at any weight.
  int fireWeight = 2;
};

struct SearchResult {
  bool found = false;
  std::vector<Move> moves;         // few kicks, usually the fewest
  std::vector<uint64_t> expected;  // the rest state foreseen after each move
  size_t states = 0;               // distinct rest states seen
  bool hitLimit = false;
};

// Best-first search over rest states from `start` (every block at rest). Generators draw
// from a fixed planning sequence; the mage walks for real on floors with generators or
// when asked to, and is placed at his kick cell directly elsewhere.
SearchResult searchFloor(const Board& start, const SearchLimits& limits, uint32_t planningSeed = 1);

// A seeded pseudo-random source for the rules (so that every run is repeatable).
struct SeededRandom {
  uint64_t state;
  explicit SeededRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  int operator()() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((state >> 33) & 0x7fffffff);
  }
};

// What one played move did, for printing: the walk answers given, then the kick.
struct PlayedMove {
  std::vector<Direction> walk;
  Move move;
};

struct Proof {
  bool cleared = false;  // fires left reached 0
  bool crystal = false;  // or the crystal was touched
  std::vector<PlayedMove> played;
  std::vector<Direction> answers;  // every answer given to the rules, in order
  long steps = 0;
  std::string failure;
};

// Plays `floor` from setupFloor on, move by move, with the rules' random numbers from `seed`.
// With `replan` (the way to play floors with generators) the live board is looked at after
// each kick and the moves are searched afresh from it whenever it is not the rest state the
// plan foresaw (`expected`, one per move; without it every kick replans). Otherwise `moves`
// are played as given.
Proof playFloor(const FLOORDATA& floor, const std::vector<Move>& moves, bool replan, uint64_t seed,
                const SearchLimits& limits, size_t* statesSearched = nullptr,
                const std::vector<uint64_t>* expected = nullptr);

// Replays recorded answers from setupFloor on: true when the floor is cleared or the crystal
// touched by the end.
bool replayAnswers(const FLOORDATA& floor, const std::vector<Direction>& answers, uint64_t seed);

// Whether the floor (or the live board) has a wonder cell that makes ice.
bool hasGenerators(const FLOORDATA& floor);
bool hasGenerators(const Board& board);

// The whole check of one floor: search, then proof (20 seeds with replanning on floors with
// generators).
struct FloorReport {
  bool solved = false;
  int kicks = 0;
  size_t states = 0;
  double seconds = 0;
  int seedsCleared = 0;
  int seedsTried = 0;
  std::string solution;  // the moves as text
  std::string failure;
};
FloorReport checkFloor(const FLOORDATA& floor, const SearchLimits& limits, int seeds = 20);

// "R2 U1 kick L" style text for played moves.
std::string describe(const std::vector<PlayedMove>& played);

}  // namespace solver
