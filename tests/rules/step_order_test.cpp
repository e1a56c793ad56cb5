// The order of the phases within a step and the cells each step marks for repainting.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "rules_fixture.h"

namespace {

using Cells = std::set<std::pair<int, int>>;  // (x, y)

Cells dirtyCells(const Board& b) {
  Cells out;
  for (int y = 0; y < kFloorHeight; ++y)
    for (int x = 0; x < kFloorWidth; ++x)
      if (b.dirty[y][x]) out.insert({x, y});
  return out;
}

void clearDirty(Board& b) { std::memset(b.dirty, 0, sizeof b.dirty); }

void setSliding(Board& b, int slot, Direction d) {
  b.blocks[slot].dx = d.dx;
  b.blocks[slot].dy = d.dy;
}

// Two blocks want the same cell in one step: the other blocks go in slot order and the kicked
// block last, so without a kick the lower slot wins and with one the kicked block loses.
TEST(StepOrder, BlocksInSlotOrderAndTheKickedBlockLast) {
  {
    RulesBoard r(floorOf({"WWWWWW", "W.I..W", "W..I.W", "WM...W", "WWWWWW"}));
    setSliding(r.board, 0, kRight);  // (2, 1) toward (3, 1)
    setSliding(r.board, 1, kUp);     // (3, 2) toward (3, 1)
    r.step();
    EXPECT_EQ(r.board.occupancy[1][3], 0);
    EXPECT_EQ(r.board.blocks[1].dy, 0);  // found (3, 1) taken and stopped
    EXPECT_EQ(r.board.blocks[1].pixelY, 64);
  }
  {
    RulesBoard r(floorOf({"WWWWWW", "WMI..W", "W..I.W", "W....W", "WWWWWW"}));
    setSliding(r.board, 1, kUp);  // (3, 2) toward (3, 1)
    r.player.script = {kRight};   // kicks slot 0 at (2, 1) toward (3, 1)
    r.step();
    EXPECT_EQ(r.board.occupancy[1][3], 1);
    EXPECT_EQ(r.board.blocks[1].dy, -1);
    const Block& kicked = r.board.blocks[0];
    EXPECT_EQ(kicked.dx, 0);  // handled last: the cell was already taken
    EXPECT_EQ(kicked.pixelX, 64);
    EXPECT_EQ(r.board.occupancy[1][2], 0);
  }
}

// The mage takes his target cell before the blocks move, so a block deciding in that step
// finds the cell closed.
TEST(StepOrder, MageClaimsHisCellBeforeTheBlocksDecide) {
  RulesBoard r(floorOf({"WWWWWW", "WM.IWW", "WWWWWW"}));
  setSliding(r.board, 0, kLeft);  // aligned at (3, 1), toward (2, 1)
  r.player.script = {kRight};
  r.step();
  EXPECT_EQ(r.board.mage.cellX, 2);
  EXPECT_EQ(r.board.blocks[0].dx, 0);
  EXPECT_EQ(r.board.blocks[0].pixelX, 96);
  EXPECT_EQ(r.board.occupancy[1][3], 0);
}

// An arrow whose way is closed hands the mage to the player: he is asked once in that step,
// however the carry ends.
TEST(StepOrder, AskedOncePerStepWhenTheCarryIsDropped) {
  for (const char* row : {"WM>WW", "WM>IW", "WM>GW"}) {
    RulesBoard r(floorOf({"WWWWW", row, "WWWWW"}));
    r.walk(kRight);
    ASSERT_EQ(r.board.mage.cellX, 2) << row;
    const int before = r.player.asked;
    r.player.script = {kNone, kNone, kNone};
    r.steps(3);
    EXPECT_EQ(r.player.asked, before + 3) << row;
  }
}

// A block just out of a generator whose way closes waits there with its way kept, while the
// generator counts on, and leaves as soon as the way opens.
TEST(StepOrder, NewBlockWaitsOnItsGeneratorUntilTheWayOpens) {
  RulesBoard r(floorOf({"WWWWW", "WWG.W", "WW.MW", "WWWWW"}));
  r.randomValue = 1;  // right, toward (3, 1)
  r.steps(100);
  ASSERT_EQ(r.liveBlocks(), 1);
  r.player.script = {kUp};  // the mage takes (3, 1) before the new block decides
  r.step();
  const Block& k = r.board.blocks[0];
  EXPECT_EQ(k.pixelX, 64);
  EXPECT_EQ(k.dx, 1);
  EXPECT_EQ(r.board.cell[1][2], 897);
  r.steps(15);
  EXPECT_EQ(k.pixelX, 64);
  r.walk(kDown);
  EXPECT_EQ(r.board.occupancy[1][3], 0);
  EXPECT_NE(r.blockAt(3, 1), nullptr);
}

// After the dirty flags are cleared, one step marks exactly the cells around a moving mage,
// the cells a moving or stopping block covers, every generator, and an absorber only while its
// ice shrinks; a standing mage and a waiting block mark nothing.
TEST(DirtyMarks, OneStepMarksExactlyWhatMovesAndTheWonderCells) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> rows;
    std::function<void(RulesBoard&)> before;  // then the flags are cleared and one step taken
    Cells expected;
  };
  const Case cases[] = {
      {"mage at rest", {"WWWW", "WM.W", "WWWW"}, [](RulesBoard&) {}, {}},
      {"mage between cells",
       {"WWWW", "WM.W", "WWWW"},
       [](RulesBoard& r) {
         r.player.script = {kRight};
         r.step();
       },
       {{1, 1}, {2, 1}}},
      {"mage moving down between rows",
       {"WWW", "WMW", "W.W", "WWW"},
       [](RulesBoard& r) {
         r.player.script = {kDown};
         r.steps(5);
       },
       {{1, 1}, {1, 2}}},
      {"block kicked against a wall stops in its cell",
       {"WWWW", "WMIW", "WWWW"},
       [](RulesBoard& r) { r.player.script = {kRight}; },
       {{2, 1}}},
      {"block sliding between cells",
       {"WWWWWW", "WMI..W", "WWWWWW"},
       [](RulesBoard& r) {
         r.player.script = {kRight};
         r.steps(2);
       },
       {{2, 1}, {3, 1}}},  // at pixel 80, over (2, 1) and (3, 1)
      {"block waiting on an arrow",
       {"WWWWW", "WM.>W", "WWWWW"},
       [](RulesBoard& r) {
         Block& k = r.board.blocks[0];
         k.pixelX = 96;
         k.pixelY = 32;
         k.dx = 1;
         k.cellX = 3;
         k.cellY = 1;
         r.board.occupancy[1][3] = 0;
       },
       {}},
      {"generator counting, absorber at rest",
       {"WWWWW", "WMGAW", "WWWWW"},
       [](RulesBoard&) {},
       {{2, 1}}},
      {"absorber shrinking",
       {"WWWWW", "WM.AW", "WWWWW"},
       [](RulesBoard& r) { r.board.cell[1][3] = 905; },
       {{3, 1}}},
  };
  for (const Case& c : cases) {
    RulesBoard r(floorOf(c.rows));
    c.before(r);
    clearDirty(r.board);
    r.step();
    EXPECT_EQ(dirtyCells(r.board), c.expected) << c.name;
  }
}

}  // namespace
