// The floor rules on small fixture floors: walking, kicking, sliding, fires, arrows, wonder cells.
#include <gtest/gtest.h>

#include "rules_fixture.h"

namespace {

TEST(SetupFloor, BuildsCellsBlocksMageAndFires) {
  const FLOORDATA floor = floorOf({
      "WWWWWWWW",
      "W.IFO.GW",
      "W^M.CA.W",
      "WWWWWWWW",
  });
  Board b;
  std::memset(static_cast<void*>(&b), 0x5a, sizeof b);  // setup overwrites all that matters
  setupFloor(b, floor);
  EXPECT_EQ(b.firesLeft, 2);  // one fire and one crystal
  EXPECT_EQ(b.mage.cellX, 2);
  EXPECT_EQ(b.mage.cellY, 2);
  EXPECT_EQ(b.mage.pixelX, 64);
  EXPECT_EQ(b.mage.pixelY, 64);
  EXPECT_EQ(b.mage.facing, 0);
  EXPECT_EQ(b.cell[2][2], Empty);
  EXPECT_EQ(b.cell[1][2], Empty);
  EXPECT_EQ(b.cell[1][4], Empty);
  EXPECT_EQ(b.cell[1][6], 899);
  EXPECT_EQ(b.cell[2][5], 900);
  EXPECT_EQ(b.cell[2][1], ArrowUp);
  EXPECT_EQ(b.occupancy[1][2], 0);
  EXPECT_EQ(b.occupancy[1][4], 1);
  EXPECT_EQ(b.occupancy[1][1], -1);
  EXPECT_EQ(b.blocks[0].gold, 0);
  EXPECT_EQ(b.blocks[1].gold, 1);
  EXPECT_EQ(b.blocks[1].pixelX, 128);
  EXPECT_FALSE(b.blocks[2].live());
  EXPECT_EQ(b.blocks[2].cellX, 0);
  for (const auto& row : b.dirty)
    for (const uint8_t d : row) EXPECT_NE(d, 0);
}

TEST(SetupFloor, KeepsAtMostTwoHundredBlocksAndLastStartCounts) {
  FLOORDATA floor = floorOf({});
  for (int y = 1; y < 13; ++y)
    for (int x = 1; x < 19; ++x) floor.tiles[y][x] = Ice;  // 216 blocks
  floor.tiles[1][1] = Start;
  floor.tiles[12][18] = Start;
  Board b;
  setupFloor(b, floor);
  EXPECT_EQ(b.mage.cellX, 18);
  EXPECT_EQ(b.mage.cellY, 12);
  int live = 0;
  for (const Block& k : b.blocks) live += k.live();
  EXPECT_EQ(live, 200);
  EXPECT_EQ(b.occupancy[12][17], -1);  // the 201st block onwards are left out
  EXPECT_EQ(b.cell[12][17], Empty);
}

TEST(IsBlocked, ClosedToBlocksOnlyByBlocksWallsGeneratorsAndTheMage) {
  RulesBoard r(floorOf({
      "WWWWWWWWWWW",
      "W.IFG^A.CMW",
      "WWWWWWWWWWW",
  }));
  const struct {
    int x;
    bool blocked;
  } cases[] = {{0, true},  {1, false}, {2, true},  {3, false}, {4, true},
               {5, false}, {6, false}, {7, false}, {8, false}, {9, true}};
  for (const auto& c : cases) EXPECT_EQ(isBlocked(r.board, c.x, 1), c.blocked) << "x=" << c.x;
  EXPECT_TRUE(isBlocked(r.board, -1, 1));
  EXPECT_TRUE(isBlocked(r.board, 20, 13));
}

TEST(Mage, WalksOneCellInSixteenStepsTwoPixelsEach) {
  RulesBoard r(floorOf({
      "WWWWW",
      "WM..W",
      "WWWWW",
  }));
  r.player.script = {kRight};
  r.step();
  EXPECT_EQ(r.board.mage.cellX, 2);  // the cell changes at the start of the move
  EXPECT_EQ(r.board.mage.pixelX, 34);
  EXPECT_EQ(r.board.mage.facing, 3);
  r.steps(14);
  EXPECT_EQ(r.board.mage.dx, 1);
  r.step();
  EXPECT_EQ(r.board.mage.pixelX, 64);
  EXPECT_TRUE(r.mageResting());
  EXPECT_EQ(r.player.asked, 1);  // asked only between moves
}

TEST(Mage, TurnsWithoutMovingAgainstWallFireAndWonderCells) {
  const struct {
    const char* row;
    Direction push;
    int facing;
  } cases[] = {
      {"WMW", kRight, 3},
      {"WFMW", kLeft, 1},
      {"WMGW", kRight, 3},
      {"WMAW", kRight, 3},
  };
  for (const auto& c : cases) {
    RulesBoard r(floorOf({"WWWWW", c.row, "WWWWW"}));
    const Mage before = r.board.mage;
    r.player.script = {c.push};
    r.steps(20);
    EXPECT_EQ(r.board.mage.cellX, before.cellX) << c.row;
    EXPECT_EQ(r.board.mage.pixelX, before.pixelX) << c.row;
    EXPECT_EQ(r.board.mage.facing, c.facing) << c.row;
  }
}

TEST(Mage, NoneAndDiagonalWantsDoNothing) {
  RulesBoard r(floorOf({
      "WWWW",
      "W...",
      "W.M.",
      "W...",
  }));
  r.player.script = {kNone, Direction{1, 1}, Direction{5, 0}};
  r.steps(2);
  EXPECT_EQ(r.board.mage.cellX, 2);
  EXPECT_EQ(r.board.mage.cellY, 2);
  EXPECT_EQ(r.board.mage.facing, 0);
  r.step();  // an oversized answer counts as its sign
  EXPECT_EQ(r.board.mage.cellX, 3);
}

TEST(Kick, BlockAgainstWallBlockOrGeneratorStaysAtRest) {
  for (const char* row : {"WMIW", "WMIIW", "WMIGW"}) {
    RulesBoard r(floorOf({"WWWWWW", row, "WWWWWW"}));
    r.kick(kRight);
    const Block* k = r.blockAt(2, 1);
    ASSERT_NE(k, nullptr) << row;
    EXPECT_EQ(k->dx, 0) << row;
    EXPECT_EQ(r.board.mage.cellX, 1) << row;
    EXPECT_EQ(r.board.mage.facing, 3) << row;
  }
}

TEST(Kick, BlockSlidesFourStepsPerCellAndStopsInFrontOfWhatCloses) {
  const struct {
    const char* row;
    int stopX;
  } cases[] = {
      {"WMI....W", 6},
      {"WMI..I.W", 4},
      {"WMI...GW", 5},
      {"WMI.C..W", 6},
  };
  for (const auto& c : cases) {
    RulesBoard r(floorOf({"WWWWWWWW", c.row, "WWWWWWWW"}));
    r.player.script = {kRight};
    r.step();
    EXPECT_EQ(r.board.mage.cellX, 1) << c.row;  // kicking does not move the mage
    EXPECT_EQ(r.board.blocks[0].pixelX, 72) << c.row;
    EXPECT_EQ(r.board.occupancy[1][3], 0) << c.row;  // registered in the target already
    EXPECT_EQ(r.board.occupancy[1][2], -1) << c.row;
    r.settle();
    EXPECT_NE(r.blockAt(c.stopX, 1), nullptr) << c.row;
    EXPECT_EQ(r.board.occupancy[1][c.stopX], 0) << c.row;
  }
}

TEST(Kick, SlidingBlockStopsInFrontOfTheMage) {
  RulesBoard r(floorOf({
      "WWWWWWWW",
      "WM...I.W",
      "WWWWWWWW",
  }));
  r.board.blocks[0].dx = -1;  // sliding toward him
  r.settle();
  EXPECT_NE(r.blockAt(2, 1), nullptr);
  EXPECT_EQ(r.board.occupancy[1][2], 0);
  EXPECT_EQ(r.board.occupancy[1][5], -1);
}

TEST(Fire, PlainBlockVanishesWithItsFireOneStepAfterArriving) {
  RulesBoard r(floorOf({
      "WWWWWW",
      "WMI.FW",
      "WWWWWW",
  }));
  r.player.script = {kRight};
  r.steps(8);  // two cells: it arrives on the fire at the end of the 8th step
  ASSERT_TRUE(r.board.blocks[0].live());
  EXPECT_EQ(r.board.blocks[0].pixelX, 128);
  EXPECT_EQ(r.board.cell[1][4], Fire);
  EXPECT_EQ(r.board.firesLeft, 1);
  r.board.dirty[1][4] = 0;
  r.step();
  EXPECT_FALSE(r.board.blocks[0].live());
  EXPECT_EQ(r.board.cell[1][4], Empty);
  EXPECT_EQ(r.board.occupancy[1][4], -1);
  EXPECT_EQ(r.board.firesLeft, 0);
  EXPECT_NE(r.board.dirty[1][4], 0);
}

TEST(Fire, GoldBlockPutsOutThreeFiresAndSlidesOn) {
  RulesBoard r(floorOf({
      "WWWWWWWWW",
      "WMOFFF..W",
      "WWWWWWWWW",
  }));
  r.kick(kRight);
  EXPECT_EQ(r.board.firesLeft, 0);
  for (int x = 3; x <= 5; ++x) EXPECT_EQ(r.board.cell[1][x], Empty);
  EXPECT_NE(r.blockAt(7, 1), nullptr);
  EXPECT_EQ(r.blockAt(7, 1)->gold, 1);
}

TEST(Fire, MageCannotWalkThroughFire) {
  RulesBoard r(floorOf({
      "WWWWW",
      "WMF.W",
      "WWWWW",
  }));
  r.player.after = kRight;
  r.steps(40);
  EXPECT_EQ(r.board.mage.cellX, 1);
}

TEST(Fire, KickedOnItsFireStepPlainVanishesGoldMovesOnce) {
  for (const bool gold : {false, true}) {
    RulesBoard r(floorOf({
        "WWWWWWW",
        gold ? "W...O.W" : "W...I.W",
        "W.....W",
        "W..MF.W",
        "W.....W",
        "WWWWWWW",
    }));
    Block& k = r.board.blocks[0];
    k.dy = 1;  // sliding down column 4 onto the fire beside the mage
    r.steps(8);
    ASSERT_EQ(k.pixelY, 96);
    ASSERT_EQ(r.board.occupancy[3][4], 0);
    r.player.script = {kRight};  // kicked on the very step it stands on the fire
    r.step();
    EXPECT_EQ(r.board.firesLeft, 0) << gold;
    EXPECT_EQ(r.board.cell[3][4], Empty) << gold;
    if (!gold) {
      EXPECT_FALSE(k.live());
      EXPECT_EQ(r.board.occupancy[3][4], -1);
    } else {
      EXPECT_EQ(k.dx, 1);  // the kick's way, one move in this step
      EXPECT_EQ(k.dy, 0);
      EXPECT_EQ(k.pixelX, 136);
      EXPECT_EQ(r.board.occupancy[3][5], 0);
    }
  }
}

TEST(Absorber, SwallowsPlainBlockInTheStepItArrivesThenShrinksThirtySteps) {
  RulesBoard r(floorOf({
      "WWWWWW",
      "WMI.AW",
      "WWWWWW",
  }));
  r.player.script = {kRight};
  r.steps(7);
  EXPECT_TRUE(r.board.blocks[0].live());
  r.step();  // arrives aligned on the absorber: swallowed at once
  EXPECT_FALSE(r.board.blocks[0].live());
  EXPECT_EQ(r.board.occupancy[1][4], -1);
  EXPECT_EQ(r.board.cell[1][4], 930);
  r.steps(29);
  EXPECT_EQ(r.board.cell[1][4], 901);
  r.step();
  EXPECT_EQ(r.board.cell[1][4], 900);
  r.step();
  EXPECT_EQ(r.board.cell[1][4], 900);
}

TEST(Absorber, GoldBlockSlidesOverAndMayStopOnOne) {
  RulesBoard over(floorOf({"WWWWWWW", "WMOA..W", "WWWWWWW"}));
  over.kick(kRight);
  EXPECT_NE(over.blockAt(5, 1), nullptr);
  RulesBoard onto(floorOf({"WWWWWW", "WMO.AW", "WWWWWW"}));
  onto.kick(kRight);
  EXPECT_NE(onto.blockAt(4, 1), nullptr);
  onto.steps(40);
  EXPECT_NE(onto.blockAt(4, 1), nullptr);
  EXPECT_EQ(onto.board.cell[1][4], 900);
}

TEST(Arrows, CarryTheMageOneCellPerSixteenStepsWithoutAsking) {
  RulesBoard r(floorOf({
      "WWWWWWWW",
      "WM>>>..W",
      "WWWWWWWW",
  }));
  r.walk(kRight);  // onto the first arrow
  ASSERT_EQ(r.board.mage.cellX, 2);
  const int askedBefore = r.player.asked;
  r.player.after = kLeft;  // the player's wish is ignored while he is carried
  r.steps(16 * 3);
  EXPECT_EQ(r.board.mage.cellX, 5);  // carried off the last arrow onto empty floor
  EXPECT_EQ(r.player.asked, askedBefore);
  EXPECT_EQ(r.board.mage.facing, 3);  // carrying does not turn him
  r.step();
  EXPECT_EQ(r.player.asked, askedBefore + 1);
}

TEST(Arrows, ClosedWayOrBlockLetsThePlayerSteerAndNeverKicks) {
  for (const char* row : {"WM>WW", "WM>IW", "WM>FW"}) {
    RulesBoard r(floorOf({"WWWWW", row, "W...W", "WWWWW"}));
    r.walk(kRight);
    ASSERT_EQ(r.board.mage.cellX, 2) << row;
    r.player.script = {kNone};
    r.steps(3);
    EXPECT_EQ(r.board.mage.cellX, 2) << row;  // stays on the arrow
    if (row[3] == 'I') {
      EXPECT_EQ(r.board.blocks[0].dx, 0) << "an arrow never kicks";
    }
    r.walk(kDown);
    EXPECT_EQ(r.board.mage.cellY, 2) << row;
  }
}

TEST(Arrows, TurnABlockThatSlidesOverThem) {
  RulesBoard r(floorOf({
      "WWWWWW",
      "WMI.vW",
      "W....W",
      "W....W",
      "WWWWWW",
  }));
  r.kick(kRight);
  EXPECT_NE(r.blockAt(4, 3), nullptr);
}

TEST(Arrows, BlockWaitsWhileTheWayIsClosedAndLeavesWhenItOpens) {
  // The arrow at (4, 1) points down at (4, 2), where the mage stands.
  RulesBoard r(floorOf({
      "WWWWWW",
      "W.I.vW",
      "W...MW",
      "W....W",
      "W....W",
      "WWWWWW",
  }));
  Block& k = r.board.blocks[0];
  k.dx = 1;  // set it sliding right
  r.steps(8);
  ASSERT_EQ(k.pixelX, 128);
  r.steps(20);
  EXPECT_EQ(k.pixelX, 128);  // waiting on the arrow, its direction kept
  EXPECT_EQ(k.pixelY, 32);
  EXPECT_EQ(k.dx, 1);
  r.walk(kLeft);  // step out of the way
  r.settle();
  EXPECT_NE(r.blockAt(4, 4), nullptr);
}

TEST(Arrows, KickedWhileWaitingGoesArrowWayElseKickWayElseWaits) {
  // The arrow at (3, 2) points right into a wall; the block waits on it.
  const struct {
    const char* rows[5];
    Direction kick;
    int endX, endY;
  } cases[] = {
      // Kicked down from above: the arrow's way is closed, the kick's way is open.
      {{"WWWWW", "W.M.W", "W.>WW", "W...W", "WWWWW"}, kDown, 2, 3},
      // Kicked right from the left: both ways are the wall; it goes on waiting.
      {{"WWWWW", "W...W", "WM>WW", "W...W", "WWWWW"}, kRight, 2, 2},
  };
  for (const auto& c : cases) {
    RulesBoard r(floorOf({c.rows[0], c.rows[1], c.rows[2], c.rows[3], c.rows[4]}));
    // Put a waiting block on the arrow (arrived sliding up).
    Block& k = r.board.blocks[0];
    k = Block{64, 64, 0, -1, 2, 2, 0};
    r.board.occupancy[2][2] = 0;
    r.steps(3);
    ASSERT_EQ(k.dy, -1);  // waiting, direction kept
    r.kick(c.kick);
    r.steps(10);
    EXPECT_NE(r.blockAt(c.endX, c.endY), nullptr) << c.endX << "," << c.endY;
  }
}

TEST(Kick, RedirectsASlidingBlockAtTheMomentItIsAlignedInFront) {
  RulesBoard r(floorOf({
      "WWWWWWWW",
      "W...M..W",
      "WI.....W",
      "W......W",
      "W......W",
      "WWWWWWWW",
  }));
  Block& k = r.board.blocks[0];
  k.dx = 1;
  r.steps(9);  // now moving from (3, 2) into (4, 2), registered there already
  ASSERT_EQ(r.board.occupancy[2][4], 0);
  // While it is between cells, wanting down only turns the mage.
  r.player.after = kDown;
  r.steps(3);
  EXPECT_EQ(r.board.mage.cellY, 1);
  EXPECT_EQ(k.dx, 1);
  r.step();  // aligned in front of the mage at (4, 2): the kick turns it down
  EXPECT_EQ(k.dy, 1);
  EXPECT_EQ(k.dx, 0);
  r.player.after = kNone;
  r.settle();
  EXPECT_NE(r.blockAt(4, 4), nullptr);
}

TEST(Crystal, TouchingItReportsAndStopsTheStep) {
  RulesBoard r(floorOf({
      "WWWWWW",
      "WM.CFW",
      "WWWWWW",
  }));
  EXPECT_EQ(r.board.firesLeft, 2);
  r.walk(kRight);
  r.player.script = {kRight};
  EXPECT_TRUE(r.step());
  EXPECT_EQ(r.board.mage.cellX + r.board.mage.dx, 3);
  EXPECT_EQ(r.board.mage.pixelX, 64);  // the step stopped before any motion
  EXPECT_EQ(r.board.firesLeft, 2);
}

TEST(Crystal, BehindAFireNeedsTheFirePutOutFirst) {
  RulesBoard r(floorOf({
      "WWWWWW",
      "WMFC.W",
      "W....W",
      "W.I..W",
      "W....W",
      "WWWWWW",
  }));
  r.player.after = kRight;
  for (int i = 0; i < 40; ++i) ASSERT_FALSE(r.step());
  EXPECT_EQ(r.board.mage.cellX, 1);
  r.player.after = kNone;
  for (const Direction d : {kDown, kDown, kDown, kRight}) r.walk(d);
  r.kick(kUp);                      // the block puts out the fire in front of the crystal
  EXPECT_EQ(r.board.firesLeft, 1);  // the crystal still counts
  for (const Direction d : {kUp, kUp, kUp}) r.walk(d);
  ASSERT_EQ(r.board.mage.cellY, 1);
  r.player.script = {kRight};
  EXPECT_TRUE(r.step());
  EXPECT_EQ(r.board.mage.cellX + r.board.mage.dx, 3);
}

TEST(Crystal, CarriedOntoTheCrystalReportsWithoutAsking) {
  RulesBoard r(floorOf({"WWWWW", "WM>CW", "WWWWW"}));
  r.walk(kRight);
  ASSERT_EQ(r.board.mage.cellX, 2);
  const int before = r.player.asked;
  EXPECT_TRUE(r.step());
  EXPECT_EQ(r.player.asked, before);
  EXPECT_EQ(r.board.mage.cellX, 2);  // his cell stays; the crystal is one step on
  EXPECT_EQ(r.board.mage.cellX + r.board.mage.dx, 3);
  EXPECT_EQ(r.board.mage.pixelX, 64);
}

TEST(Generator, FirstBlockInTheHundredthStepThenEveryNinetyNine) {
  RulesBoard r(floorOf({
      "WWWWWWWWWWWW",
      "WG........AW",
      "WWWWWWWWWWMW",
  }));
  r.randomValue = 1;  // right
  r.steps(99);
  EXPECT_EQ(r.board.cell[1][1], 800);
  EXPECT_EQ(r.liveBlocks(), 0);
  r.step();
  ASSERT_EQ(r.liveBlocks(), 1);
  EXPECT_EQ(r.board.cell[1][1], 898);
  EXPECT_EQ(r.board.blocks[0].dx, 1);
  EXPECT_EQ(r.board.occupancy[1][1], -1);  // not entered until it first moves
  r.step();
  EXPECT_EQ(r.board.occupancy[1][2], 0);
  // It slides to the absorber and is swallowed; the next comes 99 steps after the first.
  r.steps(97);
  EXPECT_EQ(r.board.cell[1][1], 800);
  r.step();
  EXPECT_EQ(r.board.cell[1][1], 898);
  EXPECT_EQ(r.liveBlocks(), 1);
}

TEST(Generator, DrawsAgainUntilTheWayIsOpen) {
  RulesBoard r(floorOf({
      "WWWWW",
      "WMG.W",
      "WWWWW",
  }));
  int draws = 0;
  const int sequence[] = {0, 4, 6, 2, 3, 1};  // left(mage), left, up, up, down, right
  auto random = [&] { return sequence[draws++ % 6]; };
  for (int i = 0; i < 100; ++i) stepBoard(r.board, r.player, random);
  EXPECT_EQ(draws, 6);
  EXPECT_EQ(r.board.blocks[0].dx, 1);
}

TEST(Generator, BoxedInHoldsBeforeTheIceGrowsAndGoesOnWhenANeighbourOpens) {
  // Walls on three sides, the mage on the fourth: counting down, it stops at 833.
  RulesBoard r(floorOf({
      "WWWWW",
      "WWGWW",
      "W.M.W",
      "WWWWW",
  }));
  r.steps(899 - 833);
  EXPECT_EQ(r.board.cell[1][2], 833);
  r.steps(500);
  EXPECT_EQ(r.board.cell[1][2], 833);
  EXPECT_EQ(r.liveBlocks(), 0);
  r.walk(kLeft);  // the way opens: the ice grows on
  EXPECT_EQ(r.board.cell[1][2], 833 - 16);
  r.steps(33);
  EXPECT_EQ(r.liveBlocks(), 1);
}

TEST(Generator, BoxedInExactlyAtThirtyTwoMovesToThirtyThree) {
  RulesBoard r(floorOf({
      "WWWWW",
      "WWGWW",
      "W..MW",
      "WWWWW",
  }));
  r.steps(899 - 832 - 1);  // 833, the way still open
  EXPECT_EQ(r.board.cell[1][2], 833);
  r.player.script = {kLeft};  // he steps under it in the step that finds 832
  r.step();
  EXPECT_EQ(r.board.cell[1][2], 833);
  r.steps(100);
  EXPECT_EQ(r.board.cell[1][2], 833);
}

TEST(Generator, BoxedInWithTheIceGrownHoldsAtEightHundred) {
  RulesBoard r(floorOf({
      "WWWWW",
      "WWGWW",
      "WM..W",
      "WWWWW",
  }));
  r.steps(899 - 820);  // past 832 while the way is open
  r.walk(kRight);      // now the mage closes the way below it
  r.steps(300);
  EXPECT_EQ(r.board.cell[1][2], 800);
  EXPECT_EQ(r.liveBlocks(), 0);
  r.walk(kRight);
  r.step();
  EXPECT_EQ(r.liveBlocks(), 1);
}

TEST(Generator, NoFreeSlotMakesNoBlockButRestartsTheCount) {
  RulesBoard r(floorOf({
      "WWWWWW",
      "WG..MW",
      "WWWWWW",
  }));
  for (Block& k : r.board.blocks) k = Block{32 * 18, 32 * 12, 0, 0, 18, 12, 0};
  r.steps(100);
  EXPECT_EQ(r.board.cell[1][1], 898);
}

TEST(FloorLimits, FloorsWithoutWallBorderNeverReadOutsideTheGrid) {
  // No wall anywhere, no start cell: the mage starts in the corner and walks off the edge.
  FLOORDATA floor{};
  floor.tiles[0][1] = Ice;
  floor.tiles[13][19] = Generator;
  floor.tiles[0][19] = ArrowUp;
  Board b;
  setupFloor(b, floor);
  const Direction ways[] = {kLeft, kUp, kRight, kDown};
  int i = 0;
  auto wanted = [&] { return ways[(i++ / 3) % 4]; };
  for (int s = 0; s < 2000; ++s) stepBoard(b, wanted, cRandom);
  for (const Block& k : b.blocks) {
    if (!k.live()) continue;
    EXPECT_GE(k.cellX, 0);
    EXPECT_LT(k.cellX, kFloorWidth);
    EXPECT_GE(k.cellY, 0);
    EXPECT_LT(k.cellY, kFloorHeight);
  }
}

}  // namespace
