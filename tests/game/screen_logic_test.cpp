// The screens' decisions and geometry: suffixes, steering, menus, tower map, rays, the roll.
#include "game/screen_logic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The exception applies to the numbers 11, 12 and 13 themselves and not to their last two digits,
// so 111 gives st and 112 gives nd.
TEST(OrdinalSuffix, OnlyElevenToThirteenAreExcepted) {
  const std::pair<int, const char*> cases[] = {
      {1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},  {10, "th"}, {11, "th"},  {12, "th"},
      {13, "th"}, {21, "st"}, {22, "nd"}, {23, "rd"}, {50, "th"}, {111, "st"}, {112, "nd"},
  };
  for (auto [n, suffix] : cases) EXPECT_STREQ(ordinalSuffix(n), suffix) << n;
}

TEST(FloorTexts, NamesHeadingAndLabel) {
  EXPECT_EQ(floorName(1), "1st FLOOR");
  EXPECT_EQ(floorName(22), "22nd FLOOR");
  // The gap is two full-width spaces, written as escapes because they are hard to tell from
  // ordinary ones in the source.
  EXPECT_EQ(floorHeading(12), "Vardelin ～ The Vardelin\u3000\u300012th FLOOR");
  // The number is padded on the left to three columns, so the labels of one-digit and two-digit
  // floors line up.
  EXPECT_EQ(towerLabel(7), "  7階");
  EXPECT_EQ(towerLabel(50), " 50階");
}

// The pair number is the remainder of floor - 1 divided by 8, plus 1: floor 9 gives 1 and floor 50
// gives 2. The special pair needs both the last floor and the built-in set.
TEST(FloorMusic, EightPairsInTurnAndTheTowerTopHasItsOwn) {
  struct Case {
    int floor, count;
    bool builtin;
    const char *intro, *loop;
  } cases[] = {
      {1, 50, true, "MIDI_1", "MIDIL_1"},
      {8, 50, true, "MIDI_8", "MIDIL_8"},
      {9, 50, true, "MIDI_1", "MIDIL_1"},
      {49, 50, true, "MIDI_1", "MIDIL_1"},
      {50, 50, true, "MIDI_LASTFLOOR", "MIDIL_LASTFLOOR"},
      {50, 50, false, "MIDI_2", "MIDIL_2"},  // a file never gets the tower top's music
      {1, 1, false, "MIDI_1", "MIDIL_1"},    // not even its only floor
  };
  for (const Case& c : cases) {
    FloorMusic music = floorMusic(c.floor, c.count, c.builtin);
    EXPECT_EQ(music.intro, c.intro) << c.floor;
    EXPECT_EQ(music.loop, c.loop) << c.floor;
  }
}

// Opposite keys cancel before diagonals are judged. With up, down and right held, the vertical
// pair drops out and right remains; with up and right held, two axes remain and the mage gets no
// way.
TEST(WantedWay, OppositeKeysCancelAndDiagonalsDoNothing) {
  struct Case {
    bool up, down, left, right;
    Way way;
  } cases[] = {
      {false, false, false, false, {0, 0}}, {true, false, false, false, {0, -1}},
      {false, true, false, false, {0, 1}},  {false, false, true, false, {-1, 0}},
      {false, false, false, true, {1, 0}},  {true, true, false, false, {0, 0}},
      {true, false, false, true, {0, 0}},   {true, true, false, true, {1, 0}},
      {false, false, true, true, {0, 0}},   {true, true, true, true, {0, 0}},
      {true, false, true, true, {0, -1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wantedWay(c.up, c.down, c.left, c.right), c.way)
        << c.up << c.down << c.left << c.right;
}

// The offsets are measured from the centre, with positive v pointing down. Up to 15 on both axes
// is the dead square; 16 on either one is enough to steer. The longer axis wins, and a tie such as
// 20, 20 goes to the horizontal one, while 20, -21 goes up.
TEST(MouseSteer, DeadSquareDominantAxisAndTies) {
  struct Case {
    int h, v;
    Way way;
    PointerShape shape;
  } cases[] = {
      {0, 0, {0, 0}, PointerShape::Arrow},     {15, -15, {0, 0}, PointerShape::Arrow},
      {-15, 15, {0, 0}, PointerShape::Arrow},  {16, 0, {1, 0}, PointerShape::Right},
      {0, 16, {0, 1}, PointerShape::Down},     {0, -16, {0, -1}, PointerShape::Up},
      {-16, 3, {-1, 0}, PointerShape::Left},   {20, 20, {1, 0}, PointerShape::Right},
      {-20, -20, {-1, 0}, PointerShape::Left}, {20, -21, {0, -1}, PointerShape::Up},
      {15, 16, {0, 1}, PointerShape::Down},
  };
  for (const Case& c : cases) {
    MouseSteer steer = mouseSteer(c.h, c.v);
    EXPECT_EQ(steer.way, c.way) << c.h << "," << c.v;
    // The way and the pointer shape come from one decision, so the arrow shown always has to agree
    // with the direction taken.
    EXPECT_EQ(steer.shape, c.shape) << c.h << "," << c.v;
  }
}

TEST(Pulse, SwingsBetweenTwentyAndEighty) {
  // One full swing takes 120 counts: the value rises by 1 per count from 20 to 80 at count 60,
  // then falls to 21 at count 119, one short of where the next swing begins.
  for (int c = 0; c < 120; ++c) {
    EXPECT_GE(titlePulse(c), 20);
    EXPECT_LE(titlePulse(c), 80);
    EXPECT_EQ(titlePulse(c), pausePulse(c));
  }
  EXPECT_EQ(titlePulse(0), 20);
  EXPECT_EQ(titlePulse(60), 80);
  EXPECT_EQ(titlePulse(61), 79);
  EXPECT_EQ(titlePulse(119), 21);
}

TEST(TitleMenu, GreyItemsAreSkippedBothWays) {
  // The argument is the floor reached. At floor 1 there is no progress to use, so items 1 and 2
  // are grey and only 0 and 3 can be chosen.
  TitleMenu fresh = makeTitleMenu(1);
  EXPECT_TRUE(fresh.greyed[1] && fresh.greyed[2]);
  EXPECT_EQ(titleMenuStep(fresh, -1), 3);  // up from 0 goes to 3
  // titleMenuStep returns the new choice without storing it, so the test has to move the selection
  // itself before the next step.
  fresh.selection = 3;
  EXPECT_EQ(titleMenuStep(fresh, +1), 0);  // down from 3 goes to 0
  fresh.selection = 0;
  EXPECT_EQ(titleMenuStep(fresh, +1), 3);

  TitleMenu played = makeTitleMenu(7);
  EXPECT_FALSE(played.greyed[1] || played.greyed[2]);
  EXPECT_EQ(titleMenuStep(played, +1), 1);
  // The menu was not changed by the call above, so this step also starts from item 0 and wraps
  // round to 3.
  EXPECT_EQ(titleMenuStep(played, -1), 3);
}

TEST(MenuPointer, ItemZones) {
  // The title items fill columns 100 to 539 and rows 120 to 359, 60 rows each: row 200 is 80 below
  // the top, which falls in item 1. The right and lower edges are already outside.
  EXPECT_EQ(titleItemAt(99, 200), -1);
  EXPECT_EQ(titleItemAt(540, 200), -1);
  EXPECT_EQ(titleItemAt(100, 200), 1);
  EXPECT_EQ(titleItemAt(539, 120), 0);
  EXPECT_EQ(titleItemAt(300, 359), 3);
  EXPECT_EQ(titleItemAt(300, 360), -1);
  EXPECT_EQ(titleItemAt(300, 119), -1);

  // The pause menu has three items, also 60 rows high, starting at row 200, so row 260 is the
  // first row of item 1. Its right edge is at 532, not at 540 as in the title menu.
  EXPECT_EQ(pauseItemAt(100, 200), 0);
  EXPECT_EQ(pauseItemAt(531, 379), 2);
  EXPECT_EQ(pauseItemAt(532, 300), -1);
  EXPECT_EQ(pauseItemAt(300, 199), -1);
  EXPECT_EQ(pauseItemAt(300, 260), 1);
}

// The last two arguments are the floor shown and the highest one that can be chosen. An arrow that
// leads nowhere gives None and does not become part of the name's zone.
TEST(SelectZones, ArrowsOnlyWhereTheyLead) {
  EXPECT_EQ(selectZoneAt(100, 240, 1, 1), SelectZone::None);  // no previous floor
  EXPECT_EQ(selectZoneAt(520, 240, 1, 1), SelectZone::None);  // no next floor
  EXPECT_EQ(selectZoneAt(300, 240, 1, 1), SelectZone::Name);
  // These two points are opposite corners: the previous arrow begins at column 80 and row 210, and
  // the next arrow ends at column 559 and row 269.
  EXPECT_EQ(selectZoneAt(80, 210, 2, 5), SelectZone::Previous);
  EXPECT_EQ(selectZoneAt(559, 269, 2, 5), SelectZone::Next);
  EXPECT_EQ(selectZoneAt(559, 269, 5, 5), SelectZone::None);
  // The name's zone runs from column 140 to 499, so it meets the arrows without a gap or an
  // overlap.
  EXPECT_EQ(selectZoneAt(140, 240, 2, 5), SelectZone::Name);
  EXPECT_EQ(selectZoneAt(499, 240, 2, 5), SelectZone::Name);
  EXPECT_EQ(selectZoneAt(300, 270, 2, 5), SelectZone::None);
  EXPECT_EQ(selectZoneAt(300, 209, 2, 5), SelectZone::None);
  EXPECT_EQ(selectZoneAt(79, 240, 2, 5), SelectZone::None);
  EXPECT_EQ(selectZoneAt(560, 240, 2, 5), SelectZone::None);
}

TEST(TowerMap, MarkerAndClimbForLowMiddleAndTopFloors) {
  struct Case {
    // Rows and scroll are in the coordinates of the tall tower picture, which starts scrolled to
    // 480. screenRow is where the marker ends up on the screen, the scene row minus the scroll.
    int floor, row, column, endScroll, steps, screenRow;
  } cases[] = {
      {1, 806, 12, 480, 0, 326},
      {14, 613, 45, 480, 0, 133},
      {15, 598, 47, 477, 1, 121},
      {50, 80, 135, 0, 160, 80},
  };
  for (const Case& c : cases) {
    TowerMarker marker = towerMarker(c.floor);
    // Each step lowers the scroll by 3. Floor 15 starts at 598 - 480 = 118 and takes one step to
    // 121, while floor 14 is already at 133 and needs none. Floor 50 uses all 160 steps, until the
    // scroll reaches 0.
    TowerClimb climb = towerClimb(c.floor);
    EXPECT_EQ(marker.sceneRow, c.row) << c.floor;
    EXPECT_EQ(marker.column, c.column) << c.floor;
    EXPECT_EQ(climb.endScroll, c.endScroll) << c.floor;
    EXPECT_EQ(climb.steps, c.steps) << c.floor;
    EXPECT_EQ(marker.sceneRow - climb.endScroll, c.screenRow) << c.floor;
  }
  // Every floor ends its climb with the marker 121 to 123 rows down, or at the top.
  for (int floor = 1; floor <= 50; ++floor) {
    int row = towerMarker(floor).sceneRow - towerClimb(floor).endScroll;
    // Floors that need no climb and floors whose climb stops at the top of the picture are left
    // out. For the rest, steps of 3 can overshoot row 121 by at most 2.
    if (towerClimb(floor).endScroll > 0 && towerClimb(floor).steps > 0) {
      EXPECT_GE(row, 121) << floor;
      EXPECT_LE(row, 123) << floor;
    }
  }
}

TEST(TowerMap, CloudsStartAndWrap) {
  // Clouds 0 to 3 start 160 rows apart from 80, and clouds 4 to 7 the same distance apart from 0,
  // so the second group fills the gaps of the first. The climbing speed rises with every second
  // cloud, the marker speed only between the groups.
  const int rows[] = {80, 240, 400, 560, 0, 160, 320, 480};
  const int climb[] = {1, 1, 2, 2, 3, 3, 4, 4};
  const int marker[] = {2, 2, 2, 2, 3, 3, 3, 3};
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(cloudStartRow(j), rows[j]);
    EXPECT_EQ(cloudClimbSpeed(j), climb[j]);
    EXPECT_EQ(cloudMarkerSpeed(j), marker[j]);
  }
  // A cloud wraps only once it has passed -200: -199 - 2 is -201 and jumps to 639, whereas -198 -
  // 2 is exactly -200 and stays.
  EXPECT_EQ(cloudMoved(-199, 2), 639);
  EXPECT_EQ(cloudMoved(-198, 2), -200);
  EXPECT_EQ(cloudMoved(100, 3), 97);
}

TEST(Rays, VerticesUseTruncationAndPiAsThreePointOneFour) {
  // k = 4, i = 2: centre 147 degrees, outer vertices at 149 and 145.
  RayTriangle ray = rayTriangle(4, 2);
  EXPECT_EQ(ray.x0, 360);
  EXPECT_EQ(ray.y0, 280);
  // The expected value uses 3.14 as the code does; a more exact pi would shift far vertices by
  // whole pixels at a radius of 1000. The literal values further down keep both sides from
  // drifting together.
  EXPECT_EQ(ray.x1, static_cast<int>(1000 * std::cos(149 * 3.14 / 180) + 360));
  EXPECT_EQ(ray.y1, static_cast<int>(280 - 1000 * std::sin(149 * 3.14 / 180)));
  EXPECT_EQ(ray.x2, static_cast<int>(1000 * std::cos(145 * 3.14 / 180) + 360));
  EXPECT_EQ(ray.x1, -496);  // -496.49: truncated toward zero, not floored
  EXPECT_EQ(ray.y1, -236);  // -236.17
  EXPECT_EQ(ray.x2, -458);
  EXPECT_EQ(ray.y2, -294);
  // i = 0 is a wedge without width: both far vertices coincide.
  RayTriangle thin = rayTriangle(8, 0);
  EXPECT_EQ(thin.x1, thin.x2);
  EXPECT_EQ(thin.y1, thin.y2);
  // The very first ray points straight right, with pi as 3.14 tilting it slightly.
  RayTriangle first = rayTriangle(0, 1);
  // With i = 1 the edges lie 1 degree either side of the horizontal: 1000 times the cosine plus
  // 360 is about 1359.8, cut to 1359.
  EXPECT_EQ(first.x1, 1359);
  // Screen rows grow downward, so the sine is subtracted from 280: about 262.6 above the centre
  // and 297.4 below it, both cut to whole pixels.
  EXPECT_EQ(first.y1, 262);
  EXPECT_EQ(first.y2, 297);
}

TEST(Roll, FortyThreeLinesInTheirPlaces) {
  for (const char* line : rollText) ASSERT_NE(line, nullptr);
  // The position in the array is what places a line in the roll, so a line added or removed in the
  // middle shifts the later headings and is caught here.
  EXPECT_STREQ(rollText[0], "こうして");
  EXPECT_STREQ(rollText[9], "－ ＳＴＡＦＦ －");
  EXPECT_STREQ(rollText[11], "ゲームデザイン");
  EXPECT_STREQ(rollText[14], "プログラム");
  EXPECT_STREQ(rollText[17], "グラフィック");
  EXPECT_STREQ(rollText[20], "ミュージック");
  EXPECT_STREQ(rollText[23], "フロアデザイン");
  EXPECT_STREQ(rollText[28], "スペシャルサンクス");
  EXPECT_STREQ(rollText[33], "Vardelin ～ The Vardelin     ");
  EXPECT_STREQ(rollText[36], "      All Rights Reserved.");
  EXPECT_STREQ(rollText[39], "Thank you for your playing.");
  for (int empty : {5, 7, 8, 10, 13, 16, 19, 22, 27, 30, 31, 32, 34, 37, 38, 40, 41, 42})
    EXPECT_STREQ(rollText[static_cast<size_t>(empty)], "") << empty;
  // These lines are only required to hold some text; their wording can change without touching
  // this test.
  for (int named : {12, 15, 18, 21, 24, 25, 26, 29, 35})
    EXPECT_STRNE(rollText[static_cast<size_t>(named)], "") << named;
}

}  // namespace
