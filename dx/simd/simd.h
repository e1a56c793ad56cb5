// Vector versions of the library's hottest pixel loops: SSE2 on every x86-64, AVX2 where the
// processor has it, chosen once at run time behind the same functions as the word-wise loops.
// Each call answers false when it has no vector path for the case (another depth, an unusual
// channel layout, another processor); the caller then runs its own loop. Results are bit for
// bit those of the per-pixel references.
//
// DX_SIMD in the environment caps the level: "off" (also "plain", "none", "0") leaves every
// loop to the word-wise code, "sse2" keeps AVX2 out; anything else, or nothing, takes the best.
#pragma once

#include <cstdint>

#include "dx/core/state.h"
#include "dx/simd/pixelops.h"

namespace dx::simd {

enum class Level { plain, sse2, avx2 };

Level bestLevel();  // what this processor offers
Level level();      // in use: bestLevel() capped by DX_SIMD, or what setLevel chose
// For tests and benchmarks: use this level from now on (capped by bestLevel()).
void setLevel(Level wanted);
const char* levelName(Level l);
// The level a DX_SIMD setting (nullptr: unset) allows on a processor whose best is best.
Level levelFromSetting(const char* setting, Level best);

// The fills and effects of dx::pixelops, same arguments and meaning.
bool fillAlpha(const pixelops::Target& t, const pixelops::Layout& l, uint32_t colour, int strength);
bool fillHalf(const pixelops::Target& t, const pixelops::Layout& l, uint32_t colour);
bool fillPattern(const pixelops::Target& t, const pixelops::Layout& l, uint32_t colour,
                 const uint32_t mask[4]);
bool putAlpha(const pixelops::Target& t, const pixelops::Source& s, const pixelops::Layout& l,
              int strength);
bool putPattern(const pixelops::Target& t, const pixelops::Source& s, const pixelops::Layout& l,
                const uint32_t mask[4]);
bool putSilhouette(const pixelops::Target& t, const pixelops::Source& s, const pixelops::Layout& l,
                   uint32_t colour);

// One row of the back buffer at the format to XRGB8888 (the present); xrgbpalette at 8 bits.
bool convertRow(const uint8_t* src, uint32_t* dst, int width, const PixelFormat& format,
                const uint32_t xrgbpalette[256]);

// The loops of one level, as the dispatcher holds them.
struct Kernels {
  bool (*fillAlpha)(const pixelops::Target&, const pixelops::Layout&, uint32_t, int);
  bool (*fillHalf)(const pixelops::Target&, const pixelops::Layout&, uint32_t);
  bool (*fillPattern)(const pixelops::Target&, const pixelops::Layout&, uint32_t, const uint32_t*);
  bool (*putAlpha)(const pixelops::Target&, const pixelops::Source&, const pixelops::Layout&, int);
  bool (*putPattern)(const pixelops::Target&, const pixelops::Source&, const pixelops::Layout&,
                     const uint32_t*);
  bool (*putSilhouette)(const pixelops::Target&, const pixelops::Source&, const pixelops::Layout&,
                        uint32_t);
  bool (*convertRow)(const uint8_t*, uint32_t*, int, const PixelFormat&, const uint32_t*);
};
const Kernels& sse2Kernels();
const Kernels& avx2Kernels();

}  // namespace dx::simd
