// The word-wise fill and effect loops against their per-pixel references on seeded random
// pictures, rectangles and strengths at every layout: bit for bit, and nothing outside the
// rectangle changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dx/effects/pixelops.h"
#include "dx/gfx/testsupport.h"

namespace {

using namespace dx;
using namespace dx::pixelops;
using testsupport::Depth;

// A picture with room around the rectangle, so that a stray write shows.
struct Canvas {
  // Here bpp counts bytes per pixel, not bits.
  int width = 0, height = 0, bpp = 0, pitch = 0;
  // Must stay declared after pitch: members are initialised in declaration order, and the size of
  // this buffer is computed from pitch. It starts as zeros, and the 5 spare bytes that end each
  // row are never filled with pixels, so a write there shows up. The odd 5 also moves the start of
  // rows off word boundaries.
  std::vector<uint8_t> bytes;
  Canvas(int w, int h, int b)
      : width(w), height(h), bpp(b), pitch(w * b + 5), bytes(size_t(pitch) * h) {}
  uint8_t* at(int x, int y) { return bytes.data() + size_t(y) * pitch + size_t(x) * bpp; }
};

struct Case {
  int x, y, w, h;
};

// Draws all test data from one seeded engine, so the order of calls decides every later value: an
// extra draw anywhere changes the pictures and parameters that follow it.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
  uint32_t word() { return engine_(); }

  // Pixels as pictures hold them: runs of transparent pixels (some with bits outside the
  // channels set), runs of one colour, and noise with junk in the unused bits.
  void fillPicture(Canvas& c, const Layout& l) {
    // Four bytes need their own case, since shifting a 32-bit value by 32 is undefined. Three
    // bytes give 0xFFFFFF.
    const uint32_t pixelmask = c.bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * c.bpp)) - 1;
    for (int y = 0; y < c.height; ++y) {
      // The inner loop advances x. A run is at least 1 long, so this ends, and a run that reaches
      // the row's end is cut there.
      for (int x = 0; x < c.width;) {
        const int run = between(1, 9);
        const int kind = between(0, 9);
        const uint32_t colour = word() & pixelmask;
        for (int i = 0; i < run && x < c.width; ++i, ++x) {
          uint32_t v = 0;
          if (kind <= 2)
            v = 0;
          else if (kind == 3)
            v = word() & pixelmask & ~l.channelmask;  // transparent, not zero
          else if (kind <= 5)
            v = colour;
          else
            v = word() & pixelmask;
          // Copies the low bytes of v, which come first in memory on a little-endian machine.
          std::memcpy(c.at(x, y), &v, c.bpp);
        }
      }
    }
  }

  // Leaves at least one pixel free on each side, so the canvas must be at least 3 by 3. At width
  // 4, maxw is 2; a rectangle 2 wide can then only start at x = 1, leaving columns 0 and 3 as
  // guards.
  Case rectangleIn(const Canvas& c) {
    Case k;
    // Short rows half the time, so that the 1 to 3 trailing pixels come up often.
    const int maxw = c.width - 2;
    k.w = between(0, 1) ? between(1, std::min(9, maxw)) : between(1, maxw);
    k.x = between(1, c.width - 1 - k.w);
    k.h = between(1, c.height - 2);
    k.y = between(1, c.height - 1 - k.h);
    return k;
  }

 private:
  std::mt19937 engine_;
};

using Operation = std::function<void(const Target&, const Source&, const Layout&, bool fast)>;

// One operation under test. Calling make fixes the random parameters once; the function it returns
// can then run the fast loop and the reference with the same values.
struct NamedOperation {
  const char* name;
  std::function<Operation(Random&, const Layout&)> make;  // draws the case's parameters
};

// Black and all channels full come up a quarter of the time each, as the ends where rounding or
// carries between channels would show. Bits outside the channels are masked off here, unlike in
// the fillSpan case.
uint32_t randomColour(Random& r, const Layout& l) {
  switch (r.between(0, 3)) {
    case 0:
      return 0;
    case 1:
      return l.channelmask;
    default:
      return r.word() & l.channelmask;
  }
}

// Half the masks are real dither masks and half are arbitrary, so the loops can't lean on the
// regular shape of a dither. Each cell is a whole byte, 0 or 0xFF, never a partial one.
void randomMask(Random& r, uint32_t mask[4]) {
  if (r.between(0, 1)) {
    dithermask(r.between(0, 100), mask);
  } else {
    for (int i = 0; i < 4; ++i) {
      mask[i] = 0;
      for (int j = 0; j < 4; ++j) {
        if (r.between(0, 1)) mask[i] |= 0xFFu << (8 * j);
      }
    }
  }
}

// Both ends are included, and a quarter of the draws come from the edge list, because 0 and 100
// would otherwise be rare.
int randomStrength(Random& r) {
  const int edges[] = {0, 1, 50, 99, 100};
  return r.between(0, 3) == 0 ? edges[r.between(0, 4)] : r.between(0, 100);
}

std::vector<NamedOperation> operations() {
  return {
      {"fillAlpha",
       [](Random& r, const Layout& l) -> Operation {
         const uint32_t c = randomColour(r, l);
         const int p = randomStrength(r);
         // Captured by value, since make has returned and its locals are gone by the time this
         // runs.
         return [=](const Target& t, const Source&, const Layout& lay, bool fast) {
           fast ? fillAlpha(t, lay, c, p) : reference::fillAlpha(t, lay, c, p);
         };
       }},
      {"fillHalf",
       [](Random& r, const Layout& l) -> Operation {
         const uint32_t c = randomColour(r, l);
         return [=](const Target& t, const Source&, const Layout& lay, bool fast) {
           fast ? fillHalf(t, lay, c) : reference::fillHalf(t, lay, c);
         };
       }},
      {"fillPattern",
       [](Random& r, const Layout& l) -> Operation {
         const uint32_t c = randomColour(r, l);
         std::array<uint32_t, 4> m;
         randomMask(r, m.data());
         return [=](const Target& t, const Source&, const Layout& lay, bool fast) {
           fast ? fillPattern(t, lay, c, m.data()) : reference::fillPattern(t, lay, c, m.data());
         };
       }},
      {"putAlpha",
       [](Random& r, const Layout&) -> Operation {
         const int p = randomStrength(r);
         return [=](const Target& t, const Source& s, const Layout& lay, bool fast) {
           fast ? putAlpha(t, s, lay, p) : reference::putAlpha(t, s, lay, p);
         };
       }},
      {"putPattern",
       [](Random& r, const Layout&) -> Operation {
         std::array<uint32_t, 4> m;
         randomMask(r, m.data());
         return [=](const Target& t, const Source& s, const Layout& lay, bool fast) {
           fast ? putPattern(t, s, lay, m.data()) : reference::putPattern(t, s, lay, m.data());
         };
       }},
      {"putSilhouette",
       [](Random& r, const Layout& l) -> Operation {
         const uint32_t c = randomColour(r, l);
         return [=](const Target& t, const Source& s, const Layout& lay, bool fast) {
           fast ? putSilhouette(t, s, lay, c) : reference::putSilhouette(t, s, lay, c);
         };
       }},
      {"fillSpan",
       [](Random& r, const Layout& l) -> Operation {
         const uint32_t c = r.word();  // junk outside the channels must not be written
         (void)l;
         return [=](const Target& t, const Source&, const Layout& lay, bool fast) {
           // fillSpan handles a single row, so the rectangle is walked here to give it the same
           // signature as the other operations.
           for (int y = 0; y < t.height; ++y) {
             uint8_t* row = t.pixels + y * t.pitch;
             fast ? fillSpan(row, t.width, lay, c) : reference::fillSpan(row, t.width, lay, c);
           }
         };
       }},
  };
}

class FastLoopsAgree : public ::testing::TestWithParam<Depth> {};

TEST_P(FastLoopsAgree, WithTheReferenceOnRandomCases) {
  const Depth depth = GetParam();
  const int bpp = testsupport::bitsPerPixel(depth);
  const Layout layout = layoutFor(testsupport::formatFor(depth), bpp);
  const int bytes = layout.bytesperpixel;
  for (const NamedOperation& op : operations()) {
    // Seeded afresh for each operation, so adding or reordering operations leaves the cases of the
    // others unchanged. The depth is mixed in to give each layout its own sequence.
    Random random(0x5EED0000u + static_cast<uint32_t>(depth) * 977u);
    for (int trial = 0; trial < 400; ++trial) {
      Canvas original(random.between(4, 60), random.between(3, 12), bytes);
      random.fillPicture(original, layout);
      // Same size as the target canvas, so the rectangle chosen for one is valid in the other.
      Canvas source(original.width, original.height, bytes);
      random.fillPicture(source, layout);
      const Case k = random.rectangleIn(original);
      const Operation run = op.make(random, layout);

      Canvas fast = original, slow = original;
      const Source src{source.at(k.x, k.y), source.pitch};
      run(Target{fast.at(k.x, k.y), fast.pitch, k.w, k.h}, src, layout, true);
      run(Target{slow.at(k.x, k.y), slow.pitch, k.w, k.h}, src, layout, false);

      const std::string where = std::string(op.name) + " at " + testsupport::depthName(depth) +
                                ", trial " + std::to_string(trial) + ", rect " +
                                std::to_string(k.x) + "," + std::to_string(k.y) + " " +
                                std::to_string(k.w) + "x" + std::to_string(k.h);
      ASSERT_EQ(fast.bytes, slow.bytes) << where;
      // Only the rectangle's own bytes may differ from the original.
      for (int y = 0; y < original.height; ++y) {
        // Agreement between the two loops would not reveal a stray write they both make, so bytes
        // outside are also held against the original, up to pitch to include the padding. Columns
        // are compared in bytes: x = 2, w = 3 at 3 bytes per pixel covers bytes 6 to 14.
        for (int b = 0; b < original.pitch; ++b) {
          const bool inside =
              y >= k.y && y < k.y + k.h && b >= k.x * bytes && b < (k.x + k.w) * bytes;
          if (inside) continue;
          const size_t i = size_t(y) * original.pitch + b;
          ASSERT_EQ(fast.bytes[i], original.bytes[i]) << where << ": byte " << b << " of row " << y;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, FastLoopsAgree, ::testing::ValuesIn(testsupport::allDepths),
                         [](const auto& info) {
                           return std::string("bits") + testsupport::depthName(info.param);
                         });

// A full frame row exercises the vector part of the loops, which short random rows rarely fill.
TEST(FastLoops, AgreeOnWholeRowsAtEveryLayout) {
  for (Depth depth : testsupport::allDepths) {
    const Layout layout =
        layoutFor(testsupport::formatFor(depth), testsupport::bitsPerPixel(depth));
    Random random(99);
    // Leaves a one-pixel border around the 641 by 4 rectangle at (1, 1). As 641 is 640 + 1, a
    // trailing pixel remains after any vector width that divides 640.
    Canvas original(643, 6, layout.bytesperpixel), source(643, 6, layout.bytesperpixel);
    random.fillPicture(original, layout);
    random.fillPicture(source, layout);
    for (const NamedOperation& op : operations()) {
      const Operation run = op.make(random, layout);
      Canvas fast = original, slow = original;
      const Source src{source.at(1, 1), source.pitch};
      run(Target{fast.at(1, 1), fast.pitch, 641, 4}, src, layout, true);
      run(Target{slow.at(1, 1), slow.pitch, 641, 4}, src, layout, false);
      ASSERT_EQ(fast.bytes, slow.bytes) << op.name << " at " << testsupport::depthName(depth);
    }
  }
}

}  // namespace
