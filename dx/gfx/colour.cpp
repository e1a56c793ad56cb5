// Colour values at every depth, the palette operations and the 8-bit dither patterns.
#include <algorithm>

#include "dx/gfx/surface.h"

namespace dx {

const uint8_t dxdithertable[16] = {8,  136, 40, 168, 200, 72,  232, 104,
                                   56, 184, 24, 152, 248, 120, 216, 88};
const int dxditherorder[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

std::map<uint32_t, uint8_t> dxcolorcache;
std::map<uint32_t, DITHERPATTERN8> dxpatterncache;

namespace {

int clampByte(int v) { return std::clamp(v, 0, 255); }

uint32_t colourKey(int r, int g, int b) {
  return static_cast<uint32_t>(r) + static_cast<uint32_t>(g) * 256u +
         static_cast<uint32_t>(b) * 65536u;
}

int squaredDistance(const PaletteEntry& e, int r, int g, int b) {
  const int dr = e.red - r, dg = e.green - g, db = e.blue - b;
  return dr * dr + dg * dg + db * db;
}

// Entry 0 never takes part: it is the transparent colour.
uint8_t nearestPaletteIndex(int r, int g, int b) {
  int best = 1;
  int bestDistance = squaredDistance(dxpalette[1], r, g, b);
  for (int i = 2; i < 256; ++i) {
    const int d = squaredDistance(dxpalette[i], r, g, b);
    if (d < bestDistance) {  // strictly smaller: the lowest index wins among equals
      best = i;
      bestDistance = d;
    }
  }
  return static_cast<uint8_t>(best);
}

void emptyColourCaches() {
  dxcolorcache.clear();
  dxpatterncache.clear();
}

// 5- or 6-bit field widened to 8 bits by repeating its top bits.
uint32_t widen5(uint32_t x) { return (x << 3) | (x >> 2); }
uint32_t widen6(uint32_t x) { return ((x << 2) | (x >> 4)) & 0xFF; }

}  // namespace

uint32_t dxrgb(int red, int green, int blue) {
  const int r = clampByte(red), g = clampByte(green), b = clampByte(blue);
  if (r == 0 && g == 0 && b == 0) return 0;
  const PixelFormat& f = dxformat;
  switch (dxstate.dxbpp) {
    case 16: {
      const uint32_t v = (static_cast<uint32_t>(r >> f.rloss) << f.rshift) |
                         (static_cast<uint32_t>(g >> f.gloss) << f.gshift) |
                         (static_cast<uint32_t>(b >> f.bloss) << f.bshift);
      return v == 0 ? 1 : v;
    }
    case 24:
    case 32: {
      const uint32_t v = (static_cast<uint32_t>(r) << f.rshift) |
                         (static_cast<uint32_t>(g) << f.gshift) |
                         (static_cast<uint32_t>(b) << f.bshift);
      return v == 0 ? 1 : v;
    }
    case 8:
      break;
    default:
      return 0;
  }
  if (dxpalettepristine) {
    const uint32_t v = (r & 0xE0) | ((g >> 5) << 2) | (b >> 6);
    return v == 0 ? 32 : v;  // 32: the darkest red of the 3-3-2 palette
  }
  const uint32_t key = colourKey(r, g, b);
  if (auto it = dxcolorcache.find(key); it != dxcolorcache.end()) return it->second;
  if (dxcolorcache.size() >= dxcachelimit) dxcolorcache.clear();
  const uint8_t index = nearestPaletteIndex(r, g, b);
  dxcolorcache.emplace(key, index);
  return index;
}

uint32_t dxcolorref(uint32_t v) {
  const PixelFormat& f = dxformat;
  switch (dxstate.dxbpp) {
    case 8:
      return 0x01000000u | (v & 0xFFFFu);
    case 16:
      if (f.rshift == 11) {
        return widen5((v >> 11) & 31) | widen6((v >> 5) & 63) << 8 | widen5(v & 31) << 16;
      }
      return widen5((v >> 10) & 31) | widen5((v >> 5) & 31) << 8 | widen5(v & 31) << 16;
    case 24:
    case 32:
      return ((v >> f.rshift) & 0xFF) | ((v >> f.gshift) & 0xFF) << 8 |
             ((v >> f.bshift) & 0xFF) << 16;
    default:
      return 0;
  }
}

uint32_t dxcolorrgb(uint32_t v) {
  if (dxstate.dxbpp != 8) return dxcolorref(v);
  const PaletteEntry& e = dxpalette[v & 0xFF];
  return static_cast<uint32_t>(e.red) | static_cast<uint32_t>(e.green) << 8 |
         static_cast<uint32_t>(e.blue) << 16;
}

void dxsetpalette(int index, int red, int green, int blue) {
  if (dxstate.dxbpp != 8 || index < 0 || index > 255) return;
  if (!dxstate.dxfullscreen && dxstate.dxdesktopbpp == 8 && (index == 0 || index == 255)) return;
  PaletteEntry& e = dxpalette[index];
  e.red = static_cast<uint8_t>(clampByte(red));
  e.green = static_cast<uint8_t>(clampByte(green));
  e.blue = static_cast<uint8_t>(clampByte(blue));
  // The present converts through dxpalette every frame: no system palette to animate.
  dxpalettepristine = false;
  dxpalettedirty = true;
  emptyColourCaches();
}

void dxresetpalette(bool restore) {
  if (restore) {
    for (int i = 0; i < 256; ++i) {
      dxsetpalette(i, dxstartpalette[i].red, dxstartpalette[i].green, dxstartpalette[i].blue);
    }
  }
  dxpalettepristine = true;
  dxpalettedirty = true;
  emptyColourCaches();
}

const DITHERPATTERN8* dxditherpattern(int red, int green, int blue) {
  const int r = clampByte(red), g = clampByte(green), b = clampByte(blue);
  const uint32_t key = colourKey(r, g, b);
  if (auto it = dxpatterncache.find(key); it != dxpatterncache.end()) return &it->second;
  if (dxpatterncache.size() >= dxcachelimit) dxpatterncache.clear();

  // Error diffusion over 16 steps: each step picks the entry nearest to the running sum and
  // carries what it missed into the next.
  int index[16], dist[16];
  int sr = 0, sg = 0, sb = 0;
  for (int i = 0; i < 16; ++i) {
    sr += r;
    sg += g;
    sb += b;
    const int k = static_cast<int>(dxrgb(clampByte(sr), clampByte(sg), clampByte(sb)) & 0xFF);
    const PaletteEntry& e = dxpalette[k];
    index[i] = k;
    dist[i] = squaredDistance(e, r, g, b);  // to the wanted colour, not to the sums
    sr -= e.red;
    sg -= e.green;
    sb -= e.blue;
  }
  // Farthest first, and among equals the higher index first, so that the thresholds of the
  // ordered pattern spread the far entries as the Bayer order spreads its cells.
  for (int i = 0; i < 15; ++i) {
    for (int j = i + 1; j < 16; ++j) {
      if (dist[i] < dist[j] || (dist[i] == dist[j] && index[i] < index[j])) {
        std::swap(dist[i], dist[j]);
        std::swap(index[i], index[j]);
      }
    }
  }
  DITHERPATTERN8 pattern;
  for (int cell = 0; cell < 16; ++cell) {
    pattern.index[cell] = static_cast<uint8_t>(index[dxditherorder[cell]]);
  }
  return &dxpatterncache.emplace(key, pattern).first->second;
}

}  // namespace dx
