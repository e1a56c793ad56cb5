// The 8-bit present conversion: the AVX2 field path for palettes made of three fields, else
// eight indices read as one word and four looked-up colours gathered in a vector and stored
// together, so a pixel costs one table read and a quarter of a store instead of a byte read, a
// table read and a store.
#include "dx/simd/palette.h"

#include <cstring>

#include "dx/simd/simd.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace dx::simd {

#if defined(__x86_64__)
namespace {

// The colours of the four indices in the bytes of q, lowest byte first.
inline __m128i fourColours(uint32_t q, const uint32_t* palette) {
  const __m128i a =
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(palette[q & 0xFF])),
                         _mm_cvtsi32_si128(static_cast<int>(palette[(q >> 8) & 0xFF])));
  const __m128i b =
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(palette[(q >> 16) & 0xFF])),
                         _mm_cvtsi32_si128(static_cast<int>(palette[q >> 24])));
  return _mm_unpacklo_epi64(a, b);
}

}  // namespace
#endif

bool convertPaletteRow(const uint8_t* src, uint32_t* dst, int width,
                       const uint32_t xrgbpalette[256]) {
#if defined(__x86_64__)
  if (level() == Level::plain) return false;
  if (level() == Level::avx2 && convertFieldPaletteRowAvx2(src, dst, width, xrgbpalette))
    return true;
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    uint64_t indices;
    std::memcpy(&indices, src + i, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     fourColours(static_cast<uint32_t>(indices), xrgbpalette));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4),
                     fourColours(static_cast<uint32_t>(indices >> 32), xrgbpalette));
  }
  for (; i < width; ++i) dst[i] = xrgbpalette[src[i]];
  return true;
#else
  (void)src, (void)dst, (void)width, (void)xrgbpalette;
  return false;
#endif
}

}  // namespace dx::simd
