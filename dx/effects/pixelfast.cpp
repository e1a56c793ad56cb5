// The fast fill and effect loops: whole 32-bit words (four 8-bit pixels, two 16-bit pixels,
// one 32-bit pixel), four words at a time as a 128-bit vector. Every channel is moved into a
// lane of its own (a byte at 8 bits, a half-word at 16, alternate bytes at 24 and 32) so that
// no product carries into a neighbour; each 16-bit lane's product stays below 65536, which is
// also why the vector multiply may work on 16-bit lanes. Where the processor has SSE2 or AVX2,
// the loops of dx/simd take the cases they can first; these serve the rest and DX_SIMD=off.
#include <cstring>

#include "dx/simd/pixelops.h"
#include "dx/simd/simd.h"

namespace dx::pixelops {
namespace {

using V4 = uint32_t __attribute__((vector_size(16)));
using V8 = uint16_t __attribute__((vector_size(16)));
using V16 = uint8_t __attribute__((vector_size(16)));

template <class W>
W load(const uint8_t* p) {
  W w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
template <class W>
void store(uint8_t* p, W w) {
  std::memcpy(p, &w, sizeof w);
}

// Lane products below 65536 by construction, so a 16-bit multiply gives the 32-bit result.
inline uint32_t mul16(uint32_t v, uint32_t k) { return v * k; }
inline V4 mul16(V4 v, uint32_t k) {
  return reinterpret_cast<V4>(reinterpret_cast<V8>(v) * static_cast<uint16_t>(k));
}

inline bool isZero(V4 w) {
  uint64_t halves[2];
  std::memcpy(halves, &w, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// A constant laid over 48 bytes of a row (12 words), so that the words of any pixel size
// line up: word i of a row uses word i mod 12.
struct Phased {
  alignas(16) uint32_t w[12];
};
template <class W>
W at(const Phased& p, int phase);
template <>
inline uint32_t at<uint32_t>(const Phased& p, int phase) {
  return p.w[phase];
}
template <>
inline V4 at<V4>(const Phased& p, int phase) {
  return load<V4>(reinterpret_cast<const uint8_t*>(p.w + phase));
}

// The same per-pixel value in every pixel.
Phased tile(uint32_t perPixel, int bpp) {
  Phased p;
  uint8_t bytes[48];
  for (int b = 0; b < 48; ++b) bytes[b] = static_cast<uint8_t>(perPixel >> (8 * (b % bpp)));
  std::memcpy(p.w, bytes, sizeof bytes);
  return p;
}
// All bits of pixel j on when byte (j mod 4) of the mask row is on.
Phased tileMask(uint32_t maskRow, int bpp) {
  Phased p;
  uint8_t bytes[48];
  for (int b = 0; b < 48; ++b) bytes[b] = ((maskRow >> (8 * ((b / bpp) & 3))) & 0xFF) ? 0xFF : 0;
  std::memcpy(p.w, bytes, sizeof bytes);
  return p;
}
Phased mapWords(const Phased& in, uint32_t (*fn)(uint32_t, uint32_t), uint32_t arg) {
  Phased out;
  for (int i = 0; i < 12; ++i) out.w[i] = fn(in.w[i], arg);
  return out;
}

// All ones in each pixel (of the word's pixel size) whose channel bits are not all 0.
inline uint32_t opaqueMask(uint32_t s, uint32_t channels, int bpp) {
  const uint32_t t = s & channels;
  switch (bpp) {
    case 1: {
      const uint32_t nz = ((((t & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | t) & 0x80808080u) >> 7;
      return (nz << 8) - nz;
    }
    case 2: {
      const uint32_t nz = ((((t & 0x7FFF7FFFu) + 0x7FFF7FFFu) | t) & 0x80008000u) >> 15;
      return (nz << 16) - nz;
    }
    default:
      return t != 0 ? 0xFFFFFFFFu : 0;
  }
}
inline V4 opaqueMask(V4 s, V4 channels, int bpp) {
  const V4 t = s & channels;
  switch (bpp) {
    case 1:
      return reinterpret_cast<V4>(reinterpret_cast<V16>(t) != 0);
    case 2:
      return reinterpret_cast<V4>(reinterpret_cast<V8>(t) != 0);
    default:
      return reinterpret_cast<V4>(t != 0);
  }
}

// Four 24-bit pixels (12 bytes) spread into one 32-bit word each, fourth bytes 0, and back.
inline V4 unpack24(const uint8_t* p) {
  const uint32_t w0 = load<uint32_t>(p), w1 = load<uint32_t>(p + 4), w2 = load<uint32_t>(p + 8);
  return V4{w0 & 0xFFFFFFu, (w0 >> 24 | w1 << 8) & 0xFFFFFFu, (w1 >> 16 | w2 << 16) & 0xFFFFFFu,
            w2 >> 8};
}
// Word by word: a 12-byte copy through a stack buffer would stall on store forwarding.
inline void pack24(uint8_t* p, V4 v) {
  store(p, v[0] | v[1] << 24);
  store(p + 4, v[1] >> 8 | v[2] << 16);
  store(p + 8, v[2] >> 16 | v[3] << 8);
}

// ---- row drivers ---------------------------------------------------------------------------

// op.row(y) prepares row y (false: leave the row alone); op.word(d, phase) returns the new
// word. The last 1 to 3 bytes of a row go through a zero-padded word and only they are
// written back.
template <class Op>
void runFill(const Target& t, int bpp, Op& op) {
  const int n = t.width * bpp;
  for (int y = 0; y < t.height; ++y) {
    if (!op.row(y)) continue;
    uint8_t* d = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch;
    int i = 0, phase = 0;
    for (; i + 16 <= n; i += 16, phase = phase == 8 ? 0 : phase + 4)
      store(d + i, op.word(load<V4>(d + i), phase));
    for (; i + 4 <= n; i += 4, phase = phase == 11 ? 0 : phase + 1)
      store(d + i, op.word(load<uint32_t>(d + i), phase));
    if (i < n) {
      uint32_t w = 0;
      std::memcpy(&w, d + i, n - i);
      w = op.word(w, phase);
      std::memcpy(d + i, &w, n - i);
    }
  }
}

// op.word(d, s, phase) returns the new word, or d itself when the source is transparent.
// At 24 bits pixels do not line up with words; each pixel is then taken into a word of its
// own (the pixel's index is the phase, four pixels to a vector), through an op built for
// 4-byte pixels.
template <class Op>
void runPut(const Target& t, const Source& s, int bpp, Op& op) {
  const int width = t.width;  // a local: the stores below could alias t in the compiler's eyes
  for (int y = 0; y < t.height; ++y) {
    if (!op.row(y)) continue;
    uint8_t* d = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch;
    const uint8_t* src = s.pixels + static_cast<ptrdiff_t>(y) * s.pitch;
    if (bpp == 3) {
      int x = 0, phase = 0;
      for (; x + 4 <= width; x += 4, phase = phase == 8 ? 0 : phase + 4) {
        const V4 sw = unpack24(src + 3 * x);
        if (isZero(sw)) continue;
        pack24(d + 3 * x, op.word(unpack24(d + 3 * x), sw, phase));
      }
      for (; x < width; ++x, phase = phase == 11 ? 0 : phase + 1) {
        uint32_t sw = 0;
        std::memcpy(&sw, src + 3 * x, 3);
        if (sw == 0) continue;
        uint32_t dw = 0;
        std::memcpy(&dw, d + 3 * x, 3);
        dw = op.word(dw, sw, phase);
        std::memcpy(d + 3 * x, &dw, 3);
      }
      continue;
    }
    const int n = width * bpp;
    int i = 0, phase = 0;
    for (; i + 16 <= n; i += 16, phase = phase == 8 ? 0 : phase + 4) {
      const V4 sw = load<V4>(src + i);
      if (isZero(sw)) continue;  // a group of transparent pixels: nothing to read or write
      store(d + i, op.word(load<V4>(d + i), sw, phase));
    }
    for (; i + 4 <= n; i += 4, phase = phase == 11 ? 0 : phase + 1) {
      const uint32_t sw = load<uint32_t>(src + i);
      if (sw == 0) continue;
      store(d + i, op.word(load<uint32_t>(d + i), sw, phase));
    }
    if (i < n) {
      uint32_t dw = 0, sw = 0;
      std::memcpy(&sw, src + i, n - i);
      std::memcpy(&dw, d + i, n - i);
      dw = op.word(dw, sw, phase);
      std::memcpy(d + i, &dw, n - i);
    }
  }
}

// ---- channel splitting ----------------------------------------------------------------------

// 8 and 16 bits: each channel shifted down into the low bits of its byte or half-word.
struct Fields {
  int shift[3];
  Phased max[3];
  Fields(const Layout& l) {
    const Field* f[3] = {&l.red, &l.green, &l.blue};
    for (int i = 0; i < 3; ++i) {
      shift[i] = f[i]->shift;
      max[i] = tile(f[i]->max(), l.bytesperpixel);
    }
  }
};

bool bytesAligned(const Layout& l) {
  for (const Field* f : {&l.red, &l.green, &l.blue}) {
    if (f->bits != 8 || f->shift % 8 != 0) return false;
  }
  return true;
}
// The fast loops handle the usual layouts; anything else takes the reference loop.
bool fastLayout(const Layout& l) {
  if (l.bytesperpixel == 1 || l.bytesperpixel == 2) return true;
  return (l.bytesperpixel == 3 || l.bytesperpixel == 4) && bytesAligned(l);
}

// ---- fills ----------------------------------------------------------------------------------

struct FillAlphaFields {
  Fields f;
  Phased weighted[3];  // the colour's channel times its weight, in each lane
  uint32_t keep;       // the old pixel's weight
  int scaleshift;
  FillAlphaFields(const Layout& l, uint32_t c, Weight w) : f(l), keep(w.scale - w.a) {
    const Field* fs[3] = {&l.red, &l.green, &l.blue};
    for (int i = 0; i < 3; ++i)
      weighted[i] = tile(((c >> fs[i]->shift) & fs[i]->max()) * w.a, l.bytesperpixel);
    scaleshift = w.scale == 32 ? 5 : 10;
  }
  bool row(int) { return true; }
  template <class W>
  W word(W o, int ph) {
    W r = o & 0u;
    for (int i = 0; i < 3; ++i) {
      const W m = at<W>(f.max[i], ph);
      const W x = (o >> f.shift[i]) & m;
      r |= ((mul16(x, keep) + at<W>(weighted[i], ph)) >> scaleshift & m) << f.shift[i];
    }
    return r;
  }
};

struct FillAlphaBytes {
  Phased low, high, channels;  // colour's even and odd bytes times the weight; channel bits
  uint32_t keep;
  FillAlphaBytes(const Layout& l, uint32_t c, Weight w) : keep(w.scale - w.a) {
    const uint32_t a = w.a;
    const Phased colour = tile(c & l.channelmask, l.bytesperpixel);
    low = mapWords(
        colour, [](uint32_t v, uint32_t k) { return (v & 0x00FF00FFu) * k; }, a);
    high = mapWords(
        colour, [](uint32_t v, uint32_t k) { return ((v >> 8) & 0x00FF00FFu) * k; }, a);
    channels = tile(l.channelmask, l.bytesperpixel);
  }
  bool row(int) { return true; }
  template <class W>
  W word(W o, int ph) {
    const W lo = (mul16(o & 0x00FF00FFu, keep) + at<W>(low, ph)) >> 8 & 0x00FF00FFu;
    const W hi = (mul16(o >> 8 & 0x00FF00FFu, keep) + at<W>(high, ph)) & 0xFF00FF00u;
    return (lo | hi) & at<W>(channels, ph);
  }
};

// (c >> 1) + (o >> 1) + (c & o & 1) in every channel at once: the low bit of every channel
// is masked off before the shift, so no bit moves into the channel below.
struct FillHalf {
  Phased halfmask, colourhalf, colourlow;
  FillHalf(const Layout& l, uint32_t c) {
    uint32_t low = 0;
    for (const Field* f : {&l.red, &l.green, &l.blue}) low |= 1u << f->shift;
    const uint32_t half = l.channelmask & ~low;
    halfmask = tile(half, l.bytesperpixel);
    colourhalf = tile((c & half) >> 1, l.bytesperpixel);
    colourlow = tile(c & low, l.bytesperpixel);
  }
  bool row(int) { return true; }
  template <class W>
  W word(W o, int ph) {
    return ((o & at<W>(halfmask, ph)) >> 1) + at<W>(colourhalf, ph) + (o & at<W>(colourlow, ph));
  }
};

struct FillPattern {
  Phased rows[4];
  Phased colour;
  const uint32_t* mask;
  int height;
  const Phased* current = nullptr;
  FillPattern(const Layout& l, uint32_t c, const uint32_t m[4], int h) : mask(m), height(h) {
    for (int i = 0; i < 4; ++i) rows[i] = tileMask(m[i], l.bytesperpixel);
    colour = tile(c & l.channelmask, l.bytesperpixel);
  }
  bool row(int y) {
    const int r = maskRowFor(y, height);
    current = &rows[r];
    return mask[r] != 0;
  }
  template <class W>
  W word(W o, int ph) {
    const W m = at<W>(*current, ph);
    return (o & ~m) | (at<W>(colour, ph) & m);
  }
};

// ---- copies from a source picture -----------------------------------------------------------

struct PutAlphaFields {
  Fields f;
  Phased channels;
  uint32_t sw, dw;  // weights of source and destination, out of 32
  int bpp;
  PutAlphaFields(const Layout& l, Weight w)
      : f(l),
        channels(tile(l.channelmask, l.bytesperpixel)),
        sw(w.a),
        dw(32 - w.a),
        bpp(l.bytesperpixel) {}
  bool row(int) { return true; }
  template <class W>
  W blend(W d, W s, int ph) {
    W r = d & 0u;
    for (int i = 0; i < 3; ++i) {
      const W m = at<W>(f.max[i], ph);
      const W x = mul16((d >> f.shift[i]) & m, dw) + mul16((s >> f.shift[i]) & m, sw);
      r |= (x >> 5 & m) << f.shift[i];
    }
    return r;
  }
  // 16-bit pixels, one to a lane: d * 32 + (s - d) * w modulo 65536 (the true value is 0..2016).
  V4 blend16(V4 d, V4 s) {
    const V8 d8 = reinterpret_cast<V8>(d), s8 = reinterpret_cast<V8>(s);
    const V8 w = V8{} + static_cast<uint16_t>(sw);
    V8 r = V8{};
    for (int i = 0; i < 3; ++i) {
      const uint16_t m = static_cast<uint16_t>(f.max[i].w[0]);
      const V8 xd = (d8 >> f.shift[i]) & m, xs = (s8 >> f.shift[i]) & m;
      r |= ((((xd << 5) + (xs - xd) * w) >> 5) & m) << f.shift[i];
    }
    return reinterpret_cast<V4>(r);
  }
  uint32_t word(uint32_t d, uint32_t s, int ph) {
    const uint32_t keep = opaqueMask(s, at<uint32_t>(channels, ph), bpp);
    return (blend(d, s, ph) & keep) | (d & ~keep);
  }
  V4 word(V4 d, V4 s, int ph) {
    const V4 keep = opaqueMask(s, at<V4>(channels, ph), bpp);
    const V4 r = bpp == 2 ? blend16(d, s) : blend(d, s, ph);
    return (r & keep) | (d & ~keep);
  }
};

// d + floor((s - d) * a / 256) = (s * a + d * (256 - a)) >> 8, byte by byte. In 16-bit lanes
// d * 256 + (s - d) * a may be worked out modulo 65536, since the true value lies in 0..65280;
// a 32-bit word cannot, as the difference would borrow from the lane above.
struct PutAlphaBytes {
  Phased channels;
  uint32_t sw, dw;
  PutAlphaBytes(const Layout& l, Weight w)
      : channels(tile(l.channelmask, 4)), sw(w.a), dw(256 - w.a) {}
  bool row(int) { return true; }
  uint32_t word(uint32_t d, uint32_t s, int ph) {
    const uint32_t lo =
        (mul16(d & 0x00FF00FFu, dw) + mul16(s & 0x00FF00FFu, sw)) >> 8 & 0x00FF00FFu;
    const uint32_t hi =
        (mul16(d >> 8 & 0x00FF00FFu, dw) + mul16(s >> 8 & 0x00FF00FFu, sw)) & 0xFF00FF00u;
    const uint32_t ch = at<uint32_t>(channels, ph);
    const uint32_t keep = opaqueMask(s, ch, 4);
    return ((lo | hi) & ch & keep) | (d & ~keep);
  }
  V4 word(V4 d, V4 s, int ph) {
    const V8 a = V8{} + static_cast<uint16_t>(sw);
    const V8 dlo = reinterpret_cast<V8>(d & 0x00FF00FFu),
             slo = reinterpret_cast<V8>(s & 0x00FF00FFu);
    const V8 dhi = reinterpret_cast<V8>(d >> 8 & 0x00FF00FFu),
             shi = reinterpret_cast<V8>(s >> 8 & 0x00FF00FFu);
    const V4 lo = reinterpret_cast<V4>(((dlo << 8) + (slo - dlo) * a) >> 8);
    const V4 hi = reinterpret_cast<V4>((dhi << 8) + (shi - dhi) * a) & 0xFF00FF00u;
    const V4 ch = at<V4>(channels, ph);
    const V4 keep = opaqueMask(s, ch, 4);
    return ((lo | hi) & ch & keep) | (d & ~keep);
  }
};

// pixelbytes: the pixel size the words are built for (4 for the 24-bit pixel-by-pixel path).
struct PutPattern {
  Phased rows[4];
  Phased channels;
  const uint32_t* mask;
  int height, pixelbytes;
  const Phased* current = nullptr;
  PutPattern(const Layout& l, const uint32_t m[4], int h, int pb)
      : mask(m), height(h), pixelbytes(pb) {
    for (int i = 0; i < 4; ++i) rows[i] = tileMask(m[i], pb);
    channels = tile(l.channelmask, pb);
  }
  bool row(int y) {
    const int r = maskRowFor(y, height);
    current = &rows[r];
    return mask[r] != 0;
  }
  template <class W>
  W word(W d, W s, int ph) {
    const W on = opaqueMask(s, at<W>(channels, ph), pixelbytes) & at<W>(*current, ph);
    return (s & on) | (d & ~on);
  }
};

struct PutSilhouette {
  Phased channels, colour;
  int pixelbytes;
  PutSilhouette(const Layout& l, uint32_t c, int pb)
      : channels(tile(l.channelmask, pb)), colour(tile(c & l.channelmask, pb)), pixelbytes(pb) {}
  bool row(int) { return true; }
  template <class W>
  W word(W d, W s, int ph) {
    const W on = opaqueMask(s, at<W>(channels, ph), pixelbytes);
    return (at<W>(colour, ph) & on) | (d & ~on);
  }
};

bool drawable(const Target& t, const Layout& l) {
  return t.width > 0 && t.height > 0 && l.bytesperpixel >= 1 && l.bytesperpixel <= 4;
}

}  // namespace

void fillAlpha(const Target& t, const Layout& l, uint32_t colour, int strength) {
  if (simd::fillAlpha(t, l, colour, strength)) return;
  if (!drawable(t, l)) return;
  if (!fastLayout(l)) return reference::fillAlpha(t, l, colour, strength);
  const Weight w = fillWeight(l.bytesperpixel, strength);
  if (l.bytesperpixel <= 2) {
    FillAlphaFields op(l, colour, w);
    runFill(t, l.bytesperpixel, op);
  } else {
    FillAlphaBytes op(l, colour, w);
    runFill(t, l.bytesperpixel, op);
  }
}

void fillHalf(const Target& t, const Layout& l, uint32_t colour) {
  if (simd::fillHalf(t, l, colour)) return;
  if (!drawable(t, l)) return;
  FillHalf op(l, colour);
  runFill(t, l.bytesperpixel, op);
}

void fillPattern(const Target& t, const Layout& l, uint32_t colour, const uint32_t mask[4]) {
  if (!drawable(t, l)) return;
  if (simd::fillPattern(t, l, colour, mask)) return;
  FillPattern op(l, colour, mask, t.height);
  runFill(t, l.bytesperpixel, op);
}

void putAlpha(const Target& t, const Source& s, const Layout& l, int strength) {
  if (simd::putAlpha(t, s, l, strength)) return;
  if (!drawable(t, l)) return;
  if (!fastLayout(l)) return reference::putAlpha(t, s, l, strength);
  const Weight w = putWeight(l.bytesperpixel, strength);
  if (l.bytesperpixel <= 2) {
    PutAlphaFields op(l, w);
    runPut(t, s, l.bytesperpixel, op);
  } else {
    PutAlphaBytes op(l, w);
    runPut(t, s, l.bytesperpixel, op);
  }
}

void putPattern(const Target& t, const Source& s, const Layout& l, const uint32_t mask[4]) {
  if (!drawable(t, l)) return;
  if (simd::putPattern(t, s, l, mask)) return;
  PutPattern op(l, mask, t.height, l.bytesperpixel == 3 ? 4 : l.bytesperpixel);
  runPut(t, s, l.bytesperpixel, op);
}

void putSilhouette(const Target& t, const Source& s, const Layout& l, uint32_t colour) {
  if (simd::putSilhouette(t, s, l, colour)) return;
  if (!drawable(t, l)) return;
  PutSilhouette op(l, colour, l.bytesperpixel == 3 ? 4 : l.bytesperpixel);
  runPut(t, s, l.bytesperpixel, op);
}

void fillSpan(uint8_t* p, int count, const Layout& l, uint32_t colour) {
  if (count <= 0) return;
  const uint32_t c = colour & l.channelmask;
  switch (l.bytesperpixel) {
    case 1:
      std::memset(p, static_cast<int>(c), count);
      break;
    case 2: {
      const uint16_t v = static_cast<uint16_t>(c);
      for (int i = 0; i < count; ++i) std::memcpy(p + 2 * i, &v, 2);
      break;
    }
    case 3:
      for (int i = 0; i < count; ++i) std::memcpy(p + 3 * i, &c, 3);
      break;
    case 4:
      for (int i = 0; i < count; ++i) std::memcpy(p + 4 * i, &c, 4);
      break;
    default:
      break;
  }
}

}  // namespace dx::pixelops
