// Picks the vector loops once per process: the processor's best level, capped by DX_SIMD.
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "dx/simd/simd.h"

namespace dx::simd {
namespace {

// Routes each pixel operation to the loops of the level in force. The wrappers fetch a table
// through active and return false when there is none; otherwise they pass on the loop's own
// result. Unless setLevel has stored a level already, the first call to level settles it from
// DX_SIMD and bestLevel, and later changes to the variable have no effect.
Level detect() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? Level::avx2 : Level::sse2;
#else
  return Level::plain;
#endif
}

// Negative means not chosen yet. Relaxed order is enough because no other data is published
// through this number.
std::atomic<int> chosen{-1};

const Kernels* active() {
  switch (level()) {
#if defined(__x86_64__)
    case Level::avx2:
      return &avx2Kernels();
    case Level::sse2:
      return &sse2Kernels();
#endif
    default:
      return nullptr;
  }
}

}  // namespace

Level bestLevel() {
  // A local static is initialised once even when threads race here, so the processor is probed a
  // single time.
  static const Level best = detect();
  return best;
}

Level level() {
  int c = chosen.load(std::memory_order_relaxed);
  if (c < 0) {
    c = static_cast<int>(levelFromSetting(std::getenv("DX_SIMD"), bestLevel()));
    chosen.store(c, std::memory_order_relaxed);
  }
  return static_cast<Level>(c);
}

void setLevel(Level wanted) {
  // The cap compares enumerator values, so Level must stay declared from the least capable to the
  // most: asking for avx2 where the best is sse2 stores sse2.
  chosen.store(static_cast<int>(std::min(wanted, bestLevel())), std::memory_order_relaxed);
}

Level levelFromSetting(const char* setting, Level best) {
  if (!setting) return best;
  for (const char* off : {"off", "plain", "none", "0"})
    if (strcasecmp(setting, off) == 0) return Level::plain;
  // Capped as well, so this setting cannot raise a processor whose best is plain.
  if (strcasecmp(setting, "sse2") == 0) return std::min(best, Level::sse2);
  // Any other text, "avx2" or a misspelling alike, gives the processor's best level and reports
  // nothing.
  return best;
}

const char* levelName(Level l) {
  switch (l) {
    case Level::avx2:
      return "avx2";
    case Level::sse2:
      return "sse2";
    default:
      return "plain";
  }
}

bool fillAlpha(const pixelops::Target& t, const pixelops::Layout& l, uint32_t colour,
               int strength) {
  const Kernels* k = active();
  return k && k->fillAlpha(t, l, colour, strength);
}
bool fillHalf(const pixelops::Target& t, const pixelops::Layout& l, uint32_t colour) {
  const Kernels* k = active();
  return k && k->fillHalf(t, l, colour);
}
bool fillPattern(const pixelops::Target& t, const pixelops::Layout& l, uint32_t colour,
                 const uint32_t mask[4]) {
  const Kernels* k = active();
  return k && k->fillPattern(t, l, colour, mask);
}
bool putAlpha(const pixelops::Target& t, const pixelops::Source& s, const pixelops::Layout& l,
              int strength) {
  const Kernels* k = active();
  return k && k->putAlpha(t, s, l, strength);
}
bool putPattern(const pixelops::Target& t, const pixelops::Source& s, const pixelops::Layout& l,
                const uint32_t mask[4]) {
  const Kernels* k = active();
  return k && k->putPattern(t, s, l, mask);
}
bool putSilhouette(const pixelops::Target& t, const pixelops::Source& s, const pixelops::Layout& l,
                   uint32_t colour) {
  const Kernels* k = active();
  return k && k->putSilhouette(t, s, l, colour);
}
bool convertRow(const uint8_t* src, uint32_t* dst, int width, const PixelFormat& format,
                const uint32_t xrgbpalette[256]) {
  const Kernels* k = active();
  return k && k->convertRow(src, dst, width, format, xrgbpalette);
}

}  // namespace dx::simd
