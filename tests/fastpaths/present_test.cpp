// The 8-bit present conversion: every row length against the per-pixel palette lookup at each
// level, nothing written past the row, every index, and a palette changed between two
// presents (as in a fade) taken at once.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dx/shell/pixels.h"
#include "dx/simd/palette.h"
#include "dx/simd/simd.h"

namespace {

using namespace dx;

// Converts rows of 8-bit indices at a forced SIMD level and compares each output word with a plain
// palette lookup. The level is global state: the fixture sets it before each test and restores the
// best one afterwards, while tests outside the fixture must handle it themselves. Those call the
// vector functions directly, because only their return value tells whether a path took the row;
// the converted pixels are meant to be the same either way.
class PaletteRows : public testing::TestWithParam<simd::Level> {
 protected:
  void SetUp() override {
    // Must come before setLevel: the skip returns from SetUp, so an unsupported level is never
    // selected.
    if (simd::bestLevel() < GetParam()) GTEST_SKIP() << "the processor lacks this level";
    simd::setLevel(GetParam());
  }
  void TearDown() override { simd::setLevel(simd::bestLevel()); }
  const PixelFormat eightBits = dxmakeformat(8, 0, 0, 0);
};

std::vector<uint32_t> randomPalette(std::mt19937& rng) {
  std::vector<uint32_t> p(256);
  for (uint32_t& c : p) c = rng() & 0xFFFFFFu;
  return p;
}

TEST_P(PaletteRows, EveryRowLengthIsThePerPixelLookupAndEndsAtTheRow) {
  std::mt19937 rng(31);
  const std::vector<uint32_t> palette = randomPalette(rng);
  // Palette entries from randomPalette have a zero top byte, so none can equal this value, and a
  // pixel left unwritten can't pass for a converted one.
  constexpr uint32_t guard = 0xDEADBEEFu;
  for (int width = 0; width <= 70; ++width) {
    std::vector<uint8_t> row(width);
    for (uint8_t& i : row) i = static_cast<uint8_t>(rng());
    std::vector<uint32_t> out(width + 4, guard);
    dxconvertrow(row.data(), out.data(), width, eightBits, palette.data());
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(out[x], palette[row[x]]) << "width " << width << " pixel " << x;
    for (int x = width; x < width + 4; ++x)
      ASSERT_EQ(out[x], guard) << "width " << width << ": written past the row";
  }
}

TEST_P(PaletteRows, EveryIndexTakesItsOwnEntry) {
  std::vector<uint8_t> row(256);
  std::vector<uint32_t> palette(256), out(256);
  for (int i = 0; i < 256; ++i) {
    row[i] = static_cast<uint8_t>(255 - i);
    // Multiplying gives each index a different word and the XOR keeps them distinct. Index 255
    // carries into the top byte (0x010100FD before the XOR), so all 32 bits must come through.
    palette[i] = 0x010203u * static_cast<uint32_t>(i) ^ 0x00A05000u;
  }
  dxconvertrow(row.data(), out.data(), 256, eightBits, palette.data());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], palette[255 - i]) << "index " << 255 - i;
}

TEST_P(PaletteRows, APaletteChangedBetweenPresentsIsUsedAtOnce) {
  std::mt19937 rng(8);
  std::vector<uint32_t> palette = randomPalette(rng);
  std::vector<uint8_t> row(640);
  for (uint8_t& i : row) i = static_cast<uint8_t>(rng());
  std::vector<uint32_t> out(640);
  dxconvertrow(row.data(), out.data(), 640, eightBits, palette.data());
  for (int step = 1; step <= 3; ++step) {  // a fade: every entry darker each frame
    // Changed in place, so the pointer passed on stays the same and a table remembered by address
    // would give stale colours. The mask drops the bit that each channel shifts into the one
    // below.
    for (uint32_t& c : palette) c = (c >> 1) & 0x7F7F7Fu;
    dxconvertrow(row.data(), out.data(), 640, eightBits, palette.data());
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(out[x], palette[row[x]]) << "step " << step << " pixel " << x;
  }
}

// The 3-3-2 start palette, a fade of it, and palettes one bit away from being made of three
// fields: the conversion is the lookup for each, at every row length around the vector size.
std::vector<uint32_t> startPalette() {
  PaletteEntry entries[256];
  dxbuildstartpalette(entries, false);
  std::vector<uint32_t> p(256);
  dxpalettetoxrgb(entries, p.data());
  return p;
}
std::vector<uint32_t> fadedHalfway(std::vector<uint32_t> p) {
  for (uint32_t& c : p) {
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // Each new channel depends on its own old value alone, so a palette made of three fields stays
    // one. White becomes 153, 255, 85.
    c = (r * 3 / 5) << 16 | ((g + 255) / 2) << 8 | b / 3;  // each channel by its own rule
  }
  return p;
}
struct NamedPalette {
  std::string name;
  std::vector<uint32_t> entries;
};
std::vector<NamedPalette> fieldLikePalettes() {
  std::vector<NamedPalette> list{{"start", startPalette()},
                                 {"faded", fadedHalfway(startPalette())}};
  const struct {
    const char* name;
    int index;
    uint32_t flip;
  } nearMisses[] = {{"blue of 201", 201, 0x000001},
                    {"green of 6", 6, 0x000100},
                    {"red of 255", 255, 0x800000},
                    {"top byte of 37", 37, 0x01000000},
                    {"red of 0", 0, 0x010000}};
  for (const auto& m : nearMisses) {
    // Starts from a fresh palette each time, so each near miss differs from the start palette by
    // exactly one bit.
    std::vector<uint32_t> p = startPalette();
    p[m.index] ^= m.flip;
    list.push_back({std::string("start but ") + m.name, p});
  }
  return list;
}

TEST_P(PaletteRows, PalettesMadeOfThreeFieldsAndNearMissesAreThePerPixelLookup) {
  std::mt19937 rng(77);
  for (const NamedPalette& palette : fieldLikePalettes()) {
    for (int width : {0, 1, 31, 32, 33, 63, 64, 65, 100, 640}) {
      std::vector<uint8_t> row(width);
      for (uint8_t& i : row) i = static_cast<uint8_t>(rng());
      // Planted because random indices could miss the altered entry; rows shorter than 32 stay
      // purely random.
      if (width >= 32)
        row[5] = 201, row[6] = 6, row[7] = 255, row[8] = 37, row[9] = 0;  // the changed entries
      std::vector<uint32_t> out(width + 4, 0xDEADBEEFu);
      dxconvertrow(row.data(), out.data(), width, eightBits, palette.entries.data());
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(out[x], palette.entries[row[x]])
            << palette.name << " width " << width << " pixel " << x;
      for (int x = width; x < width + 4; ++x)
        ASSERT_EQ(out[x], 0xDEADBEEFu) << palette.name << " width " << width;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachLevel, PaletteRows,
                         testing::Values(simd::Level::plain, simd::Level::sse2, simd::Level::avx2),
                         [](const testing::TestParamInfo<simd::Level>& info) {
                           return std::string(simd::levelName(info.param));
                         });

// The field path takes exactly the palettes made of three fields.
TEST(PaletteRowsLevel, TheFieldPathTakesOnlyPalettesMadeOfThreeFields) {
  // This test calls the AVX2 function directly and has no fixture to check the processor first.
  if (simd::bestLevel() < simd::Level::avx2) GTEST_SKIP() << "the processor lacks AVX2";
  const uint8_t row[40] = {};
  uint32_t out[40];
  for (const NamedPalette& palette : fieldLikePalettes()) {
    // Tied to the names given in fieldLikePalettes; renaming those two entries there breaks this
    // check.
    const bool fields = palette.name == "start" || palette.name == "faded";
    EXPECT_EQ(simd::convertFieldPaletteRowAvx2(row, out, 40, palette.entries.data()), fields)
        << palette.name;
  }
}

TEST(PaletteRowsLevel, ThePlainLevelLeavesTheRowToTheCaller) {
  simd::setLevel(simd::Level::plain);
  const uint8_t row[1] = {1};
  // The palette is all zeros, so any write to the output would turn the 7 into 0.
  uint32_t out[1] = {7}, palette[256] = {};
  EXPECT_FALSE(simd::convertPaletteRow(row, out, 1, palette));
  EXPECT_EQ(out[0], 7u);
  simd::setLevel(simd::bestLevel());
}

}  // namespace
