// The vector pixel loops written once for any vector width. Each SIMD target's file includes
// this after defining its Isa (vector types and the few operations that need the target's own
// instructions), so every target gets its own copy compiled for it; everything here has
// internal linkage, so no copy built for one target can stand in for another's.
//
// Isa provides: N (bytes per vector); B, W, D (vectors of 8-, 16- and 32-bit unsigned lanes), SW
// (signed 16-bit lanes);
// allZero(B), allOnes(B), noneIn(B v, B mask) (v & mask all 0), blend(B on, B a, B b) (a
// where on is all ones, b where it is 0), andNot(B a, B b) (~a & b), mulHigh(W, W) (high
// halves of the unsigned 16-bit products), shiftDown<n>(B) (the bytes n places to lower addresses,
// 0 coming in), joinUp<n>(B before, B here) (here n places to higher addresses, the last n bytes
// of before coming in); zip16(W low, W high, D out[2]) (16-bit lanes interleaved into
// 32-bit lanes, in pixel order); hasShuffle and, with it, shuffle(table, index) (a 16-entry
// byte table lookup in each 128-bit half), maddubs(B unsigned, B signed), zip8(B, B, B& low,
// B& high), pack16(W, W), shiftSigned8(W) (arithmetic shift by 8) and packSigned(W, W) (byte
// pairs and back, unsigned and signed), expand24(const uint8_t*) (8 pixels of 3
// bytes, from 32 readable bytes, into XRGB lanes).
//
// Row layout: a row's bytes are taken N at a time; constants that differ along a row (the
// 3-byte pixels of 24 bits, the 4-pixel screen-door patterns) are laid out over 3 * N bytes,
// which every pixel size and pattern period divides, so vector k of a group of three uses
// constant k. A row's last partial vector goes through a copy on the stack and only its own
// bytes are written back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dx/simd/pixelops.h"
#include "dx/simd/simd.h"

namespace {

using dx::pixelops::Field;
using dx::pixelops::Layout;
using dx::pixelops::Source;
using dx::pixelops::Target;

template <class V>
inline V loadv(const uint8_t* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
inline void storev(uint8_t* p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

template <class I>
struct Loops {
  static constexpr int N = I::N;
  using B = typename I::B;
  using W = typename I::W;
  using D = typename I::D;
  using SW = typename I::SW;

  // ---- constants laid along a row ----------------------------------------------------------

  struct Tiled {
    alignas(32) uint8_t bytes[3 * N];
    B at(int k) const { return loadv<B>(bytes + k * N); }
  };
  // The same pixel value in every pixel (bytes of the value, least significant first).
  static Tiled tile(uint32_t perPixel, int bpp) {
    Tiled t;
    for (int b = 0; b < 3 * N; ++b) t.bytes[b] = static_cast<uint8_t>(perPixel >> (8 * (b % bpp)));
    return t;
  }
  // All bits of pixel j set when byte (j mod 4) of the screen-door mask row is on.
  static Tiled tileMask(uint32_t maskRow, int bpp) {
    Tiled t;
    for (int b = 0; b < 3 * N; ++b)
      t.bytes[b] = ((maskRow >> (8 * ((b / bpp) & 3))) & 0xFF) ? 0xFF : 0;
    return t;
  }
  // Even or odd bytes of a tiled value, each in a 16-bit lane, times a factor.
  static Tiled tileBytesTimes(const Tiled& in, int odd, uint32_t factor) {
    Tiled t;
    for (int j = 0; j < 3 * N / 2; ++j) {
      const uint16_t v = static_cast<uint16_t>(in.bytes[2 * j + odd] * factor);
      std::memcpy(t.bytes + 2 * j, &v, 2);
    }
    return t;
  }

  // ---- row drivers --------------------------------------------------------------------------

  // op.row(y): false leaves row y alone. op.word(d, k) gives the new vector. Row drivers are
  // flattened: an op's word left out of line costs a call and its vectors' trip through memory
  // at every vector (as GCC does once a driver's loop grows past its inlining limits).
  template <class Op>
  [[gnu::flatten]] static void fillRows(const Target& t, int bpp, Op& op) {
    const int n = t.width * bpp;
    for (int y = 0; y < t.height; ++y) {
      if (!op.row(y)) continue;
      uint8_t* d = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch;
      int i = 0;
      for (; i + 3 * N <= n; i += 3 * N) {
        storev(d + i, op.word(loadv<B>(d + i), 0));
        storev(d + i + N, op.word(loadv<B>(d + i + N), 1));
        storev(d + i + 2 * N, op.word(loadv<B>(d + i + 2 * N), 2));
      }
      int k = 0;
      for (; i + N <= n; i += N, ++k) storev(d + i, op.word(loadv<B>(d + i), k));
      if (i < n) {
        uint8_t tail[N] = {};
        std::memcpy(tail, d + i, n - i);
        storev(tail, op.word(loadv<B>(tail), k));
        std::memcpy(d + i, tail, n - i);
      }
    }
  }

  // ---- channel arithmetic in 16-bit lanes ---------------------------------------------------

  // One pixel per 16-bit lane: each field f becomes (f * keep + weighted_f) >> scaleshift.
  struct FieldBlend {
    int shift[3];
    uint16_t max[3], weighted[3];
    uint16_t keep;
    int scaleshift;
    W apply(W o) const {
      W r = o & 0;
      for (int i = 0; i < 3; ++i) {
        const W x = (o >> shift[i]) & max[i];
        r |= ((x * keep + weighted[i]) >> scaleshift) << shift[i];
      }
      return r;
    }
  };
  static FieldBlend fieldBlend(const Layout& l, uint32_t colour, dx::pixelops::Weight w) {
    FieldBlend f{};
    const Field* fs[3] = {&l.red, &l.green, &l.blue};
    for (int i = 0; i < 3; ++i) {
      f.shift[i] = fs[i]->shift;
      f.max[i] = static_cast<uint16_t>(fs[i]->max());
      f.weighted[i] = static_cast<uint16_t>(((colour >> fs[i]->shift) & fs[i]->max()) * w.a);
    }
    f.keep = static_cast<uint16_t>(w.scale - w.a);
    f.scaleshift = w.scale == 32 ? 5 : w.scale == 1024 ? 10 : 8;
    return f;
  }

  // One pixel per 16-bit lane, destination d and source s: each field becomes
  // (d_f * (32 - w) + s_f * w) >> 5, worked out as d_f * 32 + (s_f - d_f) * w modulo 65536
  // (the true value lies in 0..2016).
  struct FieldMix {
    int shift[3];
    uint16_t max[3];
    uint16_t w;
    W apply(W d, W s) const {
      W r = d & 0;
      for (int i = 0; i < 3; ++i) {
        const W xd = (d >> shift[i]) & max[i], xs = (s >> shift[i]) & max[i];
        r |= (((xd << 5) + (xs - xd) * w) >> 5) << shift[i];
      }
      return r;
    }
  };

  // Channels of 8 bits on byte boundaries (24 and 32 bits in the usual layout).
  static bool bytesAligned(const Layout& l) {
    for (const Field* f : {&l.red, &l.green, &l.blue})
      if (f->bits != 8 || f->shift % 8 != 0) return false;
    return true;
  }
  // Fields that fit the 16-bit lane arithmetic (each at most 8 bits, inside the pixel).
  static bool smallFields(const Layout& l) {
    for (const Field* f : {&l.red, &l.green, &l.blue})
      if (f->bits < 1 || f->bits > 8 || f->shift + f->bits > 8 * l.bytesperpixel) return false;
    return true;
  }
  static bool usable(const Target& t, const Layout& l) {
    return t.width > 0 && t.height > 0 && l.bytesperpixel >= 1 && l.bytesperpixel <= 4;
  }

  // ---- fills ----------------------------------------------------------------------------------

  // 24 and 32 bits: (o * keep + c * a) >> 8 per byte, even and odd bytes in 16-bit lanes.
  struct FillAlphaBytes {
    Tiled low, high, channels;
    uint16_t keep;
    bool row(int) { return true; }
    B word(B o, int k) const {
      const W ow = reinterpret_cast<W>(o);
      const W lo = ((ow & 0xFF) * keep + reinterpret_cast<W>(low.at(k))) >> 8;
      const W hi = ((ow >> 8) * keep + reinterpret_cast<W>(high.at(k))) & 0xFF00;
      return reinterpret_cast<B>(lo | hi) & channels.at(k);
    }
  };
  // 24 and 32 bits by multiply-add, for a weight of the old pixel below 256: the old bytes
  // taken as signed (o - 128) against the weights (keep, 0) and (0, keep) give keep * o for
  // the even and the odd bytes in 16-bit lanes, without masking or shifting them apart; the
  // constants add back 128 * keep and the colour's share. Bytes outside the channels have
  // weight and constant 0 and come out 0.
  struct FillAlphaBytesMadd {
    Tiled evenWeights, oddWeights, evenAdd, oddAdd;
    bool row(int) { return true; }
    B word(B o, int k) const {
      const B x = o ^ 0x80;
      const W lo = I::maddubs(evenWeights.at(k), x) + reinterpret_cast<W>(evenAdd.at(k));
      const W hi = I::maddubs(oddWeights.at(k), x) + reinterpret_cast<W>(oddAdd.at(k));
      return reinterpret_cast<B>((lo >> 8) | (hi & 0xFF00));
    }
  };
  static FillAlphaBytesMadd fillAlphaBytesMadd(const Tiled& colour, const Tiled& channels,
                                               uint32_t keep, uint32_t a) {
    FillAlphaBytesMadd op{};
    for (int j = 0; j < 3 * N / 2; ++j) {
      for (int odd = 0; odd < 2; ++odd) {
        const int b = 2 * j + odd;
        const uint32_t weight = channels.bytes[b] ? keep : 0;
        const uint16_t add =
            channels.bytes[b] ? static_cast<uint16_t>(colour.bytes[b] * a + 128 * keep) : 0;
        (odd ? op.oddWeights : op.evenWeights).bytes[b] = static_cast<uint8_t>(weight);
        (odd ? op.evenWeights : op.oddWeights).bytes[b] = 0;
        std::memcpy((odd ? op.oddAdd : op.evenAdd).bytes + 2 * j, &add, 2);
      }
    }
    return op;
  }
  // 16 bits in the two usual layouts, with the field positions known to the compiler: the top
  // field of 5-6-5 needs no mask, the bottom one no shift. The red sum V = r * keep + red is
  // below 32 * 1024, so V << (RedShift - 10), worked with both terms scaled, stays below 65536
  // and its field bits are (V >> 10) << RedShift: one mask in place of two shifts.
  template <int RedShift, int GreenBits>
  struct FillAlpha16Fixed {
    uint16_t keep, red, green, blue;  // the old pixel's weight; the colour's fields times theirs
    bool row(int) { return true; }
    B word(B ob, int) const {
      static_assert(RedShift == 10 || RedShift == 11);
      constexpr int greenMax = (1 << GreenBits) - 1, up = RedShift - 10;
      const W o = reinterpret_cast<W>(ob);
      const W redField =
          RedShift + 5 == 16 ? o >> RedShift : (o >> RedShift) & 31;  // 5-5-5: not the top bit
      const W r =
          (redField * static_cast<uint16_t>(keep << up) + static_cast<uint16_t>(red << up)) &
          (31u << RedShift);
      const W g = ((((o >> 5) & greenMax) * keep + green) >> 5) & (greenMax << 5);
      const W b = ((o & 31) * keep + blue) >> 10;
      return reinterpret_cast<B>(r | g | b);
    }
  };
  // 16 bits: the fields of each pixel in its 16-bit lane.
  struct FillAlpha16 {
    FieldBlend f;
    bool row(int) { return true; }
    B word(B o, int) const { return reinterpret_cast<B>(f.apply(reinterpret_cast<W>(o))); }
  };
  // 8 bits without a table lookup: even and odd pixels each in a 16-bit lane.
  struct FillAlpha8 {
    FieldBlend f;
    bool row(int) { return true; }
    B word(B o, int) const {
      const W ow = reinterpret_cast<W>(o);
      return reinterpret_cast<B>(f.apply(ow & 0xFF) | (f.apply(ow >> 8) << 8));
    }
  };
  // 8 bits by table: each 3-3-2 field's new value looked up by its old one.
  struct FillTable8 {
    B red, green, blue;  // 16-entry tables (8, 8 and 4 used), repeated in each 128-bit half
    bool row(int) { return true; }
    B word(B o, int) const {
      const W ow = reinterpret_cast<W>(o);
      const B r = reinterpret_cast<B>(ow >> 5) & 7, g = reinterpret_cast<B>(ow >> 2) & 7, b = o & 3;
      return I::shuffle(red, r) | I::shuffle(green, g) | I::shuffle(blue, b);
    }
  };

  static bool fillAlpha(const Target& t, const Layout& l, uint32_t colour, int strength) {
    if (!usable(t, l)) return true;
    const dx::pixelops::Weight w = dx::pixelops::fillWeight(l.bytesperpixel, strength);
    switch (l.bytesperpixel) {
      case 1: {
        FieldBlend f = fieldBlend(l, colour, w);
        if constexpr (I::hasShuffle) {
          uint8_t tables[3][N] = {};
          for (int i = 0; i < 3; ++i) {
            for (int v = 0; v <= f.max[i]; ++v) {
              const uint8_t out = static_cast<uint8_t>(
                  ((v * f.keep + f.weighted[i]) >> f.scaleshift) << f.shift[i]);
              for (int half = 0; half < N; half += 16) tables[i][half + v] = out;
            }
          }
          FillTable8 op{loadv<B>(tables[0]), loadv<B>(tables[1]), loadv<B>(tables[2])};
          fillRows(t, 1, op);
        } else {
          FillAlpha8 op{f};
          fillRows(t, 1, op);
        }
        return true;
      }
      case 2: {
        if (!smallFields(l)) return false;
        const FieldBlend f = fieldBlend(l, colour, w);
        const bool blueLow = l.blue.shift == 0 && l.blue.bits == 5 && l.green.shift == 5;
        if (blueLow && l.red.shift == 11 && l.red.bits == 5 && l.green.bits == 6) {
          FillAlpha16Fixed<11, 6> op{f.keep, f.weighted[0], f.weighted[1], f.weighted[2]};
          fillRows(t, 2, op);
        } else if (blueLow && l.red.shift == 10 && l.red.bits == 5 && l.green.bits == 5) {
          FillAlpha16Fixed<10, 5> op{f.keep, f.weighted[0], f.weighted[1], f.weighted[2]};
          fillRows(t, 2, op);
        } else {
          FillAlpha16 op{f};
          fillRows(t, 2, op);
        }
        return true;
      }
      default: {
        if (!bytesAligned(l)) return false;
        const Tiled c = tile(colour & l.channelmask, l.bytesperpixel);
        if constexpr (I::hasShuffle) {
          if (w.scale - w.a < 256) {
            FillAlphaBytesMadd op = fillAlphaBytesMadd(c, tile(l.channelmask, l.bytesperpixel),
                                                       static_cast<uint32_t>(w.scale - w.a),
                                                       static_cast<uint32_t>(w.a));
            fillRows(t, l.bytesperpixel, op);
            return true;
          }
        }
        FillAlphaBytes op{tileBytesTimes(c, 0, w.a), tileBytesTimes(c, 1, w.a),
                          tile(l.channelmask, l.bytesperpixel),
                          static_cast<uint16_t>(w.scale - w.a)};
        fillRows(t, l.bytesperpixel, op);
        return true;
      }
    }
  }

  // (c >> 1) + (o >> 1) + (c & o & 1) in every channel at once: each channel's low bit is
  // masked off before the shift, so nothing moves into the channel below, and no channel's sum
  // can carry into the next.
  struct FillHalf {
    Tiled halfmask, colourhalf, colourlow;
    bool row(int) { return true; }
    B word(B o, int k) const {
      const D h = reinterpret_cast<D>(o & halfmask.at(k)) >> 1;
      return reinterpret_cast<B>(h + reinterpret_cast<D>(colourhalf.at(k)) +
                                 reinterpret_cast<D>(o & colourlow.at(k)));
    }
  };
  static bool fillHalf(const Target& t, const Layout& l, uint32_t colour) {
    if (!usable(t, l)) return true;
    uint32_t low = 0;
    for (const Field* f : {&l.red, &l.green, &l.blue}) low |= 1u << f->shift;
    const uint32_t half = l.channelmask & ~low;
    FillHalf op{tile(half, l.bytesperpixel), tile((colour & half) >> 1, l.bytesperpixel),
                tile(colour & low, l.bytesperpixel)};
    fillRows(t, l.bytesperpixel, op);
    return true;
  }

  struct FillPattern {
    Tiled on[4], colourOn[4];
    const uint32_t* mask;
    int height;
    int current = 0;
    bool row(int y) {
      current = dx::pixelops::maskRowFor(y, height);
      return mask[current] != 0;
    }
    B word(B o, int k) const { return (o & ~on[current].at(k)) | colourOn[current].at(k); }
  };
  static bool fillPattern(const Target& t, const Layout& l, uint32_t colour, const uint32_t* mask) {
    if (!usable(t, l)) return true;
    FillPattern op{};
    const Tiled c = tile(colour & l.channelmask, l.bytesperpixel);
    for (int r = 0; r < 4; ++r) {
      op.on[r] = tileMask(mask[r], l.bytesperpixel);
      for (int b = 0; b < 3 * N; ++b) op.colourOn[r].bytes[b] = c.bytes[b] & op.on[r].bytes[b];
    }
    op.mask = mask;
    op.height = t.height;
    fillRows(t, l.bytesperpixel, op);
    return true;
  }

  // ---- copies from a picture ------------------------------------------------------------------

  // All ones over every pixel of Bytes bytes whose bits under the mask are all 0 (at 8 bits,
  // and in 5-6-5 when AllBits, every bit is a channel).
  template <int Bytes, bool AllBits = false>
  static B zeroPixels(B v, B mask) {
    if constexpr (Bytes == 1)
      return reinterpret_cast<B>(v == 0);
    else if constexpr (Bytes == 2 && AllBits)
      return reinterpret_cast<B>(reinterpret_cast<W>(v) == 0);
    else if constexpr (Bytes == 2)
      return reinterpret_cast<B>(reinterpret_cast<W>(v & mask) == 0);
    else
      return reinterpret_cast<B>(reinterpret_cast<D>(v & mask) == 0);
  }

  // op.row(y): false leaves row y alone. op.word(d, s, clear, k) gives the new vector, where
  // clear is all ones over every transparent source pixel (one whose channel bits are all 0);
  // vectors of transparent pixels only are neither read nor written. The op is copied: the
  // byte stores could alias the caller's, whose constants would then be read after each store.
  template <class Op>
  static void effectRows(const Target& t, const Source& s, const Layout& l, const Op& op) {
    switch (l.bytesperpixel) {
      case 1:
        return effectRowsOf<1>(t, s, l, op);
      case 2:
        if (l.channelmask == 0xFFFFu) return effectRowsOf<2, Op, true>(t, s, l, op);
        return effectRowsOf<2>(t, s, l, op);
      case 3:
        return effectRowsOf<3>(t, s, l, op);
      default:
        return effectRowsOf<4>(t, s, l, op);
    }
  }
  template <int Bytes, class Op, bool AllBits = false>
  [[gnu::flatten]] static void effectRowsOf(const Target& t, const Source& s, const Layout& l,
                                            const Op& opGiven) {
    Op op = opGiven;
    const int n = t.width * Bytes;
    // 1, 2 and 4 bytes: the same in every vector. At 8 bits every bit is a channel.
    const B channels = Bytes == 1 ? ~B{} : tile(l.channelmask, Bytes).at(0);
    for (int y = 0; y < t.height; ++y) {
      if (!op.row(y)) continue;
      uint8_t* d = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch;
      const uint8_t* src = s.pixels + static_cast<ptrdiff_t>(y) * s.pitch;
      if constexpr (Bytes == 3) {
        rows24(d, src, n, op);
      } else {
        // Three vectors a step, so that each one's constants are fixed.
        auto one = [&](int i, int k) {
          const B sv = loadv<B>(src + i);
          if (Bytes == 1 || AllBits ? !I::allZero(sv) : !I::noneIn(sv, channels))
            storev(d + i,
                   op.word(loadv<B>(d + i), sv, zeroPixels<Bytes, AllBits>(sv, channels), k));
        };
        int i = 0;
        for (; i + 3 * N <= n; i += 3 * N) {
          one(i, 0);
          one(i + N, 1);
          one(i + 2 * N, 2);
        }
        int k = 0;
        for (; i + N <= n; i += N, ++k) one(i, k);
        if (i < n) {
          uint8_t tailD[N] = {}, tailS[N] = {};
          std::memcpy(tailD, d + i, n - i);
          std::memcpy(tailS, src + i, n - i);
          const B sv = loadv<B>(tailS);
          storev(tailD, op.word(loadv<B>(tailD), sv, zeroPixels<Bytes, AllBits>(sv, channels), k));
          std::memcpy(d + i, tailD, n - i);
        }
      }
    }
  }

  // 3-byte pixels straddle the vectors: a pixel is opaque when any of its bytes is not 0 (the
  // 24-bit paths are taken only when every byte is a channel), and each byte finds its pixel's
  // other bytes in the source read one and two bytes to either side: a byte that starts a
  // pixel looks at the next two, a middle byte at one to each side, a last byte at the two
  // before. The kinds are tiled along the row.
  struct Bytes24 {
    Tiled first, notLast;
  };
  static const Bytes24& bytes24() {
    static const Bytes24 b = [] {
      Bytes24 r{};
      for (int i = 0; i < 3 * N; ++i) {
        r.first.bytes[i] = i % 3 == 0 ? 0xFF : 0;
        r.notLast.bytes[i] = i % 3 != 2 ? 0xFF : 0;
      }
      return r;
    }();
    return b;
  }
  // here and its neighbours one and two bytes to either side: all ones over the transparent
  // pixels.
  static B clear24(B here, B before1, B before2, B after1, B after2, const Bytes24& kinds, int k) {
    const B firstByte = kinds.first.at(k);
    const B near = I::blend(firstByte, after1, before1);  // +1, -1, -1
    const B far =
        I::blend(firstByte, after2, I::blend(kinds.notLast.at(k), after1, before2));  // +2, +1, -2
    return reinterpret_cast<B>((here | near | far) == 0);
  }
  // How much of the row follows a vector: two bytes or more, one, none. The bytes before a
  // vector come from the one before it, not from memory: a load reaching back over the bytes
  // just stored to the destination would wait for that store when the two pictures lie at the
  // same offset within their pages.
  enum After { twoOrMoreAfter, oneAfter, noneAfter };
  template <class Op>
  static void rows24(uint8_t* d, const uint8_t* src, int n, const Op& op) {
    const Bytes24 kinds = bytes24();
    B before = B{};  // the row starts with a whole pixel: its first byte looks only ahead
    auto whole = [&]<After Rest>(int i, int k) {
      const B here = loadv<B>(src + i);
      const B after1 = Rest == noneAfter ? I::template shiftDown<1>(here) : loadv<B>(src + i + 1);
      const B after2 =
          Rest == twoOrMoreAfter ? loadv<B>(src + i + 2) : I::template shiftDown<1>(after1);
      const B clear = clear24(here, I::template joinUp<1>(before, here),
                              I::template joinUp<2>(before, here), after1, after2, kinds, k);
      before = here;
      if (!I::allOnes(clear)) storev(d + i, op.word(loadv<B>(d + i), here, clear, k));
    };
    // A row's last part vector: through copies padded with 0 (a row ends on a pixel boundary,
    // so the padding only meets bytes that are not written).
    auto part = [&](int i, int k) {
      const int count = n - i;
      const int from = std::max(0, i - 2);
      uint8_t paddedS[N + 4] = {}, partD[N] = {};
      std::memcpy(paddedS + 2 - (i - from), src + from, n - from);
      std::memcpy(partD, d + i, count);
      const uint8_t* p = paddedS + 2;
      const B here = loadv<B>(p);
      const B clear = clear24(here, loadv<B>(p - 1), loadv<B>(p - 2), loadv<B>(p + 1),
                              loadv<B>(p + 2), kinds, k);
      if (I::allOnes(clear)) return;
      storev(partD, op.word(loadv<B>(partD), here, clear, k));
      std::memcpy(d + i, partD, count);
    };
    int i = 0;
    for (; i + 3 * N + 2 <= n;
         i += 3 * N) {  // three a step, so that each one's constants are fixed
      whole.template operator()<twoOrMoreAfter>(i, 0);
      whole.template operator()<twoOrMoreAfter>(i + N, 1);
      whole.template operator()<twoOrMoreAfter>(i + 2 * N, 2);
    }
    for (int k = 0; i < n; i += N, ++k) {
      if (i + N + 2 <= n)
        whole.template operator()<twoOrMoreAfter>(i, k);
      else if (i + N + 1 == n)
        whole.template operator()<oneAfter>(i, k);
      else if (i + N == n)
        whole.template operator()<noneAfter>(i, k);
      else
        part(i, k);
    }
  }

  // 24 and 32 bits, two 16-bit lanes a pixel pair: d + floor((s - d) * a / 256) per byte, as
  // d * 256 + (s - d) * a modulo 65536 (the true value lies in 0..65280); other bits 0.
  struct PutAlphaBytes {
    uint16_t a;
    Tiled channels;
    bool row(int) { return true; }
    B word(B d, B s, B clear, int k) const {
      const W dw = reinterpret_cast<W>(d), sw = reinterpret_cast<W>(s);
      const W dlo = dw & 0xFF, slo = sw & 0xFF, dhi = dw >> 8, shi = sw >> 8;
      const W lo = ((dlo << 8) + (slo - dlo) * a) >> 8;
      const W hi = ((dhi << 8) + (shi - dhi) * a) & 0xFF00;
      return I::blend(clear, d, reinterpret_cast<B>(lo | hi) & channels.at(k));
    }
  };
  // 24 and 32 bits by multiply-add: for a from 1 to 127, d + floor((s - d) * a / 256) per byte,
  // the product one signed multiply-add of the (s, d) pair with (a, -a) (within +-32385, so the
  // arithmetic shift and the signed pack give the floor exactly) and the byte added on. From
  // a = 129 on the same value is s + floor((d - s) * (256 - a) / 256), whose weight fits too.
  template <bool FromSource>
  struct PutAlphaBytesMadd {
    B weights;  // (a, -a) pairs, or (a - 256, 256 - a)
    Tiled channels;
    bool row(int) { return true; }
    B word(B d, B s, B clear, int k) const {
      B lo, hi;
      I::zip8(s, d, lo, hi);
      const B delta = I::packSigned(I::shiftSigned8(I::maddubs(lo, weights)),
                                    I::shiftSigned8(I::maddubs(hi, weights)));
      return I::blend(clear, d, ((FromSource ? s : d) + delta) & channels.at(k));
    }
  };
  // The exact half (a = 128 at 24 and 32 bits, w = 16 at 8 and 16): floor((s + d) / 2) in
  // every field at once, as (s & d) + ((s ^ d) >> 1) with each field's top bit cleared from the
  // shifted term, so that nothing moves in from the field above; no field's sum can carry into
  // the next. Bits outside the channels (the fourth byte at 32 bits, the top bit of 5-5-5) are
  // masked off only where a pixel has them.
  template <bool OtherBits>
  struct PutHalf {
    Tiled belowTop, channels;
    bool row(int) { return true; }
    B word(B d, B s, B clear, int k) const {
      const W half = (reinterpret_cast<W>(s ^ d) >> 1) & reinterpret_cast<W>(belowTop.at(k));
      const B sum = reinterpret_cast<B>(reinterpret_cast<W>(s & d) + half);
      return I::blend(clear, d, OtherBits ? sum & channels.at(k) : sum);
    }
  };
  static void putHalf(const Target& t, const Source& s, const Layout& l) {
    uint32_t belowTop = 0;
    for (const Field* f : {&l.red, &l.green, &l.blue}) belowTop |= (f->max() >> 1) << f->shift;
    const Tiled below = tile(belowTop, l.bytesperpixel),
                channels = tile(l.channelmask, l.bytesperpixel);
    if (l.bytesperpixel < 4 && l.channelmask == (1u << 8 * l.bytesperpixel) - 1) {
      effectRows(t, s, l, PutHalf<false>{below, channels});
    } else {
      effectRows(t, s, l, PutHalf<true>{below, channels});
    }
  }
  // Full weight: the source's channels; weight 0: the destination's (any pixel size).
  struct PutWholeBytes {
    Tiled channels;
    bool fromSource;
    bool row(int) { return true; }
    B word(B d, B s, B clear, int k) const {
      return I::blend(clear, d, (fromSource ? s : d) & channels.at(k));
    }
  };

  // 16 bits, the fields of one pixel in its 16-bit lane: each field becomes
  // (d_f * (32 - w) + s_f * w) >> 5, worked out as d_f * 32 + (s_f - d_f) * w modulo 65536
  // (the true value lies in 0..2016).
  struct PutAlpha16 {
    FieldMix f;
    bool row(int) { return true; }
    B word(B d, B s, B clear, int) const {
      return I::blend(clear, d,
                      reinterpret_cast<B>(f.apply(reinterpret_cast<W>(d), reinterpret_cast<W>(s))));
    }
  };
  // 16 bits in the two usual layouts, field positions fixed at compile time, each field worked
  // where it lies, for w from 1 to 31. A field f at bit k >= 5 needs V << (k - 5), with
  // V = d_f * (32 - w) + s_f * w (at most 32 * max, so V << (k - 5) stays below 65536): the
  // high half of (f << k) * ((32 - w) << 11) is exactly f * (32 - w) << (k - 5), and masking the
  // field off the sum leaves (V >> 5) << k. Red and blue share one masked copy of each pixel:
  // in the high halves blue adds at most 31, below red's lowest bit (at k - 5 >= 5, and V << (k
  // - 5) has nothing below it); in the low halves of the same products blue's V lies whole in
  // the ten bits under red, so (sum >> 5) & 31 is blue's field.
  template <int RedShift, int GreenBits>
  struct PutAlpha16Fixed {
    W keepHigh, weightHigh;  // (32 - w) << 11, w << 11
    uint16_t keep, weight;   // 32 - w, w
    bool row(int) { return true; }
    B word(B db, B sb, B clear, int) const {
      constexpr uint16_t redMask = 31u << RedShift, greenMask = ((1u << GreenBits) - 1u) << 5;
      constexpr uint16_t redBlue = redMask | 31u;
      const W d = reinterpret_cast<W>(db), s = reinterpret_cast<W>(sb);
      const W drb = d & redBlue, srb = s & redBlue;
      const W r = (I::mulHigh(drb, keepHigh) + I::mulHigh(srb, weightHigh)) & redMask;
      const W g =
          (I::mulHigh(d & greenMask, keepHigh) + I::mulHigh(s & greenMask, weightHigh)) & greenMask;
      const W b = ((drb * keep + srb * weight) >> 5) & 31;
      return I::blend(clear, db, reinterpret_cast<B>(r | g | b));
    }
  };

  // 8 bits, two pixels to a 16-bit lane, every field's sum A = d_f * (32 - w) + s_f * w (at most
  // 7 * 32 = 224) worked in its own byte, for w from 1 to 31. A 3-bit field at bits 5-7 of both
  // bytes, f_high << 13 | f_low << 5, times (32 - w) << 11 has the high half
  // f_high * (32 - w) << 8 | f_low * (32 - w) exactly, so the sums of red come out in place and
  // their top three bits are (A >> 5) << 5; green is moved up there and back. Blue, of 2 bits,
  // is looked up at once by (d_b << 2 | s_b) where the processor has byte lookups, else
  // multiplied in place (its products stay below 256).
  struct PutAlpha8 {
    W keepHigh, weightHigh;  // (32 - w) << 11, w << 11
    uint16_t keep, weight;   // 32 - w, w
    B blueTable;             // with byte lookups: the blue result by (d_b << 2 | s_b)
    bool row(int) { return true; }
    W topSums(W d, W s) const {
      return I::mulHigh(d & 0xE0E0, keepHigh) + I::mulHigh(s & 0xE0E0, weightHigh);
    }
    B word(B db, B sb, B clear, int) const {
      const W d = reinterpret_cast<W>(db), s = reinterpret_cast<W>(sb);
      const W red = topSums(d, s) & 0xE0E0;
      const W green = (topSums(d << 3, s << 3) >> 3) & 0x1C1C;
      B blue;
      if constexpr (I::hasShuffle) {
        blue =
            I::shuffle(blueTable, reinterpret_cast<B>(reinterpret_cast<W>(db & 3) << 2) | (sb & 3));
      } else {
        blue = reinterpret_cast<B>((((d & 0x0303) * keep + (s & 0x0303) * weight) >> 5) & 0x0303);
      }
      return I::blend(clear, db, reinterpret_cast<B>(red | green) | blue);
    }
  };
  static B table16(const uint8_t (&entries)[16]) {
    uint8_t t[N];
    for (int i = 0; i < N; ++i) t[i] = entries[i % 16];
    return loadv<B>(t);
  }

  static bool putAlpha(const Target& t, const Source& s, const Layout& l, int strength) {
    if (!usable(t, l)) return true;
    if (!effectLayout(l)) return false;
    const dx::pixelops::Weight w = dx::pixelops::putWeight(l.bytesperpixel, strength);
    switch (l.bytesperpixel) {
      case 1: {
        if (w.a == 0 || w.a == 32) {
          effectRows(t, s, l, PutWholeBytes{tile(l.channelmask, 1), w.a == 32});
          return true;
        }
        if (w.a == 16) {
          putHalf(t, s, l);
          return true;
        }
        uint8_t blue[16] = {};
        for (int dv = 0; dv < 4; ++dv)
          for (int sv = 0; sv < 4; ++sv)
            blue[dv << 2 | sv] = static_cast<uint8_t>((dv * (32 - w.a) + sv * w.a) >> 5);
        effectRows(
            t, s, l,
            PutAlpha8{W{} + static_cast<uint16_t>((32 - w.a) << 11),
                      W{} + static_cast<uint16_t>(w.a << 11), static_cast<uint16_t>(32 - w.a),
                      static_cast<uint16_t>(w.a), table16(blue)});
        return true;
      }
      case 2: {
        if (!smallFields(l)) return false;
        const bool blueLow = l.blue.shift == 0 && l.blue.bits == 5 && l.green.shift == 5;
        const W keepHigh = W{} + static_cast<uint16_t>((32 - w.a) << 11),
                weightHigh = W{} + static_cast<uint16_t>(w.a << 11);
        const uint16_t keep = static_cast<uint16_t>(32 - w.a), weight = static_cast<uint16_t>(w.a);
        if (w.a == 0 || w.a == 32) {
          effectRows(t, s, l, PutWholeBytes{tile(l.channelmask, 2), w.a == 32});
        } else if (w.a == 16) {
          putHalf(t, s, l);
        } else if (blueLow && l.red.shift == 11 && l.red.bits == 5 && l.green.bits == 6) {
          effectRows(t, s, l, PutAlpha16Fixed<11, 6>{keepHigh, weightHigh, keep, weight});
        } else if (blueLow && l.red.shift == 10 && l.red.bits == 5 && l.green.bits == 5) {
          effectRows(t, s, l, PutAlpha16Fixed<10, 5>{keepHigh, weightHigh, keep, weight});
        } else {
          PutAlpha16 op{mix(l, w)};
          effectRows(t, s, l, op);
        }
        return true;
      }
      case 3:
      case 4: {
        if (!bytesAligned(l)) return false;
        const Tiled channels = tile(l.channelmask, l.bytesperpixel);
        if (w.a == 0 || w.a == 256) {
          PutWholeBytes op{channels, w.a == 256};
          effectRows(t, s, l, op);
        } else if (w.a == 128) {
          putHalf(t, s, l);
        } else if constexpr (I::hasShuffle) {
          const bool fromSource = w.a > 128;
          const int weight = fromSource ? 256 - w.a : w.a;
          uint8_t pairs[N];
          for (int i = 0; i < N; i += 2) {
            pairs[i] = static_cast<uint8_t>(fromSource ? -weight : weight);
            pairs[i + 1] = static_cast<uint8_t>(fromSource ? weight : -weight);
          }
          if (fromSource)
            effectRows(t, s, l, PutAlphaBytesMadd<true>{loadv<B>(pairs), channels});
          else
            effectRows(t, s, l, PutAlphaBytesMadd<false>{loadv<B>(pairs), channels});
        } else {
          PutAlphaBytes op{static_cast<uint16_t>(w.a), channels};
          effectRows(t, s, l, op);
        }
        return true;
      }
      default:
        return false;
    }
  }
  static FieldMix mix(const Layout& l, dx::pixelops::Weight w) {
    FieldMix f{};
    const Field* fs[3] = {&l.red, &l.green, &l.blue};
    for (int i = 0; i < 3; ++i) {
      f.shift[i] = fs[i]->shift;
      f.max[i] = static_cast<uint16_t>(fs[i]->max());
    }
    f.w = static_cast<uint16_t>(w.a);
    return f;
  }

  // The row loop takes every bit of an 8-bit pixel and every byte of a 24-bit one for a
  // channel, as every layout of those depths has it.
  static bool effectLayout(const Layout& l) {
    if (l.bytesperpixel == 1) return l.channelmask == 0xFFu;
    if (l.bytesperpixel == 3) return l.channelmask == 0xFFFFFFu;
    return true;
  }

  struct PutPattern {
    Tiled on[4];
    const uint32_t* mask;
    int height;
    int current = 0;
    bool row(int y) {
      current = dx::pixelops::maskRowFor(y, height);
      return mask[current] != 0;
    }
    B word(B d, B s, B clear, int k) const {
      return I::blend(I::andNot(clear, on[current].at(k)), s, d);
    }
  };
  static bool putPattern(const Target& t, const Source& s, const Layout& l, const uint32_t* mask) {
    if (!usable(t, l)) return true;
    if (!effectLayout(l)) return false;
    PutPattern op{};
    for (int r = 0; r < 4; ++r) op.on[r] = tileMask(mask[r], l.bytesperpixel);
    op.mask = mask;
    op.height = t.height;
    effectRows(t, s, l, op);
    return true;
  }

  struct PutSilhouette {
    Tiled colour;
    bool row(int) { return true; }
    B word(B d, B, B clear, int k) const { return I::blend(clear, d, colour.at(k)); }
  };
  static bool putSilhouette(const Target& t, const Source& s, const Layout& l, uint32_t colour) {
    if (!usable(t, l)) return true;
    if (!effectLayout(l)) return false;
    PutSilhouette op{tile(colour & l.channelmask, l.bytesperpixel)};
    effectRows(t, s, l, op);
    return true;
  }

  // ---- the present conversion -----------------------------------------------------------------

  // A field of 5 or 6 bits (or 8) widened to 8 by repeating its top bits below it.
  struct Widen {
    int shift, bits;
    uint16_t max;
    W apply(W v) const {
      const W x = (v >> shift) & max;
      if (bits >= 8) return x;
      return (x << (8 - bits)) | (x >> (2 * bits - 8));
    }
  };
  static bool convertRow(const uint8_t* src, uint32_t* dst, int width, const dx::PixelFormat& f,
                         const uint32_t*) {
    uint8_t* out = reinterpret_cast<uint8_t*>(dst);
    int x = 0;
    switch (f.bytesperpixel) {
      case 4:
        for (; x + N / 4 <= width; x += N / 4)
          storev(out + 4 * x, loadv<B>(src + 4 * x) & reinterpret_cast<B>(D{} + 0x00FFFFFFu));
        for (; x < width; ++x) {
          uint32_t v;
          std::memcpy(&v, src + 4 * x, 4);
          dst[x] = v & 0x00FFFFFFu;
        }
        return true;
      case 2: {
        const int bits[3] = {8 - f.rloss, 8 - f.gloss, 8 - f.bloss};
        for (int b : bits)
          if (b < 4 || b > 8) return false;  // widening by one repetition needs bits >= 8 - bits
        const Widen r{f.rshift, bits[0], static_cast<uint16_t>((1u << bits[0]) - 1)};
        const Widen g{f.gshift, bits[1], static_cast<uint16_t>((1u << bits[1]) - 1)};
        const Widen b{f.bshift, bits[2], static_cast<uint16_t>((1u << bits[2]) - 1)};
        for (; x + N / 2 <= width; x += N / 2) {
          const W v = loadv<W>(src + 2 * x);
          D both[2];
          I::zip16((g.apply(v) << 8) | b.apply(v), r.apply(v), both);
          storev(out + 4 * x, both[0]);
          storev(out + 4 * x + N, both[1]);
        }
        for (; x < width; ++x) {
          uint16_t v;
          std::memcpy(&v, src + 2 * x, 2);
          const W one = W{} + v;
          const uint32_t rr = r.apply(one)[0], gg = g.apply(one)[0], bb = b.apply(one)[0];
          dst[x] = rr << 16 | gg << 8 | bb;
        }
        return true;
      }
      case 3:
        if constexpr (I::hasShuffle) {
          // 8 pixels read 32 bytes: stop while 32 bytes are left in the row.
          for (; 3 * x + 32 <= 3 * width; x += 8) storev(out + 4 * x, I::expand24(src + 3 * x));
        }
        for (; x + 4 <= width; x += 4) {  // four pixels from three words
          uint32_t w[3];
          std::memcpy(w, src + 3 * x, 12);
          dst[x] = w[0] & 0xFFFFFFu;
          dst[x + 1] = (w[0] >> 24 | w[1] << 8) & 0xFFFFFFu;
          dst[x + 2] = (w[1] >> 16 | w[2] << 16) & 0xFFFFFFu;
          dst[x + 3] = w[2] >> 8;
        }
        for (; x < width; ++x)
          dst[x] =
              uint32_t{src[3 * x]} | uint32_t{src[3 * x + 1]} << 8 | uint32_t{src[3 * x + 2]} << 16;
        return true;
      case 1:  // a palette lookup a pixel: nothing a vector does faster than the plain loop here
        return false;
      default:
        return false;
    }
  }

  static const dx::simd::Kernels& kernels() {
    static const dx::simd::Kernels k{fillAlpha,  fillHalf,      fillPattern, putAlpha,
                                     putPattern, putSilhouette, convertRow};
    return k;
  }
};

}  // namespace
