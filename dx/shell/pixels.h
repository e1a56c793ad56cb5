// The back buffer's pixel layouts: the masks of dxformat for each depth, the 3-3-2 start
// palette, and the conversion of a row to XRGB8888 for presenting.
#pragma once

#include <cstdint>

#include "dx/core/state.h"

namespace dx {

// The format description for a depth (8, 16, 24, 32) with the given channel masks of one
// pixel (ignored at 8 bits, where the layout is 3-3-2): shifts, losses, masks repeated over a
// 32-bit word, lowmask, halfmask, topmask, bytesperpixel.
PixelFormat dxmakeformat(int bpp, uint32_t rmask, uint32_t gmask, uint32_t bmask);
// The channel masks of one pixel at a depth; desktopbpp 15 selects 5-5-5 at 16 bits.
void dxchannelmasks(int bpp, int desktopbpp, uint32_t& rmask, uint32_t& gmask, uint32_t& bmask);

// The 3-3-2 start palette: flags 0x41, entries 0 and 255 flags 0x40 when windowed.
void dxbuildstartpalette(PaletteEntry palette[256], bool windowed);

// XRGB8888 of each palette entry.
void dxpalettetoxrgb(const PaletteEntry palette[256], uint32_t out[256]);

// Converts one row of width pixels at the format to XRGB8888. xrgbpalette is used at 8 bits.
void dxconvertrow(const uint8_t* src, uint32_t* dst, int width, const PixelFormat& format,
                  const uint32_t xrgbpalette[256]);

}  // namespace dx
