// The translucent fills on a headless back buffer: the blending rules at each depth, the
// screen-door mask and how its pattern is anchored, clipping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backbuffer_fixture.h"
#include "dx/effects/fill.h"
#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

namespace {

using namespace dx;
using testsupport::Depth;

// Draws translucent and patterned fills into a small back buffer and compares pixels, rows or
// whole snapshots with results worked out by hand. Each test opens a depth first, because the
// pixel helpers act on the buffer then open. The row helper turns pixels into text, so a wrong
// pattern shows as a picture in the failure message. The mask builder is checked alone, without a
// display.
class Fills : public BackBufferTest {
 protected:
  // The columns of row y that hold v, as a string of '#' and '.'.
  static std::string row(int y, uint32_t v, int width) {
    std::string s;
    for (int x = 0; x < width; ++x) s += pixel(x, y) == v ? '#' : '.';
    return s;
  }
};

TEST_F(Fills, AlphaAt32BitsBlendsEachChannelAndClearsTheFourthByte) {
  open(Depth::bits32);
  set(3, 3, 0xAAC86432);  // red 200, green 100, blue 50, junk in the fourth byte
  // Strength 30 gives a = 30 * 256 / 100 = 76; black adds nothing, so red is 200 * (256 - 76) /
  // 256 = 140, rounded down.
  EXPECT_EQ(dxfillalpha(3, 3, 1, 1, 0, 30), 0);
  EXPECT_EQ(pixel(3, 3), 0x008C4623u);  // 140, 70, 35 (a = 76)
}

TEST_F(Fills, HalfStrengthAt16BitsGivesTheSameAsAlphaFifty) {
  open(Depth::bits16);
  dxfillalpha(0, 0, 1, 1, 0xFFFF, 50);
  dxfillhalf(1, 0, 1, 1, 0xFFFF);
  // Over a zero pixel, half of 31 is 15 and half of green's 63 is 31, both rounded down.
  const uint32_t expected = (15u << 11) | (31u << 5) | 15u;
  EXPECT_EQ(pixel(0, 0), expected);
  EXPECT_EQ(pixel(1, 0), expected);
}

TEST_F(Fills, At555TheTopBitOfAChangedPixelBecomesZero) {
  open(Depth::bits15);
  set(0, 0, 0x8000 | (20u << 10));
  dxfillhalf(0, 0, 1, 1, 10u << 10);
  EXPECT_EQ(pixel(0, 0), 15u << 10);
}

TEST_F(Fills, At8BitsTheWeightIsOutOf32) {
  open(Depth::bits8);
  paint(0x6D);
  dxfillalpha(0, 0, 4, 1, 255, 100);  // k = 32: the colour alone
  dxfillalpha(0, 1, 4, 1, 255, 1);    // k = 0: nothing changes
  dxfillalpha(0, 2, 1, 1, 0, 30);     // k = 9: red 3 -> 3 * 23 / 32 = 2, green 3 -> 2, blue 1 -> 0
  EXPECT_EQ(pixel(3, 0), 255u);
  EXPECT_EQ(pixel(3, 1), 0x6Du);
  EXPECT_EQ(pixel(0, 2), (2u << 5) | (2u << 2) | 0u);
}

TEST_F(Fills, At24BitsOnePixelLeavesTheNextByte) {
  open(Depth::bits24);
  // Pixel 2 takes bytes 6 to 8, so byte 9 belongs to pixel 3 and must keep its 0x55. Halved toward
  // black, 0x55 is 85 / 2 = 42, or 0x2A.
  std::memset(dxbackbuffer->pixels, 0x55, size_t(dxbackbuffer->pitch) * dxbackbuffer->height);
  dxfillalpha(2, 0, 1, 1, 0xFFFFFF, 100);
  dxfillhalf(2, 1, 1, 1, 0);
  const uint8_t* row0 = dxbackbuffer->pixels;
  const uint8_t* row1 = row0 + dxbackbuffer->pitch;
  EXPECT_EQ(row0[6], 0xFF);
  EXPECT_EQ(row0[8], 0xFF);
  EXPECT_EQ(row0[9], 0x55);
  EXPECT_EQ(row1[8], 0x2A);
  EXPECT_EQ(row1[9], 0x55);
}

TEST(DitherMask, CellsOnGrowWithStrength) {
  struct Case {
    int strength, cells;
  };
  for (const Case c : {Case{0, 0}, Case{3, 0}, Case{4, 1}, Case{13, 2}, Case{50, 8}, Case{94, 15},
                       Case{100, 16}}) {
    uint32_t mask[4];
    dxdithermask(c.strength, mask);
    int on = 0;
    for (int i = 0; i < 16; ++i) {
      const bool cell = ((mask[i / 4] >> (8 * (i % 4))) & 0xFF) == 0xFF;
      on += cell;
      // The count alone would accept any eight cells, so at 50 the choice itself is tied to the
      // table.
      if (c.strength == 50) {
        EXPECT_EQ(cell, dxdithertable[i] >= 136) << "cell " << i;
      }
    }
    EXPECT_EQ(on, c.cells) << "strength " << c.strength;
  }
}

TEST_F(Fills, DitherAtFiftyPaintsEightOfSixteen) {
  open(Depth::bits8);
  // A 4 by 4 rectangle meets each mask cell once wherever the pattern is anchored; counting over
  // 16 by 16 also catches paint outside it.
  dxfilldither(4, 4, 4, 4, 0xE0, 50);
  int painted = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) painted += pixel(x, y) == 0xE0;
  EXPECT_EQ(painted, 8);
}

// The pattern is anchored at the rectangle's bottom edge: its last row uses mask row 2.
TEST_F(Fills, PatternRowsCountUpFromTheBottomEdge) {
  open(Depth::bits8);
  const uint32_t mask[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};  // row i: column i
  struct Case {
    int height;
    std::vector<int> rows;
  };
  // Row r takes mask row (r + 3 - height) modulo 4: height 5 starts at -2, which is row 2, and
  // height 10 at -7, which is row 1.
  for (const Case& c :
       {Case{5, {2, 3, 0, 1, 2}}, Case{10, {1, 2, 3, 0, 1, 2, 3, 0, 1, 2}}, Case{1, {2}}}) {
    paint(0);
    dxfillpattern(0, 0, 4, c.height, 1, mask);
    for (int r = 0; r < c.height; ++r) {
      std::string expected = "....";
      expected[c.rows[r]] = '#';
      EXPECT_EQ(row(r, 1, 4), expected) << "height " << c.height << ", row " << r;
    }
  }
}

TEST_F(Fills, PatternColumnsRepeatEveryFourFromTheLeftEdge) {
  const uint32_t mask[4] = {0x00FF00FF, 0x00FF00FF, 0x00FF00FF, 0x00FF00FF};  // columns 0 and 2
  for (Depth d : {Depth::bits8, Depth::bits16, Depth::bits24, Depth::bits32}) {
    open(d);
    // The odd left edge tells the two anchors apart: counted from the screen edge, the pattern
    // would paint 4, 6 and 8 instead of 3, 5 and 7.
    dxfillpattern(3, 0, 6, 1, 7, mask);
    EXPECT_EQ(row(0, 7, 10), "...#.#.#..") << testsupport::depthName(d);
    dxfillpattern(0, 1, 5, 1, 7, mask);
    EXPECT_EQ(row(1, 7, 6), "#.#.#.") << testsupport::depthName(d);
  }
}

TEST_F(Fills, DitherAtFullStrengthIsASolidFill) {
  open(Depth::bits16);
  dxfilldither(2, 3, 7, 5, 0x1234, 100);
  const auto dithered = snapshot();
  paint(0);
  dxfill(2, 3, 7, 5, 0x1234);
  EXPECT_EQ(snapshot(), dithered);
  dxfilldither(0, 0, 16, 16, 0x4321, 0);
  EXPECT_EQ(snapshot(), dithered);
}

TEST_F(Fills, ClippedFillsStartTheirPatternAtTheCut) {
  open(Depth::bits8);
  const uint32_t mask[4] = {0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF};  // column 0 only
  // Columns 0 to 5 and rows 10 to 15 remain. Counting restarts at the cut, so column 0 falls on x
  // = 0 and 4; counted from the unclipped edge at -2 it would fall on x = 2.
  dxfillpattern(-2, 10, 8, 20, 9, mask);  // cut at the left and bottom screen edges
  EXPECT_EQ(row(15, 9, 8), "#...#...");
  EXPECT_EQ(row(9, 9, 8), "........");
}

TEST_F(Fills, NothingVisibleChangesNothing) {
  open(Depth::bits32);
  paint(0x00102030);
  const auto before = snapshot();
  struct Case {
    int x, y, w, h;
  };
  // Four rectangles only touch a screen edge from outside, one has no width and one a negative
  // height; each counts as success with nothing to draw, hence 0.
  for (const Case c : {Case{16, 0, 4, 4}, Case{-4, 0, 4, 4}, Case{0, 16, 4, 4}, Case{0, -9, 4, 9},
                       Case{2, 2, 0, 5}, Case{2, 2, 5, -1}}) {
    EXPECT_EQ(dxfillalpha(c.x, c.y, c.w, c.h, 0xFFFFFF, 50), 0);
    EXPECT_EQ(dxfillhalf(c.x, c.y, c.w, c.h, 0xFFFFFF), 0);
    dxfilldither(c.x, c.y, c.w, c.h, 0xFFFFFF, 100);
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Fills, PartlyVisibleFillsStopAtTheClipRectangle) {
  open(Depth::bits32);
  dxfillalpha(-5, -5, 8, 8, 0xFFFFFF, 100);
  EXPECT_EQ(pixel(2, 2), 0xFFFFFFu);
  EXPECT_EQ(pixel(3, 2), 0u);
  EXPECT_EQ(pixel(2, 3), 0u);
  dxfillhalf(14, 14, 100, 100, 0xFEFEFE);
  EXPECT_EQ(pixel(15, 15), 0x7F7F7Fu);
}

TEST_F(Fills, WithoutABackBufferAVisibleFillReportsTheRefusedLock) {
  open(Depth::bits16);
  testsupport::closeDisplay();
  EXPECT_EQ(dxfillalpha(0, 0, 4, 4, 1, 50), -1);
  // Clipping comes before the lock: a fill wholly off the screen returns 0 even with no buffer to
  // lock.
  EXPECT_EQ(dxfillalpha(40, 0, 4, 4, 1, 50), 0);
  dxfilldither(0, 0, 4, 4, 1, 50);  // no crash, nothing drawn
}

}  // namespace
