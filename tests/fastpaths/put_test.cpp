// dxput of a whole picture: the unclipped path (picture inside the clip, clip inside the back
// buffer) and the clipped one give the per-pixel result at every depth and level, right up to
// the clip's edges; a picture drawn into between two puts shows its new pixels.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"
#include "dx/simd/simd.h"

namespace {

using namespace dx;
using testsupport::Depth;

constexpr int screenWidth = 100, screenHeight = 60, tile = 32;

class Put : public testing::TestWithParam<std::tuple<Depth, simd::Level>> {
 protected:
  void SetUp() override {
    if (simd::bestLevel() < std::get<1>(GetParam()))
      GTEST_SKIP() << "the processor lacks this level";
    simd::setLevel(std::get<1>(GetParam()));
    testsupport::openDisplay(std::get<0>(GetParam()), screenWidth, screenHeight);
    std::mt19937 rng(5);
    for (int y = 0; y < screenHeight; ++y)
      for (int x = 0; x < screenWidth; ++x) dxwritepixel(*dxbackbuffer, x, y, rng() | 1);
  }
  void TearDown() override {
    testsupport::closeDisplay();
    simd::setLevel(simd::bestLevel());
  }

  // A tile with transparent pixels here and there and colours in every byte.
  static dxBitmap* randomTile(uint32_t seed) {
    std::mt19937 rng(seed);
    dxBitmap* b = dxcreate(tile, tile);
    Picture* p = dxsurfacepicture(b);
    for (int y = 0; y < tile; ++y)
      for (int x = 0; x < tile; ++x) dxwritepixel(*p, x, y, rng() % 4 == 0 ? 0 : rng() | 0x010101);
    return b;
  }

  // What the back buffer must hold after the put: the picture's non-zero pixels inside the
  // clip, or nothing at all when the clipped rectangle reaches outside the back buffer.
  static std::vector<uint8_t> expectedPut(dxBitmap* b, int x, int y) {
    Picture screen = *dxbackbuffer;
    std::vector<uint8_t> bytes(screen.pixels, screen.pixels + size_t(screen.pitch) * screen.height);
    screen.pixels = bytes.data();
    const Rect& c = dxstate.dxcliprect;
    const Rect drawn{std::max(x, c.left), std::max(y, c.top), std::min(x + tile, c.right),
                     std::min(y + tile, c.bottom)};
    if (drawn.empty() || drawn.left < 0 || drawn.top < 0 || drawn.right > screen.width ||
        drawn.bottom > screen.height)
      return bytes;
    const Picture& p = *dxsurfacepicture(b);
    for (int j = drawn.top; j < drawn.bottom; ++j)
      for (int i = drawn.left; i < drawn.right; ++i)
        if (const uint32_t v = dxreadpixel(p, i - x, j - y)) dxwritepixel(screen, i, j, v);
    return bytes;
  }
  static bool screenIs(const std::vector<uint8_t>& expected) {
    return std::equal(expected.begin(), expected.end(), dxbackbuffer->pixels);
  }
};

TEST_P(Put, UnclippedAndClippedPutsMatchThePerPixelResult) {
  struct Case {
    const char* what;
    Rect clip;
    int x, y;
  };
  const Rect screen{0, 0, screenWidth, screenHeight};
  const Rect inner{10, 5, 61, 40};
  const Rect beyond{-8, -8, screenWidth + 8, screenHeight + 8};
  const Case cases[] = {
      {"inside", screen, 20, 10},
      {"at the top-left corner", screen, 0, 0},
      {"touching the right and bottom edges", screen, screenWidth - tile, screenHeight - tile},
      {"one column over the right edge", screen, screenWidth - tile + 1, 3},
      {"one row over the bottom edge", screen, 3, screenHeight - tile + 1},
      {"over the left and top edges", screen, -5, -7},
      {"inside a smaller clip", inner, 10, 5},
      {"touching the smaller clip's far corner", inner, 61 - tile, 40 - tile},
      {"over the smaller clip's right edge", inner, 30, 6},
      {"over the smaller clip's left edge", inner, 9, 6},
      {"inside the screen, clip beyond it", beyond, 4, 4},
      {"over the screen edge, clip beyond it", beyond, screenWidth - 20, 4},
  };
  for (const Case& c : cases) {
    dxstate.dxcliprect = c.clip;
    dxBitmap* b = randomTile(static_cast<uint32_t>(c.x * 131 + c.y));
    const std::vector<uint8_t> expected = expectedPut(b, c.x, c.y);
    EXPECT_EQ(dxput(b, c.x, c.y), 0) << c.what;
    ASSERT_TRUE(screenIs(expected)) << c.what;
    dxfree(b);
  }
}

// Nothing about a picture is kept between puts: every way of changing its pixels shows at the
// next put.
TEST_P(Put, APictureChangedBetweenPutsIsDrawnAsItIsNow) {
  dxBitmap* b = randomTile(9);
  dxput(b, 8, 8);
  Picture* p = dxsurfacepicture(b);
  dxwritepixel(*p, 0, 0, 0);                  // a pixel made transparent
  dxwritepixel(*p, 31, 31, 0x00A5A5A5u | 1);  // another made opaque
  const PixelLock lock = dxlock(p);
  for (int x = 0; x < tile; ++x) dxwritepixel(*p, x, 16, x % 2 ? 0 : 0x5A5A5A);  // through a lock
  dxunlock(p);
  const std::vector<uint8_t> expected = expectedPut(b, 40, 20);
  dxput(b, 40, 20);
  EXPECT_TRUE(screenIs(expected));
  ASSERT_TRUE(lock);
  dxfree(b);
}

TEST_P(Put, ARefusedBitmapDrawsNothing) {
  const std::vector<uint8_t> before(
      dxbackbuffer->pixels, dxbackbuffer->pixels + size_t(dxbackbuffer->pitch) * screenHeight);
  dxBitmap* b = randomTile(3);
  dxfree(b);
  EXPECT_EQ(dxput(b, 0, 0), -1);
  EXPECT_EQ(dxput(nullptr, 0, 0), -1);
  EXPECT_TRUE(screenIs(before));
}

std::string caseName(const testing::TestParamInfo<std::tuple<Depth, simd::Level>>& info) {
  return std::string("bits") + testsupport::depthName(std::get<0>(info.param)) + "_" +
         simd::levelName(std::get<1>(info.param));
}
INSTANTIATE_TEST_SUITE_P(EveryDepthAndLevel, Put,
                         testing::Combine(testing::ValuesIn(testsupport::allDepths),
                                          testing::Values(simd::Level::plain, simd::Level::sse2,
                                                          simd::Level::avx2)),
                         caseName);

}  // namespace
