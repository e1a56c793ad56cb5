// Pixel layouts of the back buffer, the start palette and the present conversion.
#include "dx/shell/pixels.h"

#include "dx/simd/palette.h"
#include "dx/simd/simd.h"

namespace dx {
namespace {

void channel(uint32_t mask, int& shift, int& loss) {
  shift = 0;
  loss = 8;
  if (mask == 0) return;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  int bits = 0;
  while (mask & 1u) {
    mask >>= 1;
    ++bits;
  }
  loss = 8 - bits;
}

// A channel of 8 - loss bits widened to 8 by repeating its top bits below (5 bits:
// c << 3 | c >> 2; 6 bits: c << 2 | c >> 4), as the colours of the other modules read it.
inline uint32_t widen(uint32_t value, int loss) {
  if (loss <= 0) return value & 0xFFu;
  const int bits = 8 - loss;
  if (bits >= loss) return ((value << loss) | (value >> (bits - loss))) & 0xFFu;
  return value * 255u / ((1u << bits) - 1u);
}

}  // namespace

PixelFormat dxmakeformat(int bpp, uint32_t rmask, uint32_t gmask, uint32_t bmask) {
  PixelFormat f;
  if (bpp == 8) {
    f.rmask = 0xE0E0E0E0u;
    f.gmask = 0x1C1C1C1Cu;
    f.bmask = 0x03030303u;
    f.rshift = 5, f.gshift = 2, f.bshift = 0;
    f.rloss = 5, f.gloss = 5, f.bloss = 6;
  } else {
    channel(rmask, f.rshift, f.rloss);
    channel(gmask, f.gshift, f.gloss);
    channel(bmask, f.bshift, f.bloss);
    f.rmask = rmask, f.gmask = gmask, f.bmask = bmask;
    if (bpp == 16) {
      f.rmask |= f.rmask << 16;
      f.gmask |= f.gmask << 16;
      f.bmask |= f.bmask << 16;
    }
  }
  f.allmask = f.rmask | f.gmask | f.bmask;
  uint32_t low = (1u << f.rshift) | (1u << f.gshift) | (1u << f.bshift);
  if (bpp == 8)
    low = (low & 0xFFu) * 0x01010101u;
  else if (bpp == 16)
    low = (low & 0xFFFFu) * 0x00010001u;
  f.lowmask = low;
  f.halfmask = f.allmask & ~f.lowmask;
  f.topmask = f.allmask & ~(f.halfmask >> 1);
  f.bytesperpixel = bpp / 8;
  return f;
}

void dxchannelmasks(int bpp, int desktopbpp, uint32_t& rmask, uint32_t& gmask, uint32_t& bmask) {
  switch (bpp) {
    case 8:
      rmask = 0xE0, gmask = 0x1C, bmask = 0x03;
      break;
    case 16:
      if (desktopbpp == 15)
        rmask = 0x7C00, gmask = 0x03E0, bmask = 0x001F;
      else
        rmask = 0xF800, gmask = 0x07E0, bmask = 0x001F;
      break;
    default:  // 24 and 32: B, G, R bytes (and X at 32)
      rmask = 0xFF0000, gmask = 0xFF00, bmask = 0xFF;
      break;
  }
}

void dxbuildstartpalette(PaletteEntry palette[256], bool windowed) {
  for (int i = 0; i < 256; ++i) {
    palette[i].red = static_cast<uint8_t>((i >> 5) * 255 / 7);
    palette[i].green = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
    palette[i].blue = static_cast<uint8_t>((i & 3) * 255 / 3);
    palette[i].flags = 0x41;
  }
  if (windowed) {  // black and white stay the desktop's
    palette[0].flags = 0x40;
    palette[255].flags = 0x40;
  }
}

void dxpalettetoxrgb(const PaletteEntry palette[256], uint32_t out[256]) {
  for (int i = 0; i < 256; ++i)
    out[i] = (uint32_t{palette[i].red} << 16) | (uint32_t{palette[i].green} << 8) | palette[i].blue;
}

void dxconvertrow(const uint8_t* src, uint32_t* dst, int width, const PixelFormat& format,
                  const uint32_t xrgbpalette[256]) {
  // The vector loops where the processor has them; the loops below are their reference.
  if (format.bytesperpixel == 1 && simd::convertPaletteRow(src, dst, width, xrgbpalette)) return;
  if (simd::convertRow(src, dst, width, format, xrgbpalette)) return;
  switch (format.bytesperpixel) {
    case 1: {
      // Four a turn: a one-pixel loop runs at half speed wherever its few bytes of code happen
      // to straddle a 64-byte line.
      int i = 0;
      for (; i + 4 <= width; i += 4) {
        dst[i] = xrgbpalette[src[i]];
        dst[i + 1] = xrgbpalette[src[i + 1]];
        dst[i + 2] = xrgbpalette[src[i + 2]];
        dst[i + 3] = xrgbpalette[src[i + 3]];
      }
      for (; i < width; ++i) dst[i] = xrgbpalette[src[i]];
      break;
    }
    case 2: {
      const uint32_t rbits = 0xFFu >> format.rloss, gbits = 0xFFu >> format.gloss,
                     bbits = 0xFFu >> format.bloss;
      for (int i = 0; i < width; ++i) {
        const uint32_t v = uint32_t{src[2 * i]} | (uint32_t{src[2 * i + 1]} << 8);
        const uint32_t r = widen((v >> format.rshift) & rbits, format.rloss);
        const uint32_t g = widen((v >> format.gshift) & gbits, format.gloss);
        const uint32_t b = widen((v >> format.bshift) & bbits, format.bloss);
        dst[i] = (r << 16) | (g << 8) | b;
      }
      break;
    }
    case 3:  // bytes B, G, R
      for (int i = 0; i < width; ++i)
        dst[i] = uint32_t{src[3 * i]} | (uint32_t{src[3 * i + 1]} << 8) |
                 (uint32_t{src[3 * i + 2]} << 16);
      break;
    case 4:
      for (int i = 0; i < width; ++i)
        dst[i] = (uint32_t{src[4 * i]} | (uint32_t{src[4 * i + 1]} << 8) |
                  (uint32_t{src[4 * i + 2]} << 16));
      break;
    default:
      break;
  }
}

}  // namespace dx
