// Pixel formats at every depth, the start palette, and rows converted to XRGB8888.
#include "dx/shell/pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace dx {
namespace {

// Checks the path from a colour depth to pixels on the screen: dxchannelmasks picks the masks,
// dxmakeformat derives the format from them, and dxconvertrow uses that format to turn a row into
// XRGB8888. At 8 bits the colours come from the start palette instead, through the table that
// dxpalettetoxrgb fills.
TEST(PixelFormat, MasksAtEveryDepth) {
  struct Case {
    int bpp, desktop;
    uint32_t r, g, b, low, half, top;
    int rshift, rloss, gshift, gloss, bloss;
  };
  // clang-format off
  const Case cases[] = {
      {8, 32, 0xE0E0E0E0, 0x1C1C1C1C, 0x03030303, 0x25252525, 0xDADADADA, 0x92929292, 5, 5, 2, 5, 6},
      {16, 16, 0xF800F800, 0x07E007E0, 0x001F001F, 0x08210821, 0xF7DEF7DE, 0x84108410, 11, 3, 5, 2, 3},
      {16, 15, 0x7C007C00, 0x03E003E0, 0x001F001F, 0x04210421, 0x7BDE7BDE, 0x42104210, 10, 3, 5, 3, 3},
      {24, 24, 0xFF0000, 0xFF00, 0xFF, 0x10101, 0xFEFEFE, 0x808080, 16, 0, 8, 0, 0},
      {32, 32, 0xFF0000, 0xFF00, 0xFF, 0x10101, 0xFEFEFE, 0x808080, 16, 0, 8, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    uint32_t r, g, b;
    // The desktop depth matters at 16 bits: 16 gives green six bits, 15 gives it five.
    dxchannelmasks(c.bpp, c.desktop, r, g, b);
    const PixelFormat f = dxmakeformat(c.bpp, r, g, b);
    SCOPED_TRACE(testing::Message() << c.bpp << " bits, desktop " << c.desktop);
    EXPECT_EQ(f.rmask, c.r);
    EXPECT_EQ(f.gmask, c.g);
    EXPECT_EQ(f.bmask, c.b);
    EXPECT_EQ(f.allmask, c.r | c.g | c.b);
    EXPECT_EQ(f.lowmask, c.low);
    EXPECT_EQ(f.halfmask, c.half);
    EXPECT_EQ(f.topmask, c.top);
    EXPECT_EQ(f.rshift, c.rshift);
    EXPECT_EQ(f.rloss, c.rloss);
    EXPECT_EQ(f.gshift, c.gshift);
    EXPECT_EQ(f.gloss, c.gloss);
    EXPECT_EQ(f.bshift, 0);
    EXPECT_EQ(f.bloss, c.bloss);
    EXPECT_EQ(f.bytesperpixel, c.bpp / 8);
  }
}

TEST(PixelFormat, StartPaletteLevelsAndFlags) {
  PaletteEntry full[256], windowed[256];
  dxbuildstartpalette(full, false);
  dxbuildstartpalette(windowed, true);
  const int levels3[8] = {0, 36, 72, 109, 145, 182, 218, 255};
  const int levels2[4] = {0, 85, 170, 255};
  for (int i = 0; i < 256; ++i) {
    // The index is split as three bits red, three green, two blue: 0x92 gives levels 4, 4 and 2,
    // so 145, 145 and 170.
    EXPECT_EQ(full[i].red, levels3[i >> 5]) << i;
    EXPECT_EQ(full[i].green, levels3[(i >> 2) & 7]) << i;
    EXPECT_EQ(full[i].blue, levels2[i & 3]) << i;
    EXPECT_EQ(full[i].flags, 0x41) << i;
    EXPECT_EQ(windowed[i].flags, (i == 0 || i == 255) ? 0x40 : 0x41) << i;
  }
}

TEST(PixelFormat, RowsConvertToXrgbAtEveryDepth) {
  PaletteEntry palette[256];
  dxbuildstartpalette(palette, false);
  uint32_t xrgb[256];
  dxpalettetoxrgb(palette, xrgb);
  uint32_t r, g, b, out[2];

  const uint8_t eight[] = {0xE0, 0x03};
  // The masks may be 0 here because an 8-bit pixel is looked up in xrgb.
  dxconvertrow(eight, out, 2, dxmakeformat(8, 0, 0, 0), xrgb);
  EXPECT_EQ(out[0], 0xFF0000u);
  EXPECT_EQ(out[1], 0x0000FFu);

  dxchannelmasks(16, 16, r, g, b);
  const uint8_t rgb565[] = {0x00, 0xF8, 0x10, 0x84};  // pure red; 0x8410 = half of each channel
  dxconvertrow(rgb565, out, 2, dxmakeformat(16, r, g, b), xrgb);
  EXPECT_EQ(out[0], 0xFF0000u);
  // 16 of 31 widens to 0x84 and 32 of 63 to 0x82, which is why green differs from red and blue.
  EXPECT_EQ(out[1], 0x848284u);

  dxchannelmasks(16, 15, r, g, b);
  const uint8_t rgb555[] = {0xE0, 0x03, 0x1F, 0x00};  // green, blue
  dxconvertrow(rgb555, out, 2, dxmakeformat(16, r, g, b), xrgb);
  EXPECT_EQ(out[0], 0x00FF00u);
  EXPECT_EQ(out[1], 0x0000FFu);

  dxchannelmasks(24, 24, r, g, b);
  // Bytes lie blue first, and the second pixel starts at the fourth byte, with no padding between
  // them.
  const uint8_t bgr[] = {0x11, 0x22, 0x33, 0xFF, 0x00, 0x80};
  dxconvertrow(bgr, out, 2, dxmakeformat(24, r, g, b), xrgb);
  EXPECT_EQ(out[0], 0x332211u);
  EXPECT_EQ(out[1], 0x8000FFu);

  const uint8_t xrgbBytes[] = {0x11, 0x22, 0x33, 0xEE, 0x01, 0x02, 0x03, 0x00};
  // The 24-bit masks serve here too; only the bytes per pixel change.
  dxconvertrow(xrgbBytes, out, 2, dxmakeformat(32, r, g, b), xrgb);
  EXPECT_EQ(out[0], 0x332211u);  // the X byte never shows
  EXPECT_EQ(out[1], 0x030201u);
}

}  // namespace
}  // namespace dx
