// The keyed copy at each level (the word loops, SSE2, AVX2) against the per-pixel reference:
// every pixel size, every row length across the vector and unit sizes, pixels with a single
// non-zero byte in each place, nothing written outside the rectangle and nothing read outside
// the source.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dx/gfx/blitloops.h"
#include "dx/simd/keyed.h"
#include "dx/simd/simd.h"

namespace {

using namespace dx;
using KeyedCopy = bool (*)(uint8_t*, int, const uint8_t*, int, int, int, int);

struct Path {
  const char* name;
  simd::Level level;
  KeyedCopy copy;
};
// The word-wise loops that serve without vectors (DX_SIMD=off), through the blit's own entry.
bool wordLoops(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width, int height,
               int bpp) {
  simd::setLevel(simd::Level::plain);
  blit::copyKeyed(dst, dstPitch, src, srcPitch, width, height, bpp);
  simd::setLevel(simd::bestLevel());
  return bpp >= 1 && bpp <= 4;
}

void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }
const Path paths[] = {{"words", simd::Level::plain, wordLoops},
                      {"sse2", simd::Level::sse2, simd::copyKeyedSse2},
                      {"avx2", simd::Level::avx2, simd::copyKeyedAvx2}};

// A destination with guard bytes all round the rectangle and a pitch that is no multiple of a
// vector.
struct Screen {
  static constexpr int margin = 37;
  int pitch;
  std::vector<uint8_t> bytes;
  Screen(int width, int height, int bpp, std::mt19937& rng)
      : pitch(width * bpp + 2 * margin + 3), bytes(size_t(pitch) * (height + 2)) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() | 1);
  }
  uint8_t* rectangle() { return bytes.data() + pitch + margin; }
};

// Source pixels: transparent, one non-zero byte somewhere, or any value. The buffer holds the
// pixels and nothing more, so a read past either end shows under the address sanitizer.
std::vector<uint8_t> sourcePixels(int width, int height, int bpp, std::mt19937& rng) {
  std::vector<uint8_t> s(size_t(width) * height * bpp, 0);
  for (size_t p = 0; p < s.size() / bpp; ++p) {
    switch (rng() % 4) {
      case 0:
        break;
      case 1:
        s[p * bpp + rng() % bpp] = static_cast<uint8_t>(1 + rng() % 255);
        break;
      default:
        for (int b = 0; b < bpp; ++b) s[p * bpp + b] = static_cast<uint8_t>(rng());
    }
  }
  return s;
}

class KeyedCopyPaths : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (simd::bestLevel() < GetParam().level)
      GTEST_SKIP() << "the processor lacks " << GetParam().name;
  }
};

TEST_P(KeyedCopyPaths, MatchesTheReferenceAtEveryRowLength) {
  std::mt19937 rng(2024);
  for (int bpp = 1; bpp <= 4; ++bpp) {
    for (int width = 1; width <= 140; ++width) {
      for (int height : {1, 3}) {
        const std::vector<uint8_t> source = sourcePixels(width, height, bpp, rng);
        Screen fast(width, height, bpp, rng);
        Screen reference = fast;
        const std::string where = std::string(GetParam().name) + " bpp " + std::to_string(bpp) +
                                  " width " + std::to_string(width) + " height " +
                                  std::to_string(height);
        ASSERT_TRUE(GetParam().copy(fast.rectangle(), fast.pitch, source.data(), width * bpp, width,
                                    height, bpp))
            << where;
        blit::copyKeyedReference(reference.rectangle(), reference.pitch, source.data(), width * bpp,
                                 width, height, bpp);
        ASSERT_EQ(fast.bytes, reference.bytes) << where;
      }
    }
  }
}

// One non-zero byte at each place of each pixel along a row that spans several units: a pixel
// test that looks at the wrong bytes, or a shift across vectors that loses a byte, shows here.
TEST_P(KeyedCopyPaths, APixelWithOneNonZeroByteIsDrawnWholeAndAloneAnywhere) {
  constexpr int width = 75;
  for (int bpp = 1; bpp <= 4; ++bpp) {
    for (int pixel = 0; pixel < width; ++pixel) {
      for (int byte = 0; byte < bpp; ++byte) {
        std::vector<uint8_t> source(size_t(width) * bpp, 0);
        source[size_t(pixel) * bpp + byte] = 0x80;
        std::vector<uint8_t> screen(size_t(width) * bpp, 0x11);
        ASSERT_TRUE(
            GetParam().copy(screen.data(), width * bpp, source.data(), width * bpp, width, 1, bpp));
        std::vector<uint8_t> expected(size_t(width) * bpp, 0x11);
        for (int b = 0; b < bpp; ++b) expected[size_t(pixel) * bpp + b] = b == byte ? 0x80 : 0;
        ASSERT_EQ(screen, expected)
            << GetParam().name << " bpp " << bpp << " pixel " << pixel << " byte " << byte;
      }
    }
  }
}

// Rows of opaque pixels without a zero byte (the whole row is stored as it is), with one
// transparent pixel at each place, or with one pixel whose only non-zero byte is its last.
TEST_P(KeyedCopyPaths, AnOpaqueRowWithOneOddPixelAnywhere) {
  constexpr int width = 75;
  for (int bpp = 1; bpp <= 4; ++bpp) {
    for (int odd = -1; odd < width; ++odd) {
      for (const uint32_t oddPixel : {0u, 0x01u << 8 * (bpp - 1)}) {
        std::vector<uint8_t> source(size_t(width) * bpp, 0x7F);
        if (odd >= 0) std::memcpy(&source[size_t(odd) * bpp], &oddPixel, bpp);
        std::vector<uint8_t> screen(size_t(width) * bpp * 2,
                                    0x11);  // two rows: the copy is row by row
        std::vector<uint8_t> twoRows = source;
        twoRows.insert(twoRows.end(), source.begin(), source.end());
        ASSERT_TRUE(GetParam().copy(screen.data(), width * bpp, twoRows.data(), width * bpp, width,
                                    2, bpp));
        std::vector<uint8_t> expected = twoRows;
        if (odd >= 0 && oddPixel == 0) {
          for (int row = 0; row < 2; ++row)
            std::memset(&expected[size_t(row * width + odd) * bpp], 0x11, bpp);
        }
        ASSERT_EQ(screen, expected)
            << GetParam().name << " bpp " << bpp << " odd pixel " << odd << " value " << oddPixel;
      }
    }
  }
}

TEST_P(KeyedCopyPaths, DeclinesOtherPixelSizesAndEmptyRectanglesWriteNothing) {
  uint8_t screen[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t source[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(GetParam().copy(screen, 8, source, 8, 1, 1, 5));
  EXPECT_FALSE(GetParam().copy(screen, 8, source, 8, 1, 1, 0));
  EXPECT_TRUE(GetParam().copy(screen, 8, source, 8, 0, 1, 4));
  EXPECT_TRUE(GetParam().copy(screen, 8, source, 8, 2, -1, 4));
  const uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(0, std::memcmp(screen, untouched, 8));
}

INSTANTIATE_TEST_SUITE_P(EachLevel, KeyedCopyPaths, testing::ValuesIn(paths),
                         [](const testing::TestParamInfo<Path>& info) {
                           return std::string(info.param.name);
                         });

// The level in use decides; DX_SIMD=off (the plain level) leaves the copy to the word loops.
TEST(KeyedCopyLevel, ThePlainLevelTakesNoVectorPath) {
  simd::setLevel(simd::Level::plain);
  uint8_t screen[4] = {}, source[4] = {1, 2, 3, 4};
  EXPECT_FALSE(simd::copyKeyedVector(screen, 4, source, 4, 1, 1, 4));
  simd::setLevel(simd::bestLevel());
  EXPECT_EQ(simd::copyKeyedVector(screen, 4, source, 4, 1, 1, 4),
            simd::bestLevel() != simd::Level::plain);
}

}  // namespace
