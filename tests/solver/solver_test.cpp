// The floor solver on small floors: fewest kicks, proofs through the rules, generators by
// replanning, the crystal, and the kind of kick it leaves out.
#include "tools/solver/solver.h"

#include <gtest/gtest.h>

#include "tests/rules/rules_fixture.h"

namespace {

using solver::checkFloor;
using solver::SearchLimits;

TEST(Solver, FindsTheFewestKicksAndProvesThem) {
  // The first floor of the tower: the left block against the right one, up into the high
  // fire, then the right block along the row: three kicks, no fewer.
  const FLOORDATA floor = floorOf({
      "WWWWWWWWWWWWWWWWWWWW",
      "W..................W",
      "W..................W",
      "W..................W",
      "W............F.....W",
      "W..................W",
      "W.........M........W",
      "W.....F..I....I....W",
      "W..................W",
      "W..................W",
      "W..................W",
      "W..................W",
      "W..................W",
      "WWWWWWWWWWWWWWWWWWWW",
  });
  Board start;
  setupFloor(start, floor);
  SearchLimits exact;
  exact.fireWeight = 1;
  const solver::SearchResult found = solver::searchFloor(start, exact);
  ASSERT_TRUE(found.found);
  EXPECT_EQ(found.moves.size(), 3u);
  const solver::Proof proof = solver::playFloor(floor, found.moves, false, 1, SearchLimits{});
  EXPECT_TRUE(proof.cleared) << proof.failure;
  EXPECT_TRUE(solver::replayAnswers(floor, proof.answers, 1));
  const solver::FloorReport report = checkFloor(floor, SearchLimits{});
  EXPECT_TRUE(report.solved) << report.failure;
  EXPECT_EQ(report.kicks, int(found.moves.size()));
  EXPECT_GT(report.states, 1u);
}

TEST(Solver, ReportsAFloorThatCannotBeCleared) {
  const FLOORDATA floor = floorOf({
      "WWWWWWW",
      "WM.I..W",
      "W.....W",
      "W....FW",
      "WWWWWWW",
  });
  const solver::FloorReport report = checkFloor(floor, SearchLimits{});
  EXPECT_FALSE(report.solved);
  EXPECT_EQ(report.failure, "no way to clear it");
}

TEST(Solver, StopsAtTheStateLimit) {
  const FLOORDATA floor = floorOf({
      "WWWWWWWWWW",
      "WM.I.I.I.W",
      "W.I.I.I..W",
      "W..I.I.I.W",
      "W.I.I.I..W",
      "W.......FW",
      "WWWWWWWWWW",
  });
  SearchLimits tight;
  tight.maxStates = 20;
  const solver::FloorReport report = checkFloor(floor, tight);
  EXPECT_FALSE(report.solved);
  EXPECT_EQ(report.failure, "state limit reached");
}

TEST(Solver, ReachesTheCrystalBehindAFire) {
  const FLOORDATA floor = floorOf({
      "WWWWWWW",
      "WMFCWWW",
      "W..WWWW",
      "W.....W",
      "W.I...W",
      "W.....W",
      "WWWWWWW",
  });
  const solver::FloorReport report = checkFloor(floor, SearchLimits{});
  EXPECT_TRUE(report.solved) << report.failure;
  EXPECT_EQ(report.kicks, 1);
  EXPECT_NE(report.solution.find("touch R"), std::string::npos) << report.solution;
}

TEST(Solver, FollowsArrowsAndWaitingBlocks) {
  // The block rides the arrows round to the fire; the mage rides them too.
  const FLOORDATA floor = floorOf({
      "WWWWWWWWW",
      "W>>>>>>vW",
      "W......vW",
      "WMI....vW",
      "W......FW",
      "WWWWWWWWW",
  });
  const solver::FloorReport report = checkFloor(floor, SearchLimits{});
  EXPECT_TRUE(report.solved) << report.failure;
}

TEST(Solver, ClearsAGeneratorFloorForTwentySeedsByReplanning) {
  // Blocks come out of the generator in random directions; each must be sent to a fire.
  const FLOORDATA floor = floorOf({
      "WWWWWWWWW",
      "WF.....FW",
      "W.......W",
      "W...G...W",
      "W.......W",
      "WF..M..FW",
      "WWWWWWWWW",
  });
  const solver::FloorReport report = checkFloor(floor, SearchLimits{}, 20);
  EXPECT_EQ(report.seedsTried, 20);
  EXPECT_EQ(report.seedsCleared, 20) << report.failure;
  EXPECT_TRUE(report.solved);
}

TEST(Solver, LeavesOutKickingABlockWhileItSlides) {
  // Kicked up, the block circles the ring of arrows for ever; the fire inside can only be
  // reached by kicking it up as it passes the plain cell above the mage's nook. The search
  // kicks resting blocks only, so it reports no way; a timed play through the rules clears
  // the floor. Every built-in floor is cleared without such a kick (the check test).
  const FLOORDATA floor = floorOf({
      "WWWWWWWWWW",
      "W>>>>>vWWW",
      "W^.F..vWWW",
      "W^....vWWW",
      "W^<.<I<WWW",
      "WWW.WMWWWW",
      "WWW...WWWW",
      "WWWWWWWWWW",
  });
  const solver::FloorReport report = checkFloor(floor, SearchLimits{});
  EXPECT_FALSE(report.solved);
  RulesBoard r(floor);
  r.player.script = {kUp};  // send it round
  r.step();
  for (const Direction d : {kDown, kLeft, kLeft, kUp}) r.walk(d);
  ASSERT_EQ(r.board.mage.cellX, 3);
  ASSERT_EQ(r.board.mage.cellY, 5);
  const Block& k = r.board.blocks[0];
  for (int i = 0; i < 400 && !(k.pixelX == 96 && k.pixelY == 128); ++i) r.step();
  ASSERT_EQ(k.dx, -1);  // aligned above the nook, sliding left
  r.player.script = {kUp};
  r.step();
  r.steps(20);
  EXPECT_EQ(r.board.firesLeft, 0);
}

}  // namespace
