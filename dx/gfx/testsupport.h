// A display without a window for tests and tools: dxstate, dxformat, the 3-3-2 start palette
// and a back buffer at a chosen depth, so that drawing code runs headless and exactly.
#pragma once

#include <cstdint>

#include "dx/core/state.h"
#include "dx/gfx/surface.h"

namespace dx::testsupport {

// The layouts a display can have.
enum class Depth { bits8, bits16, bits15, bits24, bits32 };  // bits15: 16 bits 5-6-5 -> 5-5-5

inline int bitsPerPixel(Depth d) {
  switch (d) {
    case Depth::bits8:
      return 8;
    case Depth::bits16:
    case Depth::bits15:
      return 16;
    case Depth::bits24:
      return 24;
    case Depth::bits32:
      return 32;
  }
  return 0;
}

inline const char* depthName(Depth d) {
  switch (d) {
    case Depth::bits8:
      return "8";
    case Depth::bits16:
      return "565";
    case Depth::bits15:
      return "555";
    case Depth::bits24:
      return "24";
    case Depth::bits32:
      return "32";
  }
  return "?";
}

inline constexpr Depth allDepths[] = {Depth::bits8, Depth::bits16, Depth::bits15, Depth::bits24,
                                      Depth::bits32};

// The pixel format of a layout, masks repeated over a 32-bit word (4 pixels at 8 bits, 2 at 16).
inline PixelFormat formatFor(Depth d) {
  struct Layout {
    int rbits, gbits, bbits, rshift, gshift, bshift;
  };
  Layout l{};
  switch (d) {
    case Depth::bits8:
      l = {3, 3, 2, 5, 2, 0};
      break;
    case Depth::bits16:
      l = {5, 6, 5, 11, 5, 0};
      break;
    case Depth::bits15:
      l = {5, 5, 5, 10, 5, 0};
      break;
    case Depth::bits24:
    case Depth::bits32:
      l = {8, 8, 8, 16, 8, 0};
      break;
  }
  const int bpp = bitsPerPixel(d);
  auto repeat = [bpp](uint32_t pixelBits) {
    uint32_t word = 0;
    for (int at = 0; at < 32 && bpp < 24; at += bpp) word |= pixelBits << at;
    return bpp < 24 ? word : pixelBits;
  };
  auto mask = [](int bits, int shift) { return ((1u << bits) - 1) << shift; };
  PixelFormat f;
  f.rmask = repeat(mask(l.rbits, l.rshift));
  f.gmask = repeat(mask(l.gbits, l.gshift));
  f.bmask = repeat(mask(l.bbits, l.bshift));
  f.allmask = f.rmask | f.gmask | f.bmask;
  f.rshift = l.rshift;
  f.gshift = l.gshift;
  f.bshift = l.bshift;
  f.rloss = 8 - l.rbits;
  f.gloss = 8 - l.gbits;
  f.bloss = 8 - l.bbits;
  f.lowmask = repeat((1u << l.rshift) | (1u << l.gshift) | (1u << l.bshift));
  f.halfmask = f.allmask & ~f.lowmask;
  f.topmask = f.allmask & ~(f.halfmask >> 1);
  f.bytesperpixel = bpp / 8;
  return f;
}

// The 3-3-2 palette into dxpalette and dxstartpalette; pristine, not dirty.
inline void installStartPalette() {
  for (int i = 0; i < 256; ++i) {
    PaletteEntry e;
    e.red = static_cast<uint8_t>((i >> 5) * 255 / 7);
    e.green = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
    e.blue = static_cast<uint8_t>((i & 3) * 255 / 3);
    e.flags = 0x41;
    dxpalette[i] = e;
    dxstartpalette[i] = e;
  }
  dxpalettepristine = true;
  dxpalettedirty = false;
  dxcolorcache.clear();
  dxpatterncache.clear();
}

// Drops the back buffer and every dxBitmap.
inline void closeDisplay() {
  dxfreeallsurfaces();
  dxdeletepicture(dxbackbuffer);
  dxbackbuffer = nullptr;
}

// A full-screen display of width x height at the layout, back buffer filled with 0,
// dxcliprect the whole screen. Replaces any earlier one.
inline void openDisplay(Depth d, int width = 640, int height = 480) {
  closeDisplay();
  dxstate.dxbpp = bitsPerPixel(d);
  dxstate.dxdesktopbpp = d == Depth::bits15 ? 15 : dxstate.dxbpp;
  dxstate.dxfullscreen = true;
  dxstate.dxwidth = width;
  dxstate.dxheight = height;
  dxstate.dxcliprect = Rect{0, 0, width, height};
  dxformat = formatFor(d);
  installStartPalette();
  dxbackbuffer = dxnewpicture(width, height, dxformat.bytesperpixel);
}

}  // namespace dx::testsupport
