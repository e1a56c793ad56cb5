// The pixel loops for SSE2, 16 bytes at a time: the baseline of every x86-64 processor.
#include "dx/simd/simd.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include "dx/simd/kernels.h"

namespace {

// Supplies the 128-bit vector types and stateless operations from which Loops builds its kernels.
// Tests reduce a vector to one bool, while the other operations return vectors or fill two.
// sse2Kernels passes on what Loops makes of them.
struct Sse2 {
  static constexpr int N = 16;
  using B = uint8_t __attribute__((vector_size(16)));
  using W = uint16_t __attribute__((vector_size(16)));
  using D = uint32_t __attribute__((vector_size(16)));
  using SW = int16_t __attribute__((vector_size(16)));
  static constexpr bool hasShuffle = false;

  // Zero bytes compare to 0xFF, so a single nonzero byte clears its bit in the 16-bit mask.
  static bool allZero(B v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(reinterpret_cast<__m128i>(v), _mm_setzero_si128())) ==
           0xFFFF;
  }
  // Reads just each byte's top bit, so v must hold 0x00 or 0xFF bytes; 0x80 would pass too.
  static bool allOnes(B v) { return _mm_movemask_epi8(reinterpret_cast<__m128i>(v)) == 0xFFFF; }
  static bool noneIn(B v, B mask) { return allZero(v & mask); }
  static W mulHigh(W a, W b) {
    return reinterpret_cast<W>(
        _mm_mulhi_epu16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
  }
  // With Bytes = 4, bytes 12-15 of before land in 0-3 and bytes 0-11 of here in 4-15.
  template <int Bytes>
  static B joinUp(B before, B here) {
    return reinterpret_cast<B>(
        _mm_or_si128(_mm_slli_si128(reinterpret_cast<__m128i>(here), Bytes),
                     _mm_srli_si128(reinterpret_cast<__m128i>(before), 16 - Bytes)));
  }
  template <int Bytes>
  static B shiftDown(B v) {
    return reinterpret_cast<B>(_mm_srli_si128(reinterpret_cast<__m128i>(v), Bytes));
  }
  // Selects bit by bit: a partly set mask byte mixes bits of a and b.
  static B blend(B on, B a, B b) { return (a & on) | (b & ~on); }
  static B andNot(B a, B b) { return ~a & b; }
  // Low 0x5678 and high 0x1234 give 0x12345678; out[0] takes lanes 0-3, out[1] lanes 4-7.
  static void zip16(W low, W high, D out[2]) {
    const __m128i l = reinterpret_cast<__m128i>(low), h = reinterpret_cast<__m128i>(high);
    out[0] = reinterpret_cast<D>(_mm_unpacklo_epi16(l, h));
    out[1] = reinterpret_cast<D>(_mm_unpackhi_epi16(l, h));
  }
};

}  // namespace

namespace dx::simd {
const Kernels& sse2Kernels() { return Loops<Sse2>::kernels(); }
}  // namespace dx::simd

#endif
