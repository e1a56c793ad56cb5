// The pixel loops for AVX2, 32 bytes at a time, with byte shuffles for table lookups, the
// multiply-add of byte pairs and the 24-bit unpacking; used only where the processor has AVX2.
#include "dx/simd/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dx/simd/pixelops.h"

// Everything below, and only that, is built for AVX2: the shared headers above keep their
// plain build, so no inline function of theirs is ever taken in an AVX2 form elsewhere.
#include "dx/simd/avx2_begin.h"
#include "dx/simd/kernels.h"

namespace {

struct Avx2 {
  static constexpr int N = 32;
  using B = uint8_t __attribute__((vector_size(32)));
  using W = uint16_t __attribute__((vector_size(32)));
  using D = uint32_t __attribute__((vector_size(32)));
  using SW = int16_t __attribute__((vector_size(32)));
  static constexpr bool hasShuffle = true;

  static __m256i m(B v) { return reinterpret_cast<__m256i>(v); }
  static __m256i m(W v) { return reinterpret_cast<__m256i>(v); }

  static bool allZero(B v) { return _mm256_testz_si256(m(v), m(v)); }
  static bool allOnes(B v) { return _mm256_movemask_epi8(m(v)) == -1; }
  static bool noneIn(B v, B mask) { return _mm256_testz_si256(m(v), m(mask)); }
  static W mulHigh(W a, W b) { return reinterpret_cast<W>(_mm256_mulhi_epu16(m(a), m(b))); }
  // Across the two 128-bit halves: the permutes supply the bytes that cross the middle.
  template <int Bytes>
  static B joinUp(B before, B here) {
    return reinterpret_cast<B>(_mm256_alignr_epi8(
        m(here), _mm256_permute2x128_si256(m(before), m(here), 0x21), 16 - Bytes));
  }
  template <int Bytes>
  static B shiftDown(B v) {
    return reinterpret_cast<B>(
        _mm256_alignr_epi8(_mm256_permute2x128_si256(m(v), m(v), 0x81), m(v), Bytes));
  }
  static B blend(B on, B a, B b) {
    return reinterpret_cast<B>(_mm256_blendv_epi8(m(b), m(a), m(on)));
  }
  static B andNot(B a, B b) { return reinterpret_cast<B>(_mm256_andnot_si256(m(a), m(b))); }
  static B shuffle(B table, B index) {
    return reinterpret_cast<B>(_mm256_shuffle_epi8(m(table), m(index)));
  }
  static W maddubs(B unsignedBytes, B signedBytes) {
    return reinterpret_cast<W>(_mm256_maddubs_epi16(m(unsignedBytes), m(signedBytes)));
  }
  static void zip8(B a, B b, B& low, B& high) {
    low = reinterpret_cast<B>(_mm256_unpacklo_epi8(m(a), m(b)));
    high = reinterpret_cast<B>(_mm256_unpackhi_epi8(m(a), m(b)));
  }
  static B pack16(W low, W high) {
    return reinterpret_cast<B>(_mm256_packus_epi16(m(low), m(high)));
  }
  static W shiftSigned8(W v) { return reinterpret_cast<W>(_mm256_srai_epi16(m(v), 8)); }
  static B packSigned(W low, W high) {
    return reinterpret_cast<B>(_mm256_packs_epi16(m(low), m(high)));
  }
  // The unpacks work within each 128-bit half; the permutes put the pixels back in order.
  static void zip16(W low, W high, D out[2]) {
    const __m256i a = _mm256_unpacklo_epi16(m(low), m(high)),
                  b = _mm256_unpackhi_epi16(m(low), m(high));
    out[0] = reinterpret_cast<D>(_mm256_permute2x128_si256(a, b, 0x20));
    out[1] = reinterpret_cast<D>(_mm256_permute2x128_si256(a, b, 0x31));
  }
  static D expand24(const uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i halves =
        _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
    const __m256i spread =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                         0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return reinterpret_cast<D>(_mm256_shuffle_epi8(halves, spread));
  }
};

}  // namespace

namespace dx::simd {
const Kernels& avx2Kernels() { return Loops<Avx2>::kernels(); }
}  // namespace dx::simd

#include "dx/simd/avx2_end.h"
#endif
