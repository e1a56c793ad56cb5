// The 8-bit present conversion in vector form: one row of palette indices to XRGB8888.
#pragma once

#include <cstdint>

namespace dx::simd {

// dst[i] = xrgbpalette[src[i]] for width pixels, at the SSE2 level and above (the same loop
// serves AVX2: the table reads bound it, not the vector width). False at the plain level.
bool convertPaletteRow(const uint8_t* src, uint32_t* dst, int width, const uint32_t xrgbpalette[256]);

}  // namespace dx::simd
