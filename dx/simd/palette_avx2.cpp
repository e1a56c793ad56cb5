// The 8-bit present conversion with AVX2 for palettes made of three independent fields: when
// every entry's red depends only on the index's top three bits, green on the next three and
// blue on the last two (the 3-3-2 start palette and every fade of it), each colour byte is one
// 16-entry byte-shuffle lookup, 32 pixels at a time. Any other palette is left to the lookup.
#include "dx/simd/palette.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#include "dx/simd/avx2_begin.h"

namespace {

// The palette's three fields, each as a 16-byte shuffle table (in both halves), when the
// palette is made of them exactly (and has no bits above the colour).
bool separateFields(const uint32_t* palette, __m256i& reds, __m256i& greens, __m256i& blues) {
  alignas(16) uint8_t r[16] = {}, g[16] = {}, b[16] = {};
  for (int i = 0; i < 8; ++i) r[i] = static_cast<uint8_t>(palette[i << 5] >> 16);
  for (int i = 0; i < 8; ++i) g[i] = static_cast<uint8_t>(palette[i << 2] >> 8);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(palette[i]);
  // Entries 8k .. 8k + 7 share red field k / 4 and take green fields 2(k % 4) and 2(k % 4) + 1.
  const __m256i blueRun = _mm256_setr_epi32(b[0], b[1], b[2], b[3], b[0], b[1], b[2], b[3]);
  __m256i greenRuns[4];
  for (int j = 0; j < 4; ++j) {
    const int low = g[2 * j] << 8, high = g[2 * j + 1] << 8;
    greenRuns[j] =
        _mm256_or_si256(_mm256_setr_epi32(low, low, low, low, high, high, high, high), blueRun);
  }
  __m256i differ = _mm256_setzero_si256();
  for (int red = 0; red < 8; ++red) {
    const __m256i redRun = _mm256_set1_epi32(r[red] << 16);
    for (int j = 0; j < 4; ++j) {
      const __m256i entries =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(palette + 32 * red + 8 * j));
      differ =
          _mm256_or_si256(differ, _mm256_xor_si256(entries, _mm256_or_si256(redRun, greenRuns[j])));
    }
  }
  if (!_mm256_testz_si256(differ, differ)) return false;
  reds = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(r)));
  greens = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(g)));
  blues = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(b)));
  return true;
}

}  // namespace

namespace dx::simd {

bool convertFieldPaletteRowAvx2(const uint8_t* src, uint32_t* dst, int width,
                                const uint32_t xrgbpalette[256]) {
  __m256i reds, greens, blues;
  if (!separateFields(xrgbpalette, reds, greens, blues)) return false;
  const __m256i three = _mm256_set1_epi8(3), seven = _mm256_set1_epi8(7),
                zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    // The 16-bit shifts bring the next byte's low bits into each byte's top; the masks drop them.
    const __m256i r = _mm256_shuffle_epi8(reds, _mm256_and_si256(_mm256_srli_epi16(v, 5), seven));
    const __m256i g = _mm256_shuffle_epi8(greens, _mm256_and_si256(_mm256_srli_epi16(v, 2), seven));
    const __m256i b = _mm256_shuffle_epi8(blues, _mm256_and_si256(v, three));
    // Bytes B, G, R, 0 of each pixel; the unpacks work within halves, the permutes restore order.
    const __m256i bgLow = _mm256_unpacklo_epi8(b, g), bgHigh = _mm256_unpackhi_epi8(b, g);
    const __m256i rLow = _mm256_unpacklo_epi8(r, zero), rHigh = _mm256_unpackhi_epi8(r, zero);
    const __m256i p0 = _mm256_unpacklo_epi16(bgLow, rLow), p1 = _mm256_unpackhi_epi16(bgLow, rLow);
    const __m256i p2 = _mm256_unpacklo_epi16(bgHigh, rHigh),
                  p3 = _mm256_unpackhi_epi16(bgHigh, rHigh);
    __m256i* out = reinterpret_cast<__m256i*>(dst + x);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
    _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
  }
  for (; x < width; ++x) dst[x] = xrgbpalette[src[x]];
  return true;
}

}  // namespace dx::simd

#include "dx/simd/avx2_end.h"

#else
namespace dx::simd {
bool convertFieldPaletteRowAvx2(const uint8_t*, uint32_t*, int, const uint32_t*) { return false; }
}  // namespace dx::simd
#endif
