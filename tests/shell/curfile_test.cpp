// Cursor files: their pixels and hot spot, and damaged files refused.
#include "dx/shell/curfile.h"

#include <gtest/gtest.h>

#include <vector>

namespace dx {
namespace {

// A .cur file image: 32 x 32, one bit, black pixels on the left column, a white pixel at
// (1, 0), an inverted pixel at (2, 0), the rest transparent; hot spot (8, 10).
std::vector<unsigned char> cursorFile(int hotx = 8, int hoty = 10) {
  std::vector<unsigned char> f;
  auto u16 = [&](unsigned v) {
    f.push_back(v & 0xFF);
    f.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const unsigned imageSize = 40 + 8 + 128 + 128;
  u16(0), u16(2), u16(1);
  f.push_back(32), f.push_back(32), f.push_back(2), f.push_back(0);
  u16(hotx), u16(hoty), u32(imageSize), u32(22);
  u32(40), u32(32), u32(64), u16(1), u16(1), u32(0), u32(256), u32(0), u32(0), u32(2), u32(0);
  u32(0x000000), u32(0xFFFFFF);  // colour 0 black, colour 1 white
  std::vector<unsigned char> xorBits(128, 0), andBits(128, 0xFF);
  for (int row = 0; row < 32; ++row) {
    const int stored = (31 - row) * 4;  // bottom-up
    andBits[stored] &= 0x7F;            // column 0 opaque, colour 0 = black
    if (row == 0) {
      andBits[stored] &= ~0x40;  // column 1 opaque
      xorBits[stored] |= 0x40;   // colour 1 = white
      xorBits[stored] |= 0x20;   // column 2: transparent + set = inverted
    }
  }
  f.insert(f.end(), xorBits.begin(), xorBits.end());
  f.insert(f.end(), andBits.begin(), andBits.end());
  return f;
}

TEST(CursorFile, PixelsAndHotSpot) {
  const std::vector<unsigned char> file = cursorFile();
  CursorImage image;
  ASSERT_TRUE(dxreadcursorfile(file.data(), static_cast<unsigned>(file.size()), image));
  EXPECT_EQ(image.hotx, 8);
  EXPECT_EQ(image.hoty, 10);
  EXPECT_EQ(image.data[0] & 0x80, 0x80);  // (0, 0) black
  EXPECT_EQ(image.mask[0] & 0x80, 0x80);
  EXPECT_EQ(image.data[0] & 0x40, 0);  // (1, 0) white
  EXPECT_EQ(image.mask[0] & 0x40, 0x40);
  EXPECT_EQ(image.data[0] & 0x20, 0x20);  // (2, 0) inverted
  EXPECT_EQ(image.mask[0] & 0x20, 0);
  EXPECT_EQ(image.mask[0] & 0x10, 0);  // (3, 0) transparent
  EXPECT_EQ(image.data[0] & 0x10, 0);
  EXPECT_EQ(image.mask[31 * 4] & 0x80, 0x80);  // the last row's left pixel (rows flipped)
  EXPECT_EQ(image.mask[31 * 4] & 0x40, 0);
}

TEST(CursorFile, DamagedFilesAreRefused) {
  const std::vector<unsigned char> good = cursorFile();
  CursorImage image;
  for (size_t cut : {size_t{0}, size_t{5}, size_t{21}, size_t{60}, good.size() - 1})
    EXPECT_FALSE(dxreadcursorfile(good.data(), static_cast<unsigned>(cut), image)) << cut;
  auto broken = [&](size_t at, unsigned char value) {
    std::vector<unsigned char> f = good;
    f[at] = value;
    return dxreadcursorfile(f.data(), static_cast<unsigned>(f.size()), image);
  };
  EXPECT_FALSE(broken(2, 1));        // an icon, not a cursor
  EXPECT_FALSE(broken(18, 0xF0));    // image offset beyond the file
  EXPECT_FALSE(broken(17, 0x7F));    // image length beyond the file
  EXPECT_FALSE(broken(22 + 4, 16));  // 16 pixels wide
  EXPECT_FALSE(broken(22 + 14, 4));  // 4 bits per pixel
  EXPECT_FALSE(broken(22, 0xFF));    // header size runs past the image
  EXPECT_FALSE(dxreadcursorfile(nullptr, 100, image));
  const std::vector<unsigned char> farHot = cursorFile(40, 3);
  EXPECT_FALSE(dxreadcursorfile(farHot.data(), static_cast<unsigned>(farHot.size()), image));
}

}  // namespace
}  // namespace dx
