// Colour values at every depth, the palette operations, the 8-bit caches and dither patterns.
#include <gtest/gtest.h>

#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

namespace dx {
namespace {
using testsupport::Depth;

class ColourTest : public testing::Test {
 protected:
  void TearDown() override { testsupport::closeDisplay(); }
  static void use(Depth d) { testsupport::openDisplay(d, 16, 16); }
  // Every entry far from the colours the tests ask for, so only the chosen ones compete.
  static void farPalette() {
    for (PaletteEntry& e : dxpalette) e = PaletteEntry{0, 0, 255, 0x41};
    dxpalettepristine = false;
    dxcolorcache.clear();
    dxpatterncache.clear();
  }
};

struct RgbCase {
  Depth depth;
  int r, g, b;
  uint32_t expected;
};

TEST_F(ColourTest, RgbAtEveryDepth) {
  const RgbCase cases[] = {
      {Depth::bits8, 0, 0, 0, 0},
      {Depth::bits16, 0, 0, 0, 0},
      {Depth::bits15, 0, 0, 0, 0},
      {Depth::bits24, 0, 0, 0, 0},
      {Depth::bits32, 0, 0, 0, 0},
      // near-black that every field drops is 1, never the transparent 0
      {Depth::bits16, 1, 1, 1, 1},
      {Depth::bits15, 7, 7, 7, 1},
      {Depth::bits16, 255, 255, 255, 0xFFFF},
      {Depth::bits15, 255, 255, 255, 0x7FFF},
      {Depth::bits16, 255, 0, 0, 0xF800},
      {Depth::bits16, 0, 255, 0, 0x07E0},
      {Depth::bits15, 0, 255, 0, 0x03E0},
      {Depth::bits16, 8, 4, 8, 0x0821},
      {Depth::bits32, 255, 0, 0, 0xFF0000},
      {Depth::bits24, 0x12, 0x34, 0x56, 0x123456},
      {Depth::bits32, 0, 0, 1, 1},
      // the 3-3-2 rule of the start palette
      {Depth::bits8, 31, 31, 31, 32},
      {Depth::bits8, 255, 255, 255, 255},
      {Depth::bits8, 255, 0, 0, 224},
      {Depth::bits8, 0, 0, 255, 3},
      {Depth::bits8, 0, 255, 0, 28},
      {Depth::bits8, 100, 100, 100, 0x6D},
  };
  for (const RgbCase& c : cases) {
    use(c.depth);
    EXPECT_EQ(dxrgb(c.r, c.g, c.b), c.expected)
        << testsupport::depthName(c.depth) << " (" << c.r << ", " << c.g << ", " << c.b << ")";
  }
}

TEST_F(ColourTest, ChangedPaletteFindsNearestEntryLowestIndexFirst) {
  use(Depth::bits8);
  farPalette();
  dxpalette[0] = PaletteEntry{10, 20, 30, 0};  // exact, but entry 0 never takes part
  dxpalette[9] = PaletteEntry{12, 22, 32, 0};
  dxpalette[5] = PaletteEntry{12, 22, 32, 0};
  dxpalette[200] = PaletteEntry{40, 40, 40, 0};
  EXPECT_EQ(dxrgb(10, 20, 30), 5u);
  EXPECT_EQ(dxrgb(45, 40, 40), 200u);
  EXPECT_EQ(dxrgb(0, 0, 0), 0u);  // black stays 0 without a search
  EXPECT_EQ(dxcolorcache.size(), 2u);
}

TEST_F(ColourTest, ColourCacheIsEmptiedWholeWhenFull) {
  use(Depth::bits8);
  farPalette();
  for (int i = 0; i < 16384; ++i) dxrgb(i & 255, i >> 8, 1);
  EXPECT_EQ(dxcolorcache.size(), 16384u);
  dxrgb(1, 2, 1);  // already known: nothing is emptied
  EXPECT_EQ(dxcolorcache.size(), 16384u);
  dxrgb(1, 2, 3);  // the 16385th distinct colour
  EXPECT_EQ(dxcolorcache.size(), 1u);
  EXPECT_TRUE(dxcolorcache.contains(1 + 2 * 256 + 3 * 65536));
}

TEST_F(ColourTest, SetPaletteChangesOneEntryAndEmptiesCaches) {
  use(Depth::bits8);
  dxpalettepristine = false;
  dxrgb(1, 2, 3);
  dxditherpattern(1, 2, 3);
  dxsetpalette(40, 1, 2, 3);
  EXPECT_EQ(dxpalette[40], (PaletteEntry{1, 2, 3, 0x41}));  // flags kept
  EXPECT_FALSE(dxpalettepristine);
  EXPECT_TRUE(dxpalettedirty);
  EXPECT_TRUE(dxcolorcache.empty());
  EXPECT_TRUE(dxpatterncache.empty());
  EXPECT_EQ(dxrgb(1, 2, 3), 40u);
}

TEST_F(ColourTest, SetPaletteLeavesDesktopEntriesOfAnEightBitWindowAlone) {
  use(Depth::bits8);
  dxstate.dxfullscreen = false;
  dxstate.dxdesktopbpp = 8;
  dxpalettepristine = false;
  dxrgb(9, 9, 9);
  for (int index : {0, 255}) {
    const PaletteEntry before = dxpalette[index];
    dxsetpalette(index, 1, 2, 3);
    EXPECT_EQ(dxpalette[index], before);
  }
  EXPECT_FALSE(dxpalettedirty);
  EXPECT_EQ(dxcolorcache.size(), 1u);
  dxsetpalette(254, 1, 2, 3);  // other entries do change
  EXPECT_EQ(dxpalette[254], (PaletteEntry{1, 2, 3, 0x41}));
}

TEST_F(ColourTest, SetPaletteDoesNothingAboveEightBits) {
  use(Depth::bits16);
  dxsetpalette(40, 1, 2, 3);
  EXPECT_EQ(dxpalette[40], dxstartpalette[40]);
  EXPECT_TRUE(dxpalettepristine);
  EXPECT_FALSE(dxpalettedirty);
}

TEST_F(ColourTest, ResetPaletteRestoresTheStartPalette) {
  use(Depth::bits8);
  for (int i = 0; i < 256; i += 3) dxsetpalette(i, 7, 7, 7);
  dxresetpalette(false);  // marks pristine without restoring
  EXPECT_TRUE(dxpalettepristine);
  EXPECT_EQ(dxpalette[3], (PaletteEntry{7, 7, 7, 0x41}));
  dxresetpalette(true);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(dxpalette[i], dxstartpalette[i]) << i;
  EXPECT_TRUE(dxpalettepristine);
  EXPECT_TRUE(dxpalettedirty);
  EXPECT_EQ(dxrgb(255, 0, 0), 224u);  // the 3-3-2 rule again
}

struct RefCase {
  Depth depth;
  uint32_t value;
  uint32_t ref;
};

TEST_F(ColourTest, ColourReferencesAndShownColours) {
  const RefCase cases[] = {
      {Depth::bits16, 0xFFFF, 0xFFFFFF},   {Depth::bits16, 0xF800, 0x0000FF},
      {Depth::bits16, 0x0821, 0x080408},   {Depth::bits16, 0x07E0, 0x00FF00},
      {Depth::bits15, 0x7FFF, 0xFFFFFF},   {Depth::bits15, 0x0421, 0x080808},
      {Depth::bits24, 0x123456, 0x563412}, {Depth::bits32, 0x00FF0001, 0x0100FF},
  };
  for (const RefCase& c : cases) {
    use(c.depth);
    EXPECT_EQ(dxcolorref(c.value), c.ref) << testsupport::depthName(c.depth) << " " << c.value;
    EXPECT_EQ(dxcolorrgb(c.value), c.ref);
  }
  use(Depth::bits8);
  EXPECT_EQ(dxcolorref(224), 0x010000E0u);
  EXPECT_EQ(dxcolorrgb(224), 0x0000FFu);
  dxsetpalette(17, 1, 2, 3);
  EXPECT_EQ(dxcolorrgb(17), 0x030201u);
}

TEST_F(ColourTest, ExactDepthsShowTheColourAsked) {
  for (Depth d : {Depth::bits24, Depth::bits32}) {
    use(d);
    for (uint32_t rgb : {0x000001u, 0x8090A0u, 0xFFFFFFu, 0x010000u}) {
      const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb >> 16;
      EXPECT_EQ(dxcolorrgb(dxrgb(r, g, b)), rgb);
    }
  }
}

TEST_F(ColourTest, DitherPatternMixesTwoEntriesInBayerOrder) {
  use(Depth::bits8);
  farPalette();
  dxpalette[10] = PaletteEntry{100, 100, 100, 0};
  dxpalette[20] = PaletteEntry{200, 200, 200, 0};
  // Half way between: the running sums alternate the two entries, equally far; the higher
  // index goes to the eight cells of the lower Bayer values.
  const DITHERPATTERN8* p = dxditherpattern(150, 150, 150);
  const uint8_t expected[16] = {20, 10, 20, 10, 10, 20, 10, 20, 20, 10, 20, 10, 10, 20, 10, 20};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p->index[i], expected[i]) << i;
  EXPECT_EQ(dxditherpattern(150, 150, 150), p);  // cached
}

TEST_F(ColourTest, DitherPatternFavoursTheNearerEntry) {
  use(Depth::bits8);
  farPalette();
  dxpalette[10] = PaletteEntry{100, 100, 100, 0};
  dxpalette[20] = PaletteEntry{200, 200, 200, 0};
  // A quarter of the way: 12 cells of entry 10 and 4 of entry 20, the 4 far ones first in
  // sort order, so at the Bayer cells 0 to 3.
  const DITHERPATTERN8* p = dxditherpattern(125, 125, 125);
  int far = 0;
  for (int i = 0; i < 16; ++i) {
    if (p->index[i] == 20) {
      ++far;
      EXPECT_LT(dxditherorder[i], 4) << i;
    } else {
      EXPECT_EQ(p->index[i], 10);
    }
  }
  EXPECT_EQ(far, 4);
  // An exact entry fills the whole pattern.
  const DITHERPATTERN8* exact = dxditherpattern(200, 200, 200);
  for (uint8_t i : exact->index) EXPECT_EQ(i, 20);
}

TEST_F(ColourTest, PatternCacheIsEmptiedWholeWhenFull) {
  use(Depth::bits8);
  farPalette();
  for (int i = 0; i < 16384; ++i) dxditherpattern(i & 255, i >> 8, 0);
  EXPECT_EQ(dxpatterncache.size(), 16384u);
  dxditherpattern(3, 3, 3);
  EXPECT_EQ(dxpatterncache.size(), 1u);
}

TEST(DitherTables, ThresholdsFollowTheBayerMatrix) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dxdithertable[i], 16 * dxditherorder[i] + 8);
  EXPECT_EQ(dxdithertable[0], 8);
  EXPECT_EQ(dxdithertable[12], 248);
}

}  // namespace
}  // namespace dx
