// The game's floor set-up and step against the plain restatement of the rules: every floor of
// the tower and a few crowded boards, stepped with seeded random players, must leave both
// boards exactly alike after the set-up and after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reference_step.h"
#include "rules_fixture.h"

namespace {

constexpr Direction kWants[5] = {kNone, kDown, kLeft, kUp, kRight};

// Field by field, so that padding never counts; names the first field that differs.
std::string firstDifference(const Board& a, const Board& b) {
  for (int y = 0; y < kFloorHeight; ++y) {
    for (int x = 0; x < kFloorWidth; ++x) {
      const char* what = a.cell[y][x] != b.cell[y][x]             ? "cell"
                         : a.occupancy[y][x] != b.occupancy[y][x] ? "occupancy"
                         : a.dirty[y][x] != b.dirty[y][x]         ? "dirty flag"
                                                                  : nullptr;
      if (what) return what + (" at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    }
  }
  const Mage& m = a.mage;
  const Mage& n = b.mage;
  if (m.pixelX != n.pixelX || m.pixelY != n.pixelY || m.dx != n.dx || m.dy != n.dy ||
      m.cellX != n.cellX || m.cellY != n.cellY || m.facing != n.facing)
    return "mage";
  for (int s = 0; s < kMaxBlocks; ++s) {
    const Block& k = a.blocks[s];
    const Block& l = b.blocks[s];
    if (k.pixelX != l.pixelX || k.pixelY != l.pixelY || k.dx != l.dx || k.dy != l.dy ||
        k.cellX != l.cellX || k.cellY != l.cellY || k.gold != l.gold)
      return "block slot " + std::to_string(s);
  }
  if (a.firesLeft != b.firesLeft) return "fires left";
  return "";
}

// A player who holds a random way (often none) for a random number of asks; the same seed
// gives the same answers, so the two boards are asked alike as long as they step alike.
struct RandomPlayer {
  std::mt19937 draws;
  Direction held = kNone;
  int holdLeft = 0;
  int asked = 0;
  explicit RandomPlayer(uint32_t seed) : draws(seed) {}
  Direction operator()() {
    ++asked;
    if (holdLeft-- <= 0) {
      held = kWants[draws() % 5];
      holdLeft = int(draws() % 40);
    }
    return held;
  }
};

struct CountedRandom {
  std::mt19937 draws;
  int calls = 0;
  explicit CountedRandom(uint32_t seed) : draws(seed) {}
  int operator()() {
    ++calls;
    return int(draws() >> 1);
  }
};

// Steps the floor through both readings side by side, starting it again whenever it ends
// (cleared, or the crystal touched), and clears the dirty flags after each step as the
// drawing does, so that each step's marks are compared on their own.
void expectStepsMatch(const FLOORDATA& floor, uint32_t seed, int steps,
                      void (*prepare)(Board&) = nullptr) {
  Board current, plain;
  auto start = [&] {
    setupFloor(current, floor);
    reference::setupFloor(plain, floor);
    const std::string difference = firstDifference(current, plain);
    if (prepare) {
      prepare(current);
      prepare(plain);
    }
    return difference;
  };
  ASSERT_EQ(start(), "") << "set-up";
  RandomPlayer currentPlayer(seed), plainPlayer(seed);
  CountedRandom currentRandom(seed * 7 + 1), plainRandom(seed * 7 + 1);
  for (int i = 0; i < steps; ++i) {
    int currentKicked = -2, plainKicked = -2;
    const bool currentTouched = stepBoard(current, currentPlayer, currentRandom, &currentKicked);
    const bool plainTouched = reference::stepBoard(plain, plainPlayer, plainRandom, &plainKicked);
    ASSERT_EQ(currentTouched, plainTouched) << "step " << i;
    ASSERT_EQ(currentKicked, plainKicked) << "step " << i;
    ASSERT_EQ(currentPlayer.asked, plainPlayer.asked) << "step " << i;
    ASSERT_EQ(currentRandom.calls, plainRandom.calls) << "step " << i;
    const std::string difference = firstDifference(current, plain);
    ASSERT_EQ(difference, "") << "step " << i;
    std::memset(current.dirty, 0, sizeof current.dirty);
    std::memset(plain.dirty, 0, sizeof plain.dirty);
    if (currentTouched || current.firesLeft == 0) {
      ASSERT_EQ(start(), "") << "set-up";
    }
  }
}

// Every block on the floor set going in a way of its own, so that many collide at once.
void setEveryBlockGoing(Board& board) {
  std::mt19937 draws(99);
  for (Block& k : board.blocks) {
    if (!k.live()) continue;
    const Direction d = kWants[1 + draws() % 4];
    k.dx = d.dx;
    k.dy = d.dy;
  }
}

TEST(StepMatch, EveryTowerFloorUnderRandomPlayers) {
  const std::vector<FLOORDATA> floors = towerFloors();
  ASSERT_GE(floors.size(), 50u);
  for (size_t n = 0; n < floors.size(); ++n) {
    SCOPED_TRACE("floor " + std::to_string(n + 1));
    for (uint32_t seed = 1; seed <= 3; ++seed) expectStepsMatch(floors[n], seed, 4000);
  }
}

TEST(StepMatch, EveryTowerFloorWithAllItsBlocksSetGoing) {
  const std::vector<FLOORDATA> floors = towerFloors();
  for (size_t n = 0; n < floors.size(); ++n) {
    SCOPED_TRACE("floor " + std::to_string(n + 1));
    expectStepsMatch(floors[n], uint32_t(n + 11), 1500, setEveryBlockGoing);
  }
}

// Crowded boards: generators filling every slot, absorbers and fires under sliding blocks,
// arrows that make blocks wait and meet, a floor with no wall border at all, one with more
// blocks than there are slots, and gold ice circling over absorbers.
TEST(StepMatch, CrowdedFixtureFloors) {
  const std::vector<FLOORDATA> floors = {
      floorOf({"WWWWWWWWWWWWWWWWWWWW", "WG.......G........GW", "W..>>>v....A...F...W",
               "W..^..v..I.A.O.F...W", "W..^<<<....A...F...W", "W.....I.M.....O....W",
               "W.G..F..v<<..A..G..W", "W....O..>>^.....I..W", "W..........F.......W",
               "W.A..G....C....G.A.W", "W....I.....F.......W", "W.G.....O......G...W",
               "WG................GW", "WWWWWWWWWWWWWWWWWWWW"}),
      floorOf({"GGGGGGGGGGGGGGGGGGGG", "G..................G", "G.........M........G",
               "G..................G", "GGGGGGGGGGGGGGGGGGGG"}),
      floorOf({"M>>>>>>>>>>>>>>>>>>v", "^IIIIIIIIIIIIIIIIIIv", "^OOOOOOOOOOOOOOOOOOv",
               "^<<<<<<<<<<<<<<<<<<<", "AFAFAFAFAFAFAFAFAFAF", "IIIIIIIIIIIIIIIIIIII"}),
      floorOf({"M.FF..>>vFA..G.FF..", "IIIIIIIIIIIIIIIIIIII", "I.I.I.I.I.I.I.I.I.I.",
               "IIIIIIIIIIIIIIIIIIII", "IIIIIIIIIIIIIIIIIIII", "IIIIIIIIIIIIIIIIIIII",
               "IIIIIIIIIIIIIIIIIIII", "IIIIIIIIIIIIIIIIIIII", "IIIIIIIIIIIIIIIIIIII",
               "IIIIIIIIIIIIIIIIIIII", "IIIIIIIIIIIIIIIIIIII", "IIIIIIIIIIIIIIIIIIII",
               "IIIIIIIIIIIIIIIIIIII", "GIIIIIIIIIIIIIIIIIII"}),
      // A ring of arrows through absorbers for gold and plain blocks to circle on, and
      // arrows that carry the mage onto the crystal.
      floorOf({"WWWWWWWWWWWWWWWWWWWW", "W>>>A>>>>v.O.......W", "W^O.O.O.OA.......O.W",
               "W^.......v.........W", "W^.O.O.O.v....M....W", "W^<<A<<<<<.........W",
               "W.O.I.O.I.A..>>C...W", "WWWWWWWWWWWWWWWWWWWW"}),
  };
  for (size_t n = 0; n < floors.size(); ++n) {
    SCOPED_TRACE("fixture " + std::to_string(n));
    for (uint32_t seed = 1; seed <= 3; ++seed) expectStepsMatch(floors[n], seed, 6000);
    expectStepsMatch(floors[n], 77, 3000, setEveryBlockGoing);
  }
}

}  // namespace
