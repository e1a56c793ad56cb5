// Taking kicks back: the history's undo, redo and limit, the keys' meaning and repeat, and
// which steps count as kicks.
#include "game/kick_history.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/rules/rules_fixture.h"

namespace {

// A floor told apart from others by one field, with a random source of its own.
FloorState floorNumbered(int n) {
  // The number goes into a field the rows do not set by themselves, so two floors built from the
  // same rows still compare as different.
  FloorState s;
  setupFloor(s.board, floorOf({"WWWW", "WM.W", "WWWW"}));
  s.board.firesLeft = n;
  // The seed is n + 1, so floor 0 is seeded with 1. Because the random state takes part in
  // sameFloor, it must come back exactly after an undo as well.
  s.random.seed(static_cast<uint32_t>(n + 1));
  return s;
}

// Both calls take the live floor by reference. On success they store it on the opposite side and
// overwrite it with the stored one; on failure they return false and leave it as it was.
TEST(KickHistory, UndoAndRedoSwapTheFloorWithTheOneTheyReplace) {
  KickHistory h;
  FloorState current = floorNumbered(0);
  EXPECT_FALSE(h.undo(current));
  EXPECT_FALSE(h.redo(current));
  EXPECT_TRUE(sameFloor(current, floorNumbered(0))) << "nothing to take: unchanged";

  h.recordKick(floorNumbered(1));  // kicks made from floors 1 and 2; play goes on to 3
  h.recordKick(floorNumbered(2));
  current = floorNumbered(3);
  ASSERT_TRUE(h.undo(current));
  EXPECT_TRUE(sameFloor(current, floorNumbered(2)));
  current = floorNumbered(4);  // play goes on after the undo, without a kick
  ASSERT_TRUE(h.undo(current));
  EXPECT_TRUE(sameFloor(current, floorNumbered(1)));
  EXPECT_FALSE(h.undo(current));
  // The two redo entries are floors 3 and 4, the floors that were live when each undo was made.
  // Floors 1 and 2 are not what redo gives back.
  EXPECT_EQ(h.redoCount(), 2u);

  ASSERT_TRUE(h.redo(current));
  EXPECT_TRUE(sameFloor(current, floorNumbered(4))) << "the floor the second undo replaced";
  ASSERT_TRUE(h.redo(current));
  EXPECT_TRUE(sameFloor(current, floorNumbered(3))) << "the floor the first undo replaced";
  EXPECT_FALSE(h.redo(current));
  // The kick is in force again: undo goes back to just before it, not to the floor the
  // redo replaced.
  current = floorNumbered(6);
  ASSERT_TRUE(h.undo(current));
  EXPECT_TRUE(sameFloor(current, floorNumbered(2)));
  // Redo gives 6, the floor live at the last undo, and not 3, which the earlier redo had already
  // used up.
  ASSERT_TRUE(h.redo(current));
  EXPECT_TRUE(sameFloor(current, floorNumbered(6)));
}

// After the undo the history holds floor 1 for undo and floor 3 for redo. Recording floor 5 drops
// 3 and leaves 1 and 5, which is why the count is again 2.
TEST(KickHistory, ANewKickAfterAnUndoDropsRedo) {
  KickHistory h;
  h.recordKick(floorNumbered(1));
  h.recordKick(floorNumbered(2));
  FloorState current = floorNumbered(3);
  ASSERT_TRUE(h.undo(current));
  h.recordKick(floorNumbered(5));
  EXPECT_EQ(h.undoCount(), 2u);
  EXPECT_EQ(h.redoCount(), 0u);
  EXPECT_FALSE(h.redo(current));
  ASSERT_TRUE(h.undo(current));
  EXPECT_TRUE(sameFloor(current, floorNumbered(5)));
  ASSERT_TRUE(h.undo(current));
  EXPECT_TRUE(sameFloor(current, floorNumbered(1)));

  // The two undos just made have filled the redo side, so clear has real entries to drop there.
  h.clear();
  EXPECT_EQ(h.undoCount() + h.redoCount(), 0u);
  EXPECT_FALSE(h.redo(current));
}

TEST(KickHistory, KeepsTheLatestFiveHundredKicks) {
  KickHistory h;
  // Three kicks over the limit push out floors 1, 2 and 3. Floor 4 is then the oldest one left and
  // the last that undo can reach.
  const int kicks = int(KickHistory::limit) + 3;
  for (int n = 1; n <= kicks; ++n) h.recordKick(floorNumbered(n));
  EXPECT_EQ(h.undoCount(), KickHistory::limit);
  // No recorded kick has the number 0, so finding floor 0 after all the redos proves that the live
  // floor travelled through the whole history and back.
  FloorState current = floorNumbered(0);
  int undone = 0;
  while (h.undo(current)) ++undone;
  EXPECT_EQ(undone, int(KickHistory::limit));
  EXPECT_TRUE(sameFloor(current, floorNumbered(4))) << "the three oldest kicks are forgotten";
  EXPECT_EQ(h.redoCount(), KickHistory::limit);
  int redone = 0;
  while (h.redo(current)) ++redone;
  EXPECT_EQ(redone, int(KickHistory::limit));
  EXPECT_TRUE(sameFloor(current, floorNumbered(0)));
}

TEST(SameFloor, SeesEveryFieldButTheDirtyFlags) {
  const FloorState a = floorNumbered(1);
  struct Change {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*apply)(FloorState&);
  };
  // Each entry changes one thing in a fresh copy. Slots 7 and 199 are compared even though the
  // rows draw no block, so a stray value in an unused slot makes two floors differ.
  const Change changes[] = {
      {"a cell", [](FloorState& s) { s.board.cell[1][2] = Fire; }},
      {"occupancy", [](FloorState& s) { s.board.occupancy[1][2] = 3; }},
      {"mage facing", [](FloorState& s) { s.board.mage.facing = 2; }},
      {"mage pixel", [](FloorState& s) { s.board.mage.pixelX += 2; }},
      {"block gold", [](FloorState& s) { s.board.blocks[7].gold = 1; }},
      {"block way", [](FloorState& s) { s.board.blocks[199].dy = 1; }},
      {"fires left", [](FloorState& s) { --s.board.firesLeft; }},
      {"random state", [](FloorState& s) { s.random(); }},
  };
  for (const Change& c : changes) {
    FloorState b = a;
    c.apply(b);
    EXPECT_FALSE(sameFloor(a, b)) << c.what;
  }
  FloorState b = a;
  // The flag is flipped rather than set, so the copies differ in it whatever its starting value.
  b.board.dirty[1][1] = !b.board.dirty[1][1];
  EXPECT_TRUE(sameFloor(a, b));
}

// Shift turns Backspace from undo into redo but leaves U as undo. When undo and redo are asked for
// together, neither is made, whichever mix of keys and buttons asks.
TEST(HistoryMoveFor, KeysAndButtons) {
  struct Case {
    HistoryKeys keys;
    HistoryMove move;
  } cases[] = {
      {{}, HistoryMove::none},
      {{.backspace = true}, HistoryMove::undo},
      {{.u = true}, HistoryMove::undo},
      {{.shift = true, .u = true}, HistoryMove::undo},
      {{.undoButton = true}, HistoryMove::undo},
      {{.backspace = true, .shift = true}, HistoryMove::redo},
      {{.y = true}, HistoryMove::redo},
      {{.redoButton = true}, HistoryMove::redo},
      {{.shift = true}, HistoryMove::none},
      {{.u = true, .y = true}, HistoryMove::none},
      {{.backspace = true, .redoButton = true}, HistoryMove::none},
      {{.undoButton = true, .redoButton = true}, HistoryMove::none},
  };
  for (const Case& c : cases) {
    const HistoryKeys& k = c.keys;
    EXPECT_EQ(historyMoveFor(k), c.move)
        << "backspace " << k.backspace << " shift " << k.shift << " u " << k.u << " y " << k.y
        << " buttons " << k.undoButton << k.redoButton;
  }
}

TEST(HistoryRepeat, ActsAtOnceThenFourTimesASecond) {
  using M = HistoryMove;
  // A run of steps with the same move held. The runs of a case follow one another without a gap,
  // so the step number counts on across them.
  struct Hold {
    M held;
    int steps;
  };
  struct Case {
    const char* what;
    std::vector<Hold> holds;
    std::vector<int> actsAt;  // the steps (from 0) on which the held move is made
  } cases[] = {
      {"held for a second", {{M::undo, 60}}, {0, 15, 30, 45}},
      {"released and pressed again", {{M::undo, 5}, {M::none, 1}, {M::undo, 5}}, {0, 6}},
      {"Shift let go before Backspace",
       {{M::redo, 10}, {M::undo, 20}, {M::none, 1}, {M::undo, 2}},
       {0, 31}},
      {"undo, redo and undo again without a release",
       {{M::undo, 3}, {M::redo, 3}, {M::undo, 3}},
       {0}},
      {"nothing held", {{M::none, 40}}, {}},
  };
  for (const Case& c : cases) {
    // The repeat keeps state between steps, so each case needs its own.
    HistoryRepeat repeat;
    std::vector<int> acts;
    int step = 0;
    for (const Hold& h : c.holds)
      for (int i = 0; i < h.steps; ++i, ++step) {
        // The call is made on every step, including those with nothing held, since a none step is
        // what counts as a release. In the Shift case undo is held from step 10 to 29, longer than
        // the 15-step interval, yet stays silent; only after the none at step 30 does it act, at
        // 31.
        const M move = repeat.next(h.held);
        if (move != M::none) {
          EXPECT_EQ(move, h.held) << c.what;
          acts.push_back(step);
        }
      }
    EXPECT_EQ(acts, c.actsAt) << c.what;
  }
}

// The step's report of the kicked slot and whether the kick did anything.
TEST(KickMoved, OnlyKicksThatMoveTheBlockCount) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> rows;
    Direction way;
    // The slot of the block that was kicked, or -1 when the step kicked none. A kick against a
    // wall still reports its slot, so this alone does not tell whether anything moved.
    int kicked;
    bool moved;
  } cases[] = {
      {"into the open", {"WWWWWW", "WMI..W", "WWWWWW"}, kRight, 0, true},
      {"against a wall", {"WWWW", "WMIW", "WWWW"}, kRight, 0, false},
      {"against another block", {"WWWWW", "WMIIW", "WWWWW"}, kRight, 0, false},
      {"a plain block standing on a fire", {"WWWWWW", "WMI.FW", "WWWWWW"}, kRight, 0, true},
      {"walking, no block", {"WWWWW", "WM.IW", "WWWWW"}, kRight, -1, false},
      {"turning toward a wall", {"WWWWW", "WMI.W", "WWWWW"}, kUp, -1, false},
  };
  for (const Case& c : cases) {
    Board b;
    setupFloor(b, floorOf(c.rows));
    // A row has one character per cell and cannot draw a block on top of a fire, so the fire is
    // added by hand. The case is found by its description: rewording that text would silently drop
    // the fire.
    if (std::string(c.what).find("on a fire") != std::string::npos) {
      b.cell[1][2] = Fire;  // the block stands on it, as after arriving there
      // The count has to follow the cells: with the fire drawn in the row this floor now has two.
      ++b.firesLeft;
    }
    // The copy is taken after the extra fire is placed and before the step, so that the only
    // differences kickMoved can see come from the step itself.
    const Board before = b;
    // 99 is neither -1 nor a slot expected here, so a step that failed to write its report would
    // be noticed.
    int kicked = 99;
    auto wanted = [&] { return c.way; };
    stepBoard(b, wanted, cRandom, &kicked);
    EXPECT_EQ(kicked, c.kicked) << c.what;
    EXPECT_EQ(kickMoved(before, b, kicked), c.moved) << c.what;
  }
}

}  // namespace
