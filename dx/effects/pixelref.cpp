// Per-pixel reference versions of the fill and effect loops, and the shared small rules
// (layout, weights, screen-door mask) that the fast loops use too.
#include <cstring>

#include "dx/gfx/surface.h"
#include "dx/simd/pixelops.h"

namespace dx::pixelops {
namespace {

// Copies only bpp bytes into a zeroed word, so a 24-bit pixel comes back with its top byte 0 and
// the next pixel is never touched.
uint32_t readPixel(const uint8_t* p, int bpp) {
  uint32_t v = 0;
  std::memcpy(&v, p, bpp);  // little-endian host
  return v;
}
void writePixel(uint8_t* p, int bpp, uint32_t v) { std::memcpy(p, &v, bpp); }

uint8_t* rowAt(const Target& t, int y) { return t.pixels + static_cast<ptrdiff_t>(y) * t.pitch; }

struct Channels {
  int c[3];
};
// Channels come out as signed ints so that putAlpha can take a difference below zero.
Channels split(uint32_t v, const Layout& l) {
  const Field* f[3] = {&l.red, &l.green, &l.blue};
  Channels out{};
  for (int i = 0; i < 3; ++i) out.c[i] = static_cast<int>((v >> f[i]->shift) & f[i]->max());
  return out;
}
// Nothing is masked here: each channel must already fit its field, or it would spill into a
// neighbour. Bits outside the three channels come out 0.
uint32_t join(const Channels& ch, const Layout& l) {
  const Field* f[3] = {&l.red, &l.green, &l.blue};
  uint32_t v = 0;
  for (int i = 0; i < 3; ++i) v |= static_cast<uint32_t>(ch.c[i]) << f[i]->shift;
  return v;
}

// Rounds towards minus infinity for a positive d, where plain division rounds towards zero:
// floorDiv(-640, 256) is -(895 / 256) = -3, not -2.
int floorDiv(int n, int d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// Calls fn(x, y, pixel address) for every pixel of the target.
template <class Fn>
void eachPixel(const Target& t, const Layout& l, Fn fn) {
  for (int y = 0; y < t.height; ++y) {
    uint8_t* row = rowAt(t, y);
    for (int x = 0; x < t.width; ++x) fn(x, y, row + x * l.bytesperpixel);
  }
}
// Source and target share x and y, so the source must cover at least the target's width and
// height.
const uint8_t* sourceAt(const Source& s, const Layout& l, int x, int y) {
  return s.pixels + static_cast<ptrdiff_t>(y) * s.pitch + x * l.bytesperpixel;
}
// Only channel bits count, so a black pixel is transparent even when its spare bits are set.
bool transparent(uint32_t v, const Layout& l) { return (v & l.channelmask) == 0; }
bool maskOn(const uint32_t mask[4], int x, int y, int height) {
  return ((mask[maskRowFor(y, height)] >> (8 * (x & 3))) & 0xFF) != 0;
}

}  // namespace

// At 8 bits the format is ignored in favour of fixed 3-3-2 fields. An unsupported depth returns
// the untouched Layout, which fillRect recognises by a bytesperpixel of 0.
Layout layoutFor(const PixelFormat& format, int bpp) {
  Layout l;
  if (bpp == 8) {
    l.bytesperpixel = 1;
    l.red = {5, 3};
    l.green = {2, 3};
    l.blue = {0, 2};
  } else if (bpp == 16 || bpp == 24 || bpp == 32) {
    l.bytesperpixel = bpp / 8;
    // The loss is how many of 8 bits the channel lacks: a loss of 3 leaves a 5-bit field.
    l.red = {format.rshift, 8 - format.rloss};
    l.green = {format.gshift, 8 - format.gloss};
    l.blue = {format.bshift, 8 - format.bloss};
  } else {
    return l;
  }
  l.channelmask = (l.red.max() << l.red.shift) | (l.green.max() << l.green.shift) |
                  (l.blue.max() << l.blue.shift);
  return l;
}

// Expects a strength already clamped to 0..100. Strength 50 gives 16 of 32, 512 of 1024 or 128 of
// 256, and 100 gives the full scale, leaving nothing of the old pixel.
Weight fillWeight(int bytesperpixel, int strength) {
  switch (bytesperpixel) {
    case 1:
      return {strength * 33 / 101, 32};
    case 2:
      return {strength * 1024 / 100, 1024};
    default:
      return {strength * 256 / 100, 256};
  }
}

// Unlike fillWeight, 16-bit pixels use a scale of 32 here; putAlpha divides by a literal 32
// whenever the scale is not 256.
Weight putWeight(int bytesperpixel, int strength) {
  if (bytesperpixel <= 2) return {strength * 33 / 101, 32};
  return {strength * 256 / 100, 256};
}

void dithermask(int strength, uint32_t mask[4]) {
  // Strength 50 gives 127, so cells with a table value of 129 or more are on.
  const int v = strength * 255 / 100;
  for (int i = 0; i < 4; ++i) {
    mask[i] = 0;
    for (int j = 0; j < 4; ++j) {
      if (v + dxdithertable[i * 4 + j] >= 256) mask[i] |= 0xFFu << (8 * j);
    }
  }
}

namespace reference {

void fillAlpha(const Target& t, const Layout& l, uint32_t colour, int strength) {
  const Weight w = fillWeight(l.bytesperpixel, strength);
  const Channels c = split(colour, l);
  eachPixel(t, l, [&](int, int, uint8_t* p) {
    Channels o = split(readPixel(p, l.bytesperpixel), l);
    // Both weights are non-negative and add up to the scale, so the result cannot exceed the
    // channel's maximum. With 8-bit red 7 over 2 at strength 50: (7 * 16 + 2 * 16) / 32 = 4.
    for (int i = 0; i < 3; ++i) o.c[i] = (c.c[i] * w.a + o.c[i] * (w.scale - w.a)) / w.scale;
    writePixel(p, l.bytesperpixel, join(o, l));
  });
}

void fillHalf(const Target& t, const Layout& l, uint32_t colour) {
  const Channels c = split(colour, l);
  eachPixel(t, l, [&](int, int, uint8_t* p) {
    Channels o = split(readPixel(p, l.bytesperpixel), l);
    for (int i = 0; i < 3; ++i) o.c[i] = (c.c[i] + o.c[i]) / 2;
    writePixel(p, l.bytesperpixel, join(o, l));
  });
}

void fillPattern(const Target& t, const Layout& l, uint32_t colour, const uint32_t mask[4]) {
  eachPixel(t, l, [&](int x, int y, uint8_t* p) {
    // The row choice depends on the whole target's height, so filling the same area in separate
    // bands could shift the pattern.
    if (maskOn(mask, x, y, t.height)) writePixel(p, l.bytesperpixel, colour & l.channelmask);
  });
}

void putAlpha(const Target& t, const Source& s, const Layout& l, int strength) {
  const Weight w = putWeight(l.bytesperpixel, strength);
  eachPixel(t, l, [&](int x, int y, uint8_t* p) {
    const uint32_t sv = readPixel(sourceAt(s, l, x, y), l.bytesperpixel);
    // Leaves the lambda only: this pixel keeps its old value and the loop goes on.
    if (transparent(sv, l)) return;
    const Channels sc = split(sv, l);
    Channels d = split(readPixel(p, l.bytesperpixel), l);
    for (int i = 0; i < 3; ++i) {
      if (w.scale == 256) {
        // The difference is negative when the source is darker, and flooring keeps this equal to
        // the fast loop's shift: 10 over 15 at weight 128 gives 15 - 3 = 12, as does 3200 >> 8.
        // Truncation would give 13.
        d.c[i] = d.c[i] + floorDiv((sc.c[i] - d.c[i]) * w.a, 256);
      } else {
        d.c[i] = (d.c[i] * (32 - w.a) + sc.c[i] * w.a) / 32;
      }
    }
    writePixel(p, l.bytesperpixel, join(d, l));
  });
}

void putPattern(const Target& t, const Source& s, const Layout& l, const uint32_t mask[4]) {
  eachPixel(t, l, [&](int x, int y, uint8_t* p) {
    const uint32_t sv = readPixel(sourceAt(s, l, x, y), l.bytesperpixel);
    // The source pixel is written whole, including bits outside the channels, whereas
    // putSilhouette masks its colour.
    if (!transparent(sv, l) && maskOn(mask, x, y, t.height)) writePixel(p, l.bytesperpixel, sv);
  });
}

void putSilhouette(const Target& t, const Source& s, const Layout& l, uint32_t colour) {
  eachPixel(t, l, [&](int x, int y, uint8_t* p) {
    const uint32_t sv = readPixel(sourceAt(s, l, x, y), l.bytesperpixel);
    if (!transparent(sv, l)) writePixel(p, l.bytesperpixel, colour & l.channelmask);
  });
}

void fillSpan(uint8_t* p, int count, const Layout& l, uint32_t colour) {
  for (int i = 0; i < count; ++i)
    writePixel(p + i * l.bytesperpixel, l.bytesperpixel, colour & l.channelmask);
}

}  // namespace reference
}  // namespace dx::pixelops
