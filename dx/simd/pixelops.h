// The pixel loops behind the translucent fills and the picture effects: fast word-wise
// versions (several pixels per 32-bit word, four words at a time where the machine has
// 128-bit vectors) and plain per-pixel references that must agree with them bit for bit.
#pragma once

#include <cstdint>

#include "dx/core/state.h"

namespace dx::pixelops {

// Where one colour channel sits in a pixel.
struct Field {
  int shift = 0;  // position of the lowest bit
  int bits = 0;   // width
  uint32_t max() const { return (1u << bits) - 1u; }
};

// The layout the loops work with: bytes per pixel and the three channels of one pixel. At 8
// bits the pixel is always read as 3-3-2 (red 5-7, green 2-4, blue 0-1), whatever the
// palette holds.
struct Layout {
  int bytesperpixel = 0;
  Field red, green, blue;
  uint32_t channelmask = 0;  // the bits of one pixel that belong to a channel
};
// The layout of a format at a depth (8, 16, 24, 32); bytesperpixel 0 for any other depth.
Layout layoutFor(const PixelFormat& format, int bpp);

// A rectangle of pixels to write: its first pixel, the pitch, the size in pixels.
struct Target {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
};
// The matching rectangle of a source picture (same size as the target).
struct Source {
  const uint8_t* pixels = nullptr;
  int pitch = 0;
};

// The blending weights of a strength (0..100) at a depth: the factor a of the new colour and
// the scale it is out of, so that a channel becomes (new * a + old * (scale - a)) / scale.
struct Weight {
  int a = 0, scale = 1;
};
Weight fillWeight(
    int bytesperpixel,
    int strength);  // 8: p*33/101 of 32, 16: p*1024/100 of 1024, else p*256/100 of 256
Weight putWeight(int bytesperpixel, int strength);  // 8, 16: p*33/101 of 32, else p*256/100 of 256

// The 4 x 4 on/off mask of a screen-door strength: byte j of row i is 0xFF when
// strength * 255 / 100 + dxdithertable[i * 4 + j] >= 256, else 0.
void dithermask(int strength, uint32_t mask[4]);
// The mask row used by row r (0 at the top) of a rectangle of height h: anchored at the
// bottom edge, whose row uses mask row 2.
inline int maskRowFor(int r, int h) { return ((r + 3 - h) % 4 + 4) % 4; }

// Fast loops. Nothing outside the target changes (at 24 bits not even the byte after a
// pixel); a changed pixel keeps only its channel bits (the fourth byte at 32 bits and the
// top bit of 5-5-5 become 0), except that putPattern copies the source pixel whole.
void fillAlpha(const Target& t, const Layout& l, uint32_t colour, int strength);
void fillHalf(const Target& t, const Layout& l, uint32_t colour);
void fillPattern(const Target& t, const Layout& l, uint32_t colour, const uint32_t mask[4]);
// Source pixels whose channel bits are all 0 are transparent: the target keeps its pixel.
void putAlpha(const Target& t, const Source& s, const Layout& l, int strength);
void putPattern(const Target& t, const Source& s, const Layout& l, const uint32_t mask[4]);
void putSilhouette(const Target& t, const Source& s, const Layout& l, uint32_t colour);
// count pixels of one row from p take the colour (channel bits only).
void fillSpan(uint8_t* p, int count, const Layout& l, uint32_t colour);

// Per-pixel references: the rules written out one pixel and one channel at a time.
namespace reference {
void fillAlpha(const Target& t, const Layout& l, uint32_t colour, int strength);
void fillHalf(const Target& t, const Layout& l, uint32_t colour);
void fillPattern(const Target& t, const Layout& l, uint32_t colour, const uint32_t mask[4]);
void putAlpha(const Target& t, const Source& s, const Layout& l, int strength);
void putPattern(const Target& t, const Source& s, const Layout& l, const uint32_t mask[4]);
void putSilhouette(const Target& t, const Source& s, const Layout& l, uint32_t colour);
void fillSpan(uint8_t* p, int count, const Layout& l, uint32_t colour);
}  // namespace reference

}  // namespace dx::pixelops
