// The keyed copy written once for any vector width; keyed_sse2.cpp and keyed_avx2.cpp include
// it under their own target after the vector operations they need (everything here has
// internal linkage, so each target keeps its own copy).
//
// A Keys class provides: V and N (a vector of N bytes); load, store (unaligned); zero();
// zero8, zero16, zero32 (all ones in each lane of that width that is 0); both, either (and,
// or); none(marks) (no byte of a vector of 0 or 0xFF bytes is 0xFF); blend(s, d, keep) (d where
// keep, else s); next<k>(x, y) (the bytes of x from k on, then the first of y) and prev<k>(w, x)
// (the last k bytes of w, then x).
//
// Every vector is written: the source where its pixel is not 0, else the destination's own
// bytes, so there is no branch on the pixels (but one at 24 bits, where a unit without a zero
// byte skips its costly pixel tests). A row that is not a whole number of units ends
// with a unit that overlaps the one before it; it is made from the destination as it was
// before the row was written, so the bytes both write get the same values (and its loads do
// not wait on the stores just made).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

template <class K>
struct KeyedLoops {
  using V = typename K::V;
  static constexpr int N = K::N;

  // The bytes that start a 3-byte pixel in a group of three vectors.
  struct PixelStarts {
    alignas(32) uint8_t bytes[3 * N];
  };
  static constexpr PixelStarts starts = [] {
    PixelStarts s{};
    for (int i = 0; i < 3 * N; ++i) s.bytes[i] = i % 3 == 0 ? 0xFF : 0;
    return s;
  }();

  // All ones on a pixel's first byte when its three bytes are 0 (z: the zero bytes, after:
  // those of the next vector; the last pixel of a unit ends inside it, so zeros may follow).
  static V firstBytes(V z, V after, const uint8_t* startBytes) {
    return K::both(K::both(z, K::load(startBytes)),
                   K::both(K::template next<1>(z, after), K::template next<2>(z, after)));
  }
  // The first byte's mark spread over the pixel's other two bytes.
  static V spreadFirst(V before, V f) {
    return K::either(f, K::either(K::template prev<1>(before, f), K::template prev<2>(before, f)));
  }

  // One unit of a row: a vector, or three at 3 bytes a pixel so that pixels start at the
  // same bytes in every unit.
  template <int Bpp>
  struct Unit {
    static constexpr int vectors = Bpp == 3 ? 3 : 1;
    static constexpr int bytes = vectors * N;
    V v[vectors];

    static Unit make(const uint8_t* s, const uint8_t* d) {
      Unit u;
      if constexpr (Bpp == 3) {
        // Written out by vector: the compiler keeps named vectors in registers.
        const V s0 = K::load(s), s1 = K::load(s + N), s2 = K::load(s + 2 * N);
        const V z0 = K::zero8(s0), z1 = K::zero8(s1), z2 = K::zero8(s2);
        if (K::none(K::either(z0, K::either(z1, z2)))) {  // no zero byte, so no zero pixel
          u.v[0] = s0, u.v[1] = s1, u.v[2] = s2;
          return u;
        }
        const V f0 = firstBytes(z0, z1, starts.bytes), f1 = firstBytes(z1, z2, starts.bytes + N),
                f2 = firstBytes(z2, K::zero(), starts.bytes + 2 * N);
        u.v[0] = K::blend(s0, K::load(d), spreadFirst(K::zero(), f0));
        u.v[1] = K::blend(s1, K::load(d + N), spreadFirst(f0, f1));
        u.v[2] = K::blend(s2, K::load(d + 2 * N), spreadFirst(f1, f2));
      } else {
        const V source = K::load(s);
        const V keep = Bpp == 1   ? K::zero8(source)
                       : Bpp == 2 ? K::zero16(source)
                                  : K::zero32(source);
        u.v[0] = K::blend(source, K::load(d), keep);
      }
      return u;
    }
    void put(uint8_t* d) const {
      K::store(d, v[0]);
      if constexpr (vectors == 3) {
        K::store(d + N, v[1]);
        K::store(d + 2 * N, v[2]);
      }
    }
  };

  // Rows of at least one unit.
  template <int Bpp>
  static void rows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                   int width, int height) {
    using U = Unit<Bpp>;
    const int n = width * Bpp;
    const int whole = n / U::bytes * U::bytes;
    const int lastAt = n - U::bytes;
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
      U last;
      if (whole != n) last = U::make(src + lastAt, dst + lastAt);
      // The lines just past this row: where a row of tiles puts its next tile.
      __builtin_prefetch(dst + n, 1);
      __builtin_prefetch(dst + n + 64, 1);
      for (int i = 0; i < whole; i += U::bytes) U::make(src + i, dst + i).put(dst + i);
      if (whole != n) last.put(dst + lastAt);
    }
  }
};

// Rows too short for any unit, a pixel at a time.
inline void keyedPixels(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                        int width, int height, int bpp) {
  for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
    for (int x = 0; x < width; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, src + x * bpp, bpp);
      if (v != 0) std::memcpy(dst + x * bpp, &v, bpp);
    }
  }
}

// The widest of the Keys classes (widest first) whose unit fits in a row.
template <int Bpp, class First, class... Rest>
void keyedRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
               int height) {
  if (static_cast<int64_t>(width) * Bpp >= KeyedLoops<First>::template Unit<Bpp>::bytes) {
    KeyedLoops<First>::template rows<Bpp>(dst, dstPitch, src, srcPitch, width, height);
  } else if constexpr (sizeof...(Rest) > 0) {
    keyedRows<Bpp, Rest...>(dst, dstPitch, src, srcPitch, width, height);
  } else {
    keyedPixels(dst, dstPitch, src, srcPitch, width, height, Bpp);
  }
}

template <class... Keys>
bool copyKeyedWith(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                   int height, int bpp) {
  if (width <= 0 || height <= 0) return bpp >= 1 && bpp <= 4;
  switch (bpp) {
    case 1:
      keyedRows<1, Keys...>(dst, dstPitch, src, srcPitch, width, height);
      return true;
    case 2:
      keyedRows<2, Keys...>(dst, dstPitch, src, srcPitch, width, height);
      return true;
    case 3:
      keyedRows<3, Keys...>(dst, dstPitch, src, srcPitch, width, height);
      return true;
    case 4:
      keyedRows<4, Keys...>(dst, dstPitch, src, srcPitch, width, height);
      return true;
    default:
      return false;
  }
}

// 16-byte vectors with SSE2 alone (the baseline), also the narrow step of the AVX2 copy.
struct Keys128 {
  using V = __m128i;
  static constexpr int N = 16;
  static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V zero() { return _mm_setzero_si128(); }
  static V zero8(V v) { return _mm_cmpeq_epi8(v, zero()); }
  static V zero16(V v) { return _mm_cmpeq_epi16(v, zero()); }
  static V zero32(V v) { return _mm_cmpeq_epi32(v, zero()); }
  static V both(V a, V b) { return _mm_and_si128(a, b); }
  static V either(V a, V b) { return _mm_or_si128(a, b); }
  static bool none(V marks) { return _mm_movemask_epi8(marks) == 0; }
  static V blend(V s, V d, V keep) {
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, s));
  }
  template <int k>
  static V next(V x, V y) {
    return _mm_or_si128(_mm_srli_si128(x, k), _mm_slli_si128(y, 16 - k));
  }
  template <int k>
  static V prev(V w, V x) {
    return _mm_or_si128(_mm_slli_si128(x, k), _mm_srli_si128(w, 16 - k));
  }
};

}  // namespace
