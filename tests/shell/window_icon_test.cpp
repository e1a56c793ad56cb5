// The window icon's pixels, from either order of rows; damaged or other forms refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dx/shell/icon.h"

using namespace dx;

namespace {

// A 2 x 2 packed DIB, 32 bits, BI_RGB; height > 0 stores the bottom row first.
std::vector<uint8_t> iconDib(int32_t height, const std::vector<uint32_t>& storedPixels) {
  // The zero fill matters: the four bytes at 16 stay 0, which is BI_RGB, and the pixels follow the
  // 40-byte header directly.
  std::vector<uint8_t> bytes(40 + storedPixels.size() * 4, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
  put32(0, 40);
  put32(4, 2);
  // The cast keeps the sign bit: -2 is stored as 0xFFFFFFFE, which the reader must take as signed.
  put32(8, static_cast<uint32_t>(height));
  bytes[12] = 1;
  bytes[14] = 32;
  std::memcpy(&bytes[40], storedPixels.data(), storedPixels.size() * 4);
  return bytes;
}

TEST(WindowIcon, BottomUpAndTopDownRowsComeOutTopFirst) {
  const std::vector<uint32_t> stored = {0xFF000001, 0xFF000002, 0x80000003, 0x00000004};
  IconPixels up, down;
  // The temporary vector lives until the call returns; 40 + 16 is the header plus four 4-byte
  // pixels.
  ASSERT_TRUE(dxreadiconpixels(iconDib(2, stored).data(), 40 + 16, up));
  ASSERT_TRUE(dxreadiconpixels(iconDib(-2, stored).data(), 40 + 16, down));
  // The second stored row is the top one here, so the pairs change places while alpha 0x80 and
  // 0x00 stay as stored.
  EXPECT_EQ(up.argb, (std::vector<uint32_t>{0x80000003, 0x00000004, 0xFF000001, 0xFF000002}));
  EXPECT_EQ(down.argb, stored);
}

TEST(WindowIcon, DamagedOrOtherFormsAreRefused) {
  const std::vector<uint32_t> stored = {1, 2, 3, 4};
  std::vector<uint8_t> good = iconDib(2, stored);
  IconPixels icon;
  EXPECT_FALSE(dxreadiconpixels(good.data(), good.size() - 1, icon));  // cut off
  EXPECT_FALSE(dxreadiconpixels(good.data(), 39, icon));
  EXPECT_FALSE(dxreadiconpixels(nullptr, 0, icon));
  std::vector<uint8_t> rle = good;
  // Byte 16 starts the compression field; 1 is BI_RLE8.
  rle[16] = 1;
  EXPECT_FALSE(dxreadiconpixels(rle.data(), rle.size(), icon));
  std::vector<uint8_t> eight = good;
  eight[14] = 8;
  EXPECT_FALSE(dxreadiconpixels(eight.data(), eight.size(), icon));
  std::vector<uint8_t> huge = good;
  const uint32_t side = 100000;
  // At 100000 x 2 the pixels would need 800000 bytes, but only 16 follow the header.
  std::memcpy(&huge[4], &side, 4);
  EXPECT_FALSE(dxreadiconpixels(huge.data(), huge.size(), icon));
}

}  // namespace
