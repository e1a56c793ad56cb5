// What the rules tell the planners: what a cell means to the mage, the cells he can reach and
// the route there, checked against the step itself, and when a board has come to rest.
#include "game/rules/reach.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "rules_fixture.h"

namespace {

const char* nameOf(MageFinds f) {
  switch (f) {
    case MageFinds::open:
      return "open";
    case MageFinds::block:
      return "block";
    case MageFinds::crystal:
      return "crystal";
    case MageFinds::closed:
      return "closed";
  }
  return "?";
}

TEST(MageFinds, EveryKindOfCellAndOutsideTheGrid) {
  // Row 1 from x = 1: the mage, then one cell of each kind.
  RulesBoard r(floorOf({"WWWWWWWWWWWW", "WM.WFGAC>IOW", "WWWWWWWWWWWW"}));
  r.board.cell[1][5] = 850;  // a generator part way through its count
  r.board.cell[1][6] = 915;  // an absorber shrinking its ice
  const struct {
    int x;
    MageFinds expected;
  } cases[] = {
      {2, MageFinds::open},    {3, MageFinds::closed},  {4, MageFinds::closed},
      {5, MageFinds::closed},  {6, MageFinds::closed},  {7, MageFinds::crystal},
      {8, MageFinds::open},    {9, MageFinds::block},   {10, MageFinds::block},
      {-1, MageFinds::closed}, {20, MageFinds::closed},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(nameOf(mageFinds(r.board, c.x, 1)), nameOf(c.expected)) << "x=" << c.x;
  EXPECT_EQ(mageFinds(r.board, 1, -1), MageFinds::closed);
}

TEST(MageFinds, AnArrowCarriesOnlyIntoAnOpenCellOrOntoTheCrystal) {
  // Each row: an arrow at x = 2 pointing right at the cell after it.
  const struct {
    const char* row;
    Direction expected;
  } cases[] = {
      {"W.>.W", kRight}, {"W.>CW", kRight}, {"W.>IW", kNone},  {"W.>FW", kNone},
      {"W.>GW", kNone},  {"W.>WW", kNone},  {"W.>vW", kRight},  // onto a further arrow
      {"W...W", kNone},                                         // no arrow
  };
  for (const auto& c : cases) {
    RulesBoard r(floorOf({"WWWWW", c.row, "WMWWW"}));
    EXPECT_EQ(carriedWay(r.board, 2, 1), c.expected) << c.row;
  }
  // On a floor without a wall border an arrow may point out of the grid.
  FLOORDATA open{};
  open.tiles[0][19] = ArrowRight;
  Board b;
  setupFloor(b, open);
  EXPECT_EQ(carriedWay(b, 19, 0), kNone);
}

using Cells = std::set<int>;
using Actions = std::set<std::tuple<int, int, int, int, bool>>;  // cell x, y, way, touch

Actions actionsOf(const MageReach& reach) {
  Actions out;
  for (const MageAction& a : reach.actions)
    out.insert({a.cellX, a.cellY, a.way.dx, a.way.dy, a.touch});
  return out;
}

Cells reachedCells(const MageReach& reach) {
  Cells out;
  for (int c = 0; c < kCells; ++c) {
    const bool bit = (reach.cells[c / 64] >> (c % 64)) & 1;
    EXPECT_EQ(bit, reach.from[c] != MageReach::kUnreached) << "cell " << c;
    if (bit) out.insert(c);
  }
  return out;
}

// The same as found by the step alone: from every cell reached, the mage is placed there on a
// fresh copy of the board and each answer is given once (or none is asked, when an arrow
// carries him); where he then heads, what he kicks and what he touches.
void reachByStepping(const Board& start, Cells& cells, Actions& actions) {
  std::vector<int> queue = {cellIndex(start.mage.cellX, start.mage.cellY)};
  cells = {queue.front()};
  for (size_t head = 0; head < queue.size(); ++head) {
    const int c = queue[head];
    const int x = c % kFloorWidth, y = c / kFloorWidth;
    for (const Direction d : kFacingWays) {
      Board b = start;
      b.mage.cellX = x;
      b.mage.cellY = y;
      b.mage.pixelX = 32 * x;
      b.mage.pixelY = 32 * y;
      int asked = 0;
      auto wanted = [&] {
        ++asked;
        return d;
      };
      auto random = [] { return 0; };
      int kicked = -1;
      if (stepBoard(b, wanted, random, &kicked)) {
        actions.insert({x, y, b.mage.dx, b.mage.dy, true});
      } else if (kicked >= 0) {
        actions.insert({x, y, d.dx, d.dy, false});
      } else if (b.mage.cellX != x || b.mage.cellY != y) {
        const int next = cellIndex(b.mage.cellX, b.mage.cellY);
        if (cells.insert(next).second) queue.push_back(next);
      }
      if (asked == 0) break;  // carried: no answer counts
    }
  }
}

// Small floors for what the tower may not show: arrows that carry him past a cell, back to
// where he came from, onto the crystal and into a block; a block closing a corridor.
const std::vector<FLOORDATA>& reachFixtures() {
  static const std::vector<FLOORDATA> floors = {
      floorOf({"WWWWWW", "WM>.WW", "WW.WWW", "WW.WWW", "WWWWWW"}),
      floorOf({"WWWWWW", "WM>WWW", "WW.WWW", "WWWWWW"}),
      floorOf({"WWWWWW", "WM<..W", "WWWWWW"}),
      floorOf({"WWWWWWW", "WM.v..W", "W..C..W", "WWWWWWW"}),
      floorOf({"WWWWWWW", "WM>I..W", "WWWWWWW"}),
      floorOf({"WWWWWWW", "WM.I..W", "WWWWWWW"}),
      floorOf({"WWWWWWWW", "WM.F.G.W", "W.WAW.CW", "W..>^..W", "WWWWWWWW"}),
  };
  return floors;
}

TEST(MageReach, SameCellsKicksAndTouchesAsTheStepFinds) {
  std::vector<FLOORDATA> floors = towerFloors();
  ASSERT_GE(floors.size(), 50u);
  floors.insert(floors.end(), reachFixtures().begin(), reachFixtures().end());
  for (size_t n = 0; n < floors.size(); ++n) {
    SCOPED_TRACE("floor " + std::to_string(n + 1));
    Board start;
    setupFloor(start, floors[n]);
    MageReach reach;
    findMageReach(start, reach);
    Cells cells;
    Actions actions;
    reachByStepping(start, cells, actions);
    EXPECT_EQ(reachedCells(reach), cells);
    EXPECT_EQ(actionsOf(reach), actions);
  }
}

TEST(MageReach, ArrowsCarryHimPastCellsAndBackWithoutAsking) {
  const struct {
    size_t fixture;
    int x, y;
    bool reached;
  } cases[] = {
      {0, 3, 1, true}, {0, 2, 2, false},  // carried over (2, 1): never turns down there
      {1, 2, 2, true},                    // the arrow's way is closed: he steers
      {2, 2, 1, true}, {2, 3, 1, false},  // carried back from (2, 1) every time
      {3, 3, 1, true}, {3, 4, 1, false},  // the arrow onto the crystal ends the way there
      {4, 2, 1, true}, {4, 4, 1, false},  // the block is kicked, not passed
  };
  for (const auto& c : cases) {
    Board b;
    setupFloor(b, reachFixtures()[c.fixture]);
    MageReach reach;
    findMageReach(b, reach);
    EXPECT_EQ(reach.reaches(c.x, c.y), c.reached)
        << "fixture " << c.fixture << " (" << c.x << ", " << c.y << ")";
  }
  Board b;
  setupFloor(b, reachFixtures()[3]);
  MageReach reach;
  findMageReach(b, reach);
  EXPECT_EQ(actionsOf(reach).count({3, 1, 0, 1, true}), 1u);
  EXPECT_FALSE(reach.reaches(3, 2));  // the crystal itself is touched, never entered
  EXPECT_FALSE(reach.reaches(-1, 0));
  setupFloor(b, reachFixtures()[4]);
  findMageReach(b, reach);
  EXPECT_EQ(actionsOf(reach).count({2, 1, 1, 0, false}), 1u);  // steered on the arrow, he kicks
}

// Walks the route with the real step, answering from it whenever asked; true when he stands
// in the goal without having kicked anything.
bool walksThere(Board b, int goalX, int goalY, const MageRoute& route) {
  bool kickedAny = false;
  auto wanted = [&] {
    const int c = cellIndex(b.mage.cellX, b.mage.cellY);
    return route.onRoute[c] ? route.toward[c] : kNone;
  };
  auto random = [] { return 0; };
  for (int i = 0; i < 16 * kCells; ++i) {
    if (b.mage.cellX == goalX && b.mage.cellY == goalY && b.mage.dx == 0 && b.mage.dy == 0)
      return !kickedAny;
    int kicked = -1;
    if (stepBoard(b, wanted, random, &kicked)) return false;
    kickedAny |= kicked >= 0;
  }
  return false;
}

TEST(MageRoute, EveryReachedCellIsWalkedToByTheStep) {
  std::vector<FLOORDATA> floors = towerFloors();
  floors.insert(floors.end(), reachFixtures().begin(), reachFixtures().end());
  for (size_t n = 0; n < floors.size(); ++n) {
    Board start;
    setupFloor(start, floors[n]);
    for (auto& row : start.cell)  // no generator's block may cross a long walk
      for (int32_t& v : row)
        if (isGenerator(v)) v = Wall;
    MageReach reach;
    findMageReach(start, reach);
    for (int c = 0; c < kCells; ++c) {
      const int x = c % kFloorWidth, y = c / kFloorWidth;
      MageRoute route;
      ASSERT_EQ(routeTo(reach, x, y, route), reach.reaches(x, y));
      if (reach.reaches(x, y)) {
        EXPECT_TRUE(walksThere(start, x, y, route))
            << "floor " << n + 1 << " (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(RestWatch, RestComesWhenNothingMovesByItself) {
  // Each case: the board after `before`, then steps with nothing wanted; the watch, looking
  // once a step, must first say rest after `expectedSteps` steps.
  struct Case {
    const char* name;
    std::initializer_list<const char*> rows;
    void (*before)(RulesBoard&);
    bool atRestAtOnce;
    int expectedSteps;
  };
  const Case cases[] = {
      {"a fresh floor", {"WWWWW", "WM.IW", "WWWWW"}, [](RulesBoard&) {}, true, 0},
      {"a block sliding three cells",
       {"WWWWWWW", "WMI...W", "WWWWWWW"},
       [](RulesBoard& r) {
         r.player.script = {kRight};
         r.step();
       },
       false,
       12},
      {"the mage walking one cell",
       {"WWWWW", "WM..W", "WWWWW"},
       [](RulesBoard& r) {
         r.player.script = {kRight};
         r.step();
       },
       false,
       15},
      {"a block waiting on an arrow whose way is closed keeps its way",
       {"WWWWWW", "WM.>WW", "WWWWWW"},
       [](RulesBoard& r) {
         Block& k = r.board.blocks[0];
         k = Block{96, 32, 1, 0, 3, 1, 0};
         r.board.occupancy[1][3] = 0;
       },
       false,
       1},
      {"the mage left on an arrow whose way is closed",
       {"WWWWW", "WM>WW", "WWWWW"},
       [](RulesBoard& r) { r.walk(kRight); },
       false,
       1},
  };
  for (const Case& c : cases) {
    RulesBoard r(floorOf(c.rows));
    c.before(r);
    EXPECT_EQ(atRest(r.board), c.atRestAtOnce) << c.name;
    RestWatch watch;
    int steps = 0;
    while (!watch.look(r.board) && steps < 100) {
      r.step();
      ++steps;
    }
    EXPECT_EQ(steps, c.expectedSteps) << c.name;
  }
}

TEST(RestWatch, ForgetsWhatItSawOnRequestAndWhileThingsMove) {
  RulesBoard r(floorOf({"WWWWWW", "WM>WWW", "WWWWWW"}));
  r.walk(kRight);  // on the arrow, its way closed: never atRest
  RestWatch watch;
  EXPECT_FALSE(watch.look(r.board));
  watch.forget();
  EXPECT_FALSE(watch.look(r.board));  // the same board, but nothing to compare with
  EXPECT_TRUE(watch.look(r.board));
  // Off the arrow and back onto it, looked at only while he walks: the positions are those
  // of the last look at rest again, but he moved in between, so it takes one more look.
  r.player.script = {kLeft};
  for (int i = 0; i < 16; ++i) {
    r.step();
    if (i < 15) {
      EXPECT_FALSE(watch.look(r.board)) << "walking off, step " << i;
    }
  }
  r.player.script = {kRight};
  for (int i = 0; i < 16; ++i) {
    r.step();
    EXPECT_FALSE(watch.look(r.board)) << "walking back, step " << i;
  }
  r.step();
  EXPECT_TRUE(watch.look(r.board));
}

}  // namespace
