// The 8-bit present conversion in vector form: one row of palette indices to XRGB8888.
#pragma once

#include <cstdint>

namespace dx::simd {

// dst[i] = xrgbpalette[src[i]] for width pixels, at the SSE2 level and above: the AVX2 field
// path below where it applies, else eight indices a word. False at the plain level.
bool convertPaletteRow(const uint8_t* src, uint32_t* dst, int width,
                       const uint32_t xrgbpalette[256]);

// The same with AVX2 byte shuffles, for a palette whose entries are made of three fields
// (red from the index's top three bits, green the next three, blue the last two; nothing
// above the colour), as the 3-3-2 start palette and its fades are; false for any other
// palette. Only where the processor has AVX2.
bool convertFieldPaletteRowAvx2(const uint8_t* src, uint32_t* dst, int width,
                                const uint32_t xrgbpalette[256]);

}  // namespace dx::simd
