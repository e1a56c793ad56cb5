// The keyed copy with AVX2 vectors (16-byte ones for rows too short for them); built for AVX2
// only, and called only where the processor has it.
#include "dx/simd/keyed.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dx/simd/avx2_begin.h"
#include "dx/simd/keyed_loops.h"

namespace {

struct Keys256 {
  using V = __m256i;
  static constexpr int N = 32;
  static V load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V zero() { return _mm256_setzero_si256(); }
  static V zero8(V v) { return _mm256_cmpeq_epi8(v, zero()); }
  static V zero16(V v) { return _mm256_cmpeq_epi16(v, zero()); }
  static V zero32(V v) { return _mm256_cmpeq_epi32(v, zero()); }
  static V both(V a, V b) { return _mm256_and_si256(a, b); }
  static V either(V a, V b) { return _mm256_or_si256(a, b); }
  static bool none(V marks) { return _mm256_testz_si256(marks, marks); }
  static V blend(V s, V d, V keep) { return _mm256_blendv_epi8(s, d, keep); }
  // The byte shifts work within 128-bit halves; the half-swapped pair feeds them across.
  template <int k>
  static V next(V x, V y) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(x, y, 0x21), x, k);
  }
  template <int k>
  static V prev(V w, V x) {
    return _mm256_alignr_epi8(x, _mm256_permute2x128_si256(w, x, 0x21), 16 - k);
  }
};

}  // namespace

namespace dx::simd {

bool copyKeyedAvx2(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                   int height, int bytesPerPixel) {
  return copyKeyedWith<Keys256, Keys128>(dst, dstPitch, src, srcPitch, width, height,
                                         bytesPerPixel);
}

}  // namespace dx::simd

#include "dx/simd/avx2_end.h"

#else
namespace dx::simd {
bool copyKeyedAvx2(uint8_t*, int, const uint8_t*, int, int, int, int) { return false; }
}  // namespace dx::simd
#endif
