// The vector loops (SSE2, and AVX2 where the processor has it) against the per-pixel
// references on seeded random pictures, rectangles, colours, strengths and patterns at every
// layout: bit for bit, with nothing outside the rectangle touched; and the DX_SIMD switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "dx/effects/pixelops.h"
#include "dx/gfx/blitloops.h"
#include "dx/gfx/testsupport.h"
#include "dx/shell/pixels.h"
#include "dx/simd/keyed.h"
#include "dx/simd/simd.h"

namespace {

using namespace dx;
using namespace dx::pixelops;
using simd::Level;
using testsupport::Depth;

// A picture with a margin and a ragged pitch around the rectangle, so that a stray write shows.
struct Canvas {
  int width = 0, height = 0, bpp = 0, pitch = 0;
  std::vector<uint8_t> bytes;
  Canvas(int w, int h, int b)
      : width(w), height(h), bpp(b), pitch(w * b + 7), bytes(size_t(pitch) * h) {}
  uint8_t* at(int x, int y) { return bytes.data() + size_t(y) * pitch + size_t(x) * bpp; }
};

struct Rectangle {
  int x, y, w, h;
};

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
  uint32_t word() { return engine_(); }

  // Runs of zero pixels, of pixels with only bits outside the channels (transparent to the
  // effects, opaque to the keyed copy), of one colour, and noise.
  void fillPicture(Canvas& c, const Layout& l) {
    const uint32_t pixelmask = c.bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * c.bpp)) - 1;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width;) {
        const int run = between(1, 40);
        const int kind = between(0, 9);
        const uint32_t colour = word() & pixelmask;
        for (int i = 0; i < run && x < c.width; ++i, ++x) {
          uint32_t v = 0;
          if (kind <= 2)
            v = 0;
          else if (kind == 3)
            v = word() & pixelmask & ~l.channelmask;
          else if (kind <= 5)
            v = colour;
          else
            v = word() & pixelmask;
          std::memcpy(c.at(x, y), &v, c.bpp);
        }
      }
    }
  }

  // Rows from 1 pixel to beyond three AVX2 vectors, so that every tail length comes up.
  Rectangle rectangleIn(const Canvas& c) {
    Rectangle k;
    const int maxw = c.width - 2;
    k.w = between(0, 2) == 0 ? between(1, std::min(12, maxw)) : between(1, maxw);
    k.x = between(1, c.width - 1 - k.w);
    k.h = between(1, c.height - 2);
    k.y = between(1, c.height - 1 - k.h);
    return k;
  }

 private:
  std::mt19937 engine_;
};

uint32_t randomColour(Random& r, const Layout& l) {
  switch (r.between(0, 3)) {
    case 0:
      return 0;
    case 1:
      return l.channelmask;
    default:
      return r.word();  // junk outside the channels must not reach the picture
  }
}
int randomStrength(Random& r) {
  const int edges[] = {0, 1, 50, 99, 100};
  return r.between(0, 3) == 0 ? edges[r.between(0, 4)] : r.between(0, 100);
}
std::array<uint32_t, 4> randomMask(Random& r) {
  std::array<uint32_t, 4> m{};
  if (r.between(0, 1)) {
    dithermask(r.between(0, 100), m.data());
  } else {
    for (uint32_t& row : m)
      for (int j = 0; j < 4; ++j)
        if (r.between(0, 1)) row |= 0xFFu << (8 * j);
  }
  return m;
}

// One operation drawn with its parameters: run(target, source, layout, vector) draws with the
// vector loop (answering whether it took the case) or with the reference.
using Drawing = std::function<bool(const Target&, const Source&, const Layout&, bool vector)>;
struct Operation {
  const char* name;
  bool at24;  // whether a vector path exists for 24-bit pixels
  std::function<Drawing(Random&, const Layout&)> make;
};

std::vector<Operation> operations() {
  return {
      {"fillAlpha", true,
       [](Random& r, const Layout& l) -> Drawing {
         const uint32_t c = randomColour(r, l);
         const int p = randomStrength(r);
         return [=](const Target& t, const Source&, const Layout& lay, bool v) {
           if (v) return simd::fillAlpha(t, lay, c, p);
           reference::fillAlpha(t, lay, c, p);
           return true;
         };
       }},
      {"fillHalf", true,
       [](Random& r, const Layout& l) -> Drawing {
         const uint32_t c = randomColour(r, l);
         return [=](const Target& t, const Source&, const Layout& lay, bool v) {
           if (v) return simd::fillHalf(t, lay, c);
           reference::fillHalf(t, lay, c);
           return true;
         };
       }},
      {"fillPattern", true,
       [](Random& r, const Layout& l) -> Drawing {
         const uint32_t c = randomColour(r, l);
         const auto m = randomMask(r);
         return [=](const Target& t, const Source&, const Layout& lay, bool v) {
           if (v) return simd::fillPattern(t, lay, c, m.data());
           reference::fillPattern(t, lay, c, m.data());
           return true;
         };
       }},
      {"putAlpha", true,
       [](Random& r, const Layout&) -> Drawing {
         const int p = randomStrength(r);
         return [=](const Target& t, const Source& s, const Layout& lay, bool v) {
           if (v) return simd::putAlpha(t, s, lay, p);
           reference::putAlpha(t, s, lay, p);
           return true;
         };
       }},
      {"putPattern", true,
       [](Random& r, const Layout&) -> Drawing {
         const auto m = randomMask(r);
         return [=](const Target& t, const Source& s, const Layout& lay, bool v) {
           if (v) return simd::putPattern(t, s, lay, m.data());
           reference::putPattern(t, s, lay, m.data());
           return true;
         };
       }},
      {"putSilhouette", true,
       [](Random& r, const Layout& l) -> Drawing {
         const uint32_t c = randomColour(r, l);
         return [=](const Target& t, const Source& s, const Layout& lay, bool v) {
           if (v) return simd::putSilhouette(t, s, lay, c);
           reference::putSilhouette(t, s, lay, c);
           return true;
         };
       }},
      {"copyKeyed", true,
       [](Random&, const Layout&) -> Drawing {
         return [](const Target& t, const Source& s, const Layout& lay, bool v) {
           if (v)
             return simd::copyKeyedVector(t.pixels, t.pitch, s.pixels, s.pitch, t.width, t.height,
                                          lay.bytesperpixel);
           blit::copyKeyedReference(t.pixels, t.pitch, s.pixels, s.pitch, t.width, t.height,
                                    lay.bytesperpixel);
           return true;
         };
       }},
  };
}

std::string levelAndDepth(Level level, Depth depth) {
  return std::string(simd::levelName(level)) + "_bits" + testsupport::depthName(depth);
}

class VectorLoops : public ::testing::TestWithParam<std::tuple<Level, Depth>> {
 protected:
  void SetUp() override {
    if (simd::bestLevel() < std::get<0>(GetParam()))
      GTEST_SKIP() << "the processor lacks this level";
    simd::setLevel(std::get<0>(GetParam()));
  }
  void TearDown() override { simd::setLevel(Level::avx2); }
};

TEST_P(VectorLoops, AgreeWithTheReferencesOnRandomCases) {
  const auto [level, depth] = GetParam();
  const Layout layout = layoutFor(testsupport::formatFor(depth), testsupport::bitsPerPixel(depth));
  const int bytes = layout.bytesperpixel;
  for (const Operation& op : operations()) {
    Random random(0xA11CE000u + static_cast<uint32_t>(depth) * 131u + static_cast<uint32_t>(level));
    for (int trial = 0; trial < 300; ++trial) {
      Canvas original(random.between(4, 120), random.between(3, 9), bytes);
      random.fillPicture(original, layout);
      Canvas source(original.width, original.height, bytes);
      random.fillPicture(source, layout);
      const Rectangle k = random.rectangleIn(original);
      const Drawing run = op.make(random, layout);

      Canvas vector = original, plain = original;
      const Source src{source.at(k.x, k.y), source.pitch};
      const bool taken =
          run(Target{vector.at(k.x, k.y), vector.pitch, k.w, k.h}, src, layout, true);
      run(Target{plain.at(k.x, k.y), plain.pitch, k.w, k.h}, src, layout, false);

      const std::string where = std::string(op.name) + " " + levelAndDepth(level, depth) +
                                " trial " + std::to_string(trial) + ": " + std::to_string(k.w) +
                                "x" + std::to_string(k.h) + " at " + std::to_string(k.x) + "," +
                                std::to_string(k.y);
      // A path that quietly declines would leave the slow loop in place: each case must be taken.
      ASSERT_EQ(taken, bytes != 3 || op.at24) << where;
      if (!taken) break;
      ASSERT_EQ(vector.bytes, plain.bytes) << where;
      for (int y = 0; y < original.height; ++y) {
        for (int b = 0; b < original.pitch; ++b) {
          if (y >= k.y && y < k.y + k.h && b >= k.x * bytes && b < (k.x + k.w) * bytes) continue;
          const size_t i = size_t(y) * original.pitch + b;
          ASSERT_EQ(vector.bytes[i], original.bytes[i])
              << where << ": byte " << b << " of row " << y;
        }
      }
    }
  }
}

// The present conversion of a row (through dxconvertrow, which takes the vector loop first),
// against the plain conversion, for every length up to well past a vector, with guard words
// after the row.
TEST_P(VectorLoops, ConvertRowsAsThePlainConversion) {
  const auto [level, depth] = GetParam();
  PixelFormat format = testsupport::formatFor(depth);
  if (depth == Depth::bits16) format = dxmakeformat(16, 0xF800, 0x07E0, 0x001F);
  if (depth == Depth::bits15) format = dxmakeformat(16, 0x7C00, 0x03E0, 0x001F);
  const int bytes = format.bytesperpixel;
  Random random(77 + static_cast<uint32_t>(depth));
  uint32_t palette[256];
  for (uint32_t& e : palette) e = random.word() & 0xFFFFFF;
  for (int width = 1; width <= 150; ++width) {
    std::vector<uint8_t> row(size_t(width) * bytes);
    for (uint8_t& b : row) b = static_cast<uint8_t>(random.word());
    std::vector<uint32_t> vector(width + 9, 0xDEADBEEF), plain(width + 9, 0xDEADBEEF);
    // At 8 bits a pixel is one palette lookup, which the plain loop does as fast.
    ASSERT_EQ(simd::convertRow(row.data(), vector.data(), width, format, palette), bytes != 1)
        << levelAndDepth(level, depth) << " width " << width;
    std::vector<uint32_t> viaShell(width + 9, 0xDEADBEEF);
    dxconvertrow(row.data(), viaShell.data(), width, format, palette);
    simd::setLevel(Level::plain);
    dxconvertrow(row.data(), plain.data(), width, format, palette);
    simd::setLevel(level);
    if (bytes == 1) vector = viaShell;
    ASSERT_EQ(viaShell, plain) << levelAndDepth(level, depth) << " width " << width;
    ASSERT_EQ(vector, plain) << levelAndDepth(level, depth) << " width " << width;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLevelAndLayout, VectorLoops,
                         ::testing::Combine(::testing::Values(Level::sse2, Level::avx2),
                                            ::testing::ValuesIn(testsupport::allDepths)),
                         [](const auto& info) {
                           return levelAndDepth(std::get<0>(info.param), std::get<1>(info.param));
                         });

// check(level, depth, layout) at every vector level the processor has and at every depth.
template <class Check>
void atEveryLevelAndDepth(Check check) {
  for (Level level : {Level::sse2, Level::avx2}) {
    if (simd::bestLevel() < level) continue;
    simd::setLevel(level);
    for (Depth depth : testsupport::allDepths)
      check(level, depth,
            layoutFor(testsupport::formatFor(depth), testsupport::bitsPerPixel(depth)));
  }
  simd::setLevel(Level::avx2);
}

// A full frame's rows keep the vectors busy for many groups in a row.
TEST(VectorLoopsOnFrames, AgreeOnWholeFrameRows) {
  atEveryLevelAndDepth([](Level level, Depth depth, const Layout& layout) {
    Random random(5);
    Canvas original(643, 5, layout.bytesperpixel), source(643, 5, layout.bytesperpixel);
    random.fillPicture(original, layout);
    random.fillPicture(source, layout);
    for (const Operation& op : operations()) {
      const Drawing run = op.make(random, layout);
      Canvas vector = original, plain = original;
      const Source src{source.at(1, 1), source.pitch};
      if (!run(Target{vector.at(1, 1), vector.pitch, 640, 3}, src, layout, true)) continue;
      run(Target{plain.at(1, 1), plain.pitch, 640, 3}, src, layout, false);
      ASSERT_EQ(vector.bytes, plain.bytes) << op.name << " " << levelAndDepth(level, depth);
    }
  });
}

// Pictures exactly as large as their pixels, rows packed with no pitch to spare, every width
// up to past three vectors: a loop that reads a byte before a row or after the last one shows
// under the address sanitizer (the 24-bit opaque test reads two bytes to either side).
TEST(VectorLoopsOnFrames, StayInsideTightPictures) {
  atEveryLevelAndDepth([](Level level, Depth depth, const Layout& layout) {
    const int bytes = layout.bytesperpixel;
    Random random(11 + static_cast<uint32_t>(depth));
    for (int width = 1; width <= 100; ++width) {
      const int height = 1 + width % 3;
      Canvas original(width, height, bytes), source(width, height, bytes);
      original.pitch = source.pitch = width * bytes;
      original.bytes.resize(size_t(original.pitch) * height);
      source.bytes.resize(size_t(source.pitch) * height);
      original.bytes.shrink_to_fit();
      source.bytes.shrink_to_fit();
      random.fillPicture(original, layout);
      random.fillPicture(source, layout);
      for (const Operation& op : operations()) {
        const Drawing run = op.make(random, layout);
        std::vector<uint8_t> vector = original.bytes, plain = original.bytes;
        const Source src{source.bytes.data(), source.pitch};
        if (!run(Target{vector.data(), original.pitch, width, height}, src, layout, true)) continue;
        run(Target{plain.data(), original.pitch, width, height}, src, layout, false);
        ASSERT_EQ(vector, plain) << op.name << " " << levelAndDepth(level, depth) << " width "
                                 << width;
      }
    }
  });
}

// The translucent copy works each field's products in place within a lane, and at 24 and 32
// bits counts the weight from the nearer side; every pair of old and new field values shows
// whether any of them reaches a neighbour or rounds the other way: at 8 bits every pair of
// pixels, at 16 bits every pair of values of the widest field put in all three fields at once,
// at 24 and 32 bits every pair of bytes in every channel. Every weight at 8 and 16 bits; at 24
// and 32 the ends, both sides of the half, and the half.
TEST(VectorLoopsOnFrames, TranslucentCopyOfEveryValuePairAtEveryWeight) {
  atEveryLevelAndDepth([](Level level, Depth depth, const Layout& layout) {
    const int bytes = layout.bytesperpixel;
    const int values = bytes == 2 ? 64 : 256;
    const auto pixelOf = [&](int v) -> uint32_t {
      if (bytes == 1) return static_cast<uint32_t>(v);
      if (bytes >= 3)
        return static_cast<uint32_t>(v) * 0x010101u | (bytes == 4 ? uint32_t(v ^ 0x5A) << 24 : 0);
      uint32_t p = 0;
      for (const Field* f : {&layout.red, &layout.green, &layout.blue})
        p |= (static_cast<uint32_t>(v) & f->max()) << f->shift;
      return p;
    };
    Canvas original(values, values, bytes), source(values, values, bytes);
    for (int y = 0; y < values; ++y) {
      for (int x = 0; x < values; ++x) {
        const uint32_t d = pixelOf(y), s = pixelOf(x);
        std::memcpy(original.at(x, y), &d, bytes);
        std::memcpy(source.at(x, y), &s, bytes);
      }
    }
    int lastWeight = -1;
    for (int strength = 0; strength <= 100; ++strength) {
      const int weight = putWeight(bytes, strength).a;
      if (weight == lastWeight) continue;
      if (bytes >= 3 && std::abs(weight - 128) > 8 && weight > 8 && weight < 248) continue;
      lastWeight = weight;
      Canvas vector = original, plain = original;
      const Source src{source.at(0, 0), source.pitch};
      ASSERT_TRUE(simd::putAlpha(Target{vector.at(0, 0), vector.pitch, values, values}, src, layout,
                                 strength));
      reference::putAlpha(Target{plain.at(0, 0), plain.pitch, values, values}, src, layout,
                          strength);
      ASSERT_EQ(vector.bytes, plain.bytes) << levelAndDepth(level, depth) << " weight " << weight;
    }
  });
}

// The translucent fill works in lanes too (at 24 and 32 bits by multiply-add of the old byte,
// its constant carrying the colour's share): every value a channel can hold, in every channel
// at once and beside its opposite in the middle one, under every strength and a few colours.
TEST(VectorLoopsOnFrames, TranslucentFillOfEveryValueAtEveryStrength) {
  atEveryLevelAndDepth([](Level level, Depth depth, const Layout& layout) {
    const int bytes = layout.bytesperpixel;
    Canvas original(256, 2, bytes);
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t same = v, mixed = v ^ 0xA5;  // at 8 bits every pixel value, twice over
      if (bytes > 1) {
        same = mixed = 0;
        int i = 0;
        for (const Field* f : {&layout.red, &layout.green, &layout.blue}) {
          same |= (v & f->max()) << f->shift;
          mixed |= ((i++ == 1 ? ~v : v) & f->max()) << f->shift;
        }
        mixed |= v & 1 ? ~layout.channelmask & (bytes == 4 ? ~0u : (1u << (8 * bytes)) - 1) : 0;
      }
      std::memcpy(original.at(static_cast<int>(v), 0), &same, bytes);
      std::memcpy(original.at(static_cast<int>(v), 1), &mixed, bytes);
    }
    for (uint32_t colour : {0u, 0xFFFFFFFFu, 0x00C0407Fu, 0x12345678u}) {
      for (int strength = 0; strength <= 100; ++strength) {
        Canvas vector = original, plain = original;
        ASSERT_TRUE(simd::fillAlpha(Target{vector.at(0, 0), vector.pitch, 256, 2}, layout, colour,
                                    strength));
        reference::fillAlpha(Target{plain.at(0, 0), plain.pitch, 256, 2}, layout, colour, strength);
        ASSERT_EQ(vector.bytes, plain.bytes)
            << levelAndDepth(level, depth) << " strength " << strength << " colour " << colour;
      }
    }
  });
}

TEST(SimdSetting, CapsTheLevel) {
  struct Case {
    const char* setting;
    Level best, expected;
  } cases[] = {
      {nullptr, Level::avx2, Level::avx2},  {"", Level::avx2, Level::avx2},
      {"off", Level::avx2, Level::plain},   {"OFF", Level::sse2, Level::plain},
      {"plain", Level::avx2, Level::plain}, {"none", Level::avx2, Level::plain},
      {"0", Level::avx2, Level::plain},     {"sse2", Level::avx2, Level::sse2},
      {"sse2", Level::plain, Level::plain}, {"avx2", Level::sse2, Level::sse2},
      {"avx512", Level::avx2, Level::avx2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(simd::levelFromSetting(c.setting, c.best), c.expected)
        << (c.setting ? c.setting : "(unset)");
  }
}

TEST(SimdSetting, NeverAboveTheProcessor) {
  simd::setLevel(Level::avx2);
  EXPECT_LE(simd::level(), simd::bestLevel());
  simd::setLevel(Level::plain);
  EXPECT_EQ(simd::level(), Level::plain);
  uint8_t d[4] = {1, 2, 3, 4};
  const uint8_t s[4] = {9, 0, 9, 0};
  EXPECT_FALSE(simd::copyKeyedVector(d, 4, s, 4, 4, 1, 1))
      << "the plain level leaves every loop to the caller";
  simd::setLevel(Level::avx2);
}

}  // namespace
