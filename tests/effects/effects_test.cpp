// The picture effects on a headless back buffer: translucent, screen-door and silhouette
// copies of a dxBitmap with its transparent pixels and clipping, and the solid triangle.
#include "dx/effects/effects.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "backbuffer_fixture.h"
#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

namespace {

using namespace dx;
using testsupport::Depth;

class Effects : public BackBufferTest {
 protected:
  // A bitmap of w x h, every pixel v.
  static dxBitmap* bitmap(int w, int h, uint32_t v) {
    // Pixels are written raw, so v must already be in the format of the depth that the test
    // opened; each test therefore calls open first.
    dxBitmap* b = dxcreate(w, h);
    Picture* p = dxsurfacepicture(b);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) dxwritepixel(*p, x, y, v);
    return b;
  }
  // Draws columns from up to, but not including, to as text, with # where the pixel equals v, so a
  // failed comparison shows the pattern itself.
  static std::string row(int y, uint32_t v, int from, int to) {
    std::string s;
    for (int x = from; x < to; ++x) s += pixel(x, y) == v ? '#' : '.';
    return s;
  }
};

TEST_F(Effects, AlphaAt32BitsTakesTheFloorOfTheDifference) {
  open(Depth::bits32);
  set(0, 0, 0xFF640000);                   // red 100, fourth byte set
  dxBitmap* b = bitmap(1, 1, 0x00330000);  // red 51
  // Strength 50 weighs 128 out of 256. The difference 51 - 100 = -49 gives -24.5, whose floor is
  // -25, hence 75; rounding toward zero would give 76. The expected value also has its fourth byte
  // clear, although the target's was set.
  dxputalpha(b, 0, 0, 50);
  EXPECT_EQ(pixel(0, 0), 75u << 16);  // 100 + floor(-49 * 128 / 256)
}

TEST_F(Effects, AlphaAt16BitsWeighsOutOf32) {
  open(Depth::bits16);
  set(0, 0, 10u << 11);
  dxBitmap* b = bitmap(1, 1, 21u << 11);
  // Strength 50 weighs 16 out of 32 here: 10 + floor(11 * 16 / 32) = 10 + 5 = 15.
  dxputalpha(b, 0, 0, 50);
  EXPECT_EQ(pixel(0, 0), 15u << 11);
}

TEST_F(Effects, AlphaAtTheEndsCopiesOrLeavesAndTransparentPixelsStay) {
  for (Depth d : testsupport::allDepths) {
    open(d);
    paint(0x25);
    // Placed at (2, 2), the bitmap covers columns 2 to 5 and rows 2 to 3. Its transparent pixel
    // (1, 0) falls on (3, 2), which must keep the background, and (5, 3) is its far corner.
    dxBitmap* b = bitmap(4, 2, 0x6A);
    dxwritepixel(*dxsurfacepicture(b), 1, 0, 0);  // transparent
    dxputalpha(b, 2, 2, 100);
    EXPECT_EQ(pixel(2, 2), 0x6Au) << testsupport::depthName(d);
    EXPECT_EQ(pixel(3, 2), 0x25u) << testsupport::depthName(d);
    EXPECT_EQ(pixel(5, 3), 0x6Au) << testsupport::depthName(d);
    const auto before = snapshot();
    dxputalpha(b, 0, 0, 0);
    EXPECT_EQ(snapshot(), before) << testsupport::depthName(d);
  }
}

TEST_F(Effects, DitherAtFiftyLetsThroughTheHighThresholds) {
  open(Depth::bits8);
  dxBitmap* b = bitmap(4, 4, 0x1C);
  dxputdither(b, 4, 4, 50);
  for (int r = 0; r < 4; ++r) {
    // The 4-row rectangle's row r uses pattern row (r + 3 - 4) mod 4.
    const int m = (r + 3) % 4;
    // The pattern is worked out from the table the effect uses: rows 0 to 3 take table rows 3, 0,
    // 1 and 2, and a pixel is copied where the threshold is 136 or more.
    std::string expected;
    for (int c = 0; c < 4; ++c) expected += dxdithertable[m * 4 + c] >= 136 ? '#' : '.';
    EXPECT_EQ(row(4 + r, 0x1C, 4, 8), expected) << "row " << r;
  }
}

TEST_F(Effects, PatternOfATenRowBitmapStartsWithRowOne) {
  open(Depth::bits16);
  const uint32_t pattern[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};  // row i: column i
  dxBitmap* b = bitmap(4, 10, 0x0F0F);
  dxputpattern(b, 0, 0, pattern);
  // The pattern row is (r + 3 - height) mod 4. With ten rows, row 0 gives -7 mod 4 = 1 and row 9
  // gives 2. The lowest byte of a pattern word is column 0.
  EXPECT_EQ(row(0, 0x0F0F, 0, 4), ".#..");
  EXPECT_EQ(row(9, 0x0F0F, 0, 4), "..#.");
}

TEST_F(Effects, DitherAtFullStrengthIsAKeyedCopyAndAtZeroNothing) {
  for (Depth d : testsupport::allDepths) {
    open(d);
    paint(0x31);
    dxBitmap* b = bitmap(7, 5, 0x4C);
    dxwritepixel(*dxsurfacepicture(b), 3, 2, 0);
    dxputdither(b, 3, 6, 0);
    dxputdither(b, 3, 6, 100);
    const auto dithered = snapshot();
    paint(0x31);
    // The plain copy over the same fresh background is the reference. The transparent pixel (3, 2)
    // lands on (6, 8) and must show the background both times.
    dxput(b, 3, 6);
    EXPECT_EQ(snapshot(), dithered) << testsupport::depthName(d);
  }
}

TEST_F(Effects, At32BitsTheScreenDoorKeepsTheSourcesFourthByte) {
  open(Depth::bits32);
  dxBitmap* b = bitmap(1, 1, 0xAB123456);
  dxputdither(b, 0, 0, 100);
  // The silhouette drops the fourth byte of its colour, while the dithered copy above carries over
  // the whole source pixel.
  dxputsilhouette(b, 1, 0, 0xCDFFFFFF);
  EXPECT_EQ(pixel(0, 0), 0xAB123456u);
  EXPECT_EQ(pixel(1, 0), 0x00FFFFFFu);
}

TEST_F(Effects, SilhouetteColoursOnlyTheNonTransparentPixels) {
  for (Depth d : testsupport::allDepths) {
    open(d);
    paint(0x11);
    dxBitmap* b = bitmap(3, 1, 0x2F);
    // At 5-5-5 and 32 bits a pixel with only the unused bits set is transparent too.
    const uint32_t unusedBits = d == Depth::bits15 ? 0x8000 : d == Depth::bits32 ? 0xFF000000 : 0;
    dxwritepixel(*dxsurfacepicture(b), 1, 0, unusedBits);
    dxputsilhouette(b, 0, 0, 0x3C);
    // The second column is the transparent pixel; the fourth lies beyond the bitmap, which is
    // three pixels wide.
    EXPECT_EQ(row(0, 0x3C, 0, 4), "#.#.") << testsupport::depthName(d);
    EXPECT_EQ(pixel(1, 0), 0x11u) << testsupport::depthName(d);
  }
}

// A 32 x 32 bitmap at (-8, 470) on 640 x 480 shows its columns 8..31 and rows 0..9.
TEST_F(Effects, CopiesAreClippedSourceAndDestinationTogether) {
  open(Depth::bits16, 640, 480);
  // Each pixel's value tells its source place, 1 + x + 32 * y. The 1 keeps pixel (0, 0) from being
  // 0, which would be transparent, and the largest value, 1024, still fits 16 bits.
  dxBitmap* b = dxcreate(32, 32);
  Picture* p = dxsurfacepicture(b);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) dxwritepixel(*p, x, y, 1 + x + 32 * y);
  dxputsilhouette(b, -8, 470, 0xFFFF);
  dxputdither(b, -8, 470, 100);
  EXPECT_EQ(pixel(0, 470), 1u + 8);
  // Screen (23, 479) is source column 23 + 8 = 31 and row 479 - 470 = 9, so the value is 320.
  EXPECT_EQ(pixel(23, 479), 1u + 31 + 32 * 9);
  EXPECT_EQ(pixel(24, 470), 0u);
  EXPECT_EQ(pixel(0, 469), 0u);
}

TEST_F(Effects, BitmapsThatAreNotLiveDrawNothing) {
  open(Depth::bits32);
  dxBitmap* b = bitmap(2, 2, 0xFFFFFF);
  dxfree(b);
  dxBitmap stranger;
  const auto before = snapshot();
  // Three kinds that are not live: a freed bitmap, one that dxcreate never made, and null. The
  // effects must turn each away without drawing.
  for (dxBitmap* bad : {b, &stranger, static_cast<dxBitmap*>(nullptr)}) {
    dxputalpha(bad, 0, 0, 100);
    dxputdither(bad, 0, 0, 100);
    dxputsilhouette(bad, 0, 0, 0xFFFFFF);
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Effects, FarAwayPositionsDoNotOverflow) {
  open(Depth::bits8);
  dxBitmap* b = bitmap(8, 8, 3);
  const auto before = snapshot();
  // The right edge, INT_MAX - 2 + 8, does not fit an int, and neither does the distance from
  // INT_MIN to 0, so clipping must not work these out in plain int.
  dxputalpha(b, INT_MAX - 2, INT_MAX - 2, 100);
  dxputsilhouette(b, INT_MIN, INT_MIN, 3);
  EXPECT_EQ(snapshot(), before);
}

// ---- triangle -------------------------------------------------------------------------------

struct Span {
  // Covers columns left up to, but not including, right on row y.
  int y, left, right;
  friend bool operator==(const Span&, const Span&) = default;
};
std::vector<Span> spans(int x0, int y0, int x1, int y1, int x2, int y2, Rect clip) {
  std::vector<Span> out;
  dxtrianglespans(
      x0, y0, x1, y1, x2, y2, clip,
      [](void* c, int y, int l, int r) {
        // The lambda captures nothing, so the vector reaches it through the context pointer c;
        // spans are kept in the order they arrive.
        static_cast<std::vector<Span>*>(c)->push_back({y, l, r});
      },
      &out);
  return out;
}
const Rect wide{-100000, -100000, 100000, 100000};

TEST(Triangle, FlatTopRowsNarrowDownToTheBottomVertex) {
  const auto s = spans(0, 0, 10, 0, 0, 10, wide);
  ASSERT_EQ(s.size(), 10u);
  // Each row loses one pixel on the right: row 0 runs to 10 and row 9 to 1. Row 10, with the
  // bottom vertex, gives no span.
  for (int y = 0; y < 10; ++y) EXPECT_EQ(s[y], (Span{y, 0, 10 - y}));
}

TEST(Triangle, AMiddleVertexSplitsItIntoTwoTrapezoids) {
  const auto s = spans(0, 0, 20, 10, 0, 20, wide);  // long edge straight down x = 0
  std::vector<Span> expected;
  for (int y = 1; y < 10; ++y) expected.push_back({y, 0, 2 * y});  // row 0 is empty
  // Both halves agree at the middle vertex: 2 * 10 and 40 - 2 * 10 are both 20. Row 19 is the
  // last, with two pixels.
  for (int y = 10; y < 20; ++y) expected.push_back({y, 0, 40 - 2 * y});
  EXPECT_EQ(s, expected);
}

TEST(Triangle, DegenerateOnesDrawNothing) {
  EXPECT_TRUE(spans(0, 5, 10, 5, 20, 5, wide).empty());      // one row
  EXPECT_TRUE(spans(3, 0, 3, 4, 3, 9, wide).empty());        // one column
  EXPECT_TRUE(spans(0, 0, 600000, 0, 0, 10, wide).empty());  // beyond the fixed-point range
}

// Clipping never changes the rows it keeps: the clipped spans are the unclipped ones cut.
TEST(Triangle, ClippedSpansAreTheUnclippedOnesCut) {
  // The fixed seed repeats the same triangles on each run, so a trial number is enough to find a
  // failing one again. Coordinates from -60 to 100 reach past the clip on all four sides.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-60, 100);
  const Rect clip{0, 0, 40, 30};
  for (int trial = 0; trial < 500; ++trial) {
    int v[6];
    for (int& c : v) c = coordinate(random);
    std::vector<Span> cut;
    for (Span s : spans(v[0], v[1], v[2], v[3], v[4], v[5], wide)) {
      if (s.y < clip.top || s.y >= clip.bottom) continue;
      s.left = std::max(s.left, clip.left);
      s.right = std::min(s.right, clip.right);
      // Spans that the cut leaves empty are dropped, because dxtrianglespans reports no empty rows
      // either.
      if (s.left < s.right) cut.push_back(s);
    }
    EXPECT_EQ(spans(v[0], v[1], v[2], v[3], v[4], v[5], clip), cut) << "trial " << trial;
  }
}

TEST_F(Effects, TriangleFillsItsSpansWithTheColourAtEveryDepth) {
  for (Depth d : testsupport::allDepths) {
    open(d);
    paint(0x10);
    // The slanted edge meets row y at column 22 - y: 20 on row 2, cut to the 16-pixel width, then
    // 10 on row 12 and 7 on row 15. The left side and the bottom vertex lie off the buffer.
    dxtriangle(-4, 2, 20, 2, -4, 26, 0xFFFFFFFF);
    // The colour has all bits set, and what is stored keeps only the bits the depth uses: 15 of
    // them at 5-5-5 and 24 at 32 bits.
    const uint32_t white = d == Depth::bits8    ? 0xFF
                           : d == Depth::bits15 ? 0x7FFF
                           : d == Depth::bits16 ? 0xFFFF
                                                : 0xFFFFFF;
    EXPECT_EQ(row(1, white, 0, 16), "................") << testsupport::depthName(d);
    EXPECT_EQ(row(2, white, 0, 16), "################") << testsupport::depthName(d);
    EXPECT_EQ(row(12, white, 0, 16), "##########......")
        << testsupport::depthName(d);  // up to 20 - 10
    EXPECT_EQ(row(15, white, 0, 16), "#######.........") << testsupport::depthName(d);
  }
}

}  // namespace
