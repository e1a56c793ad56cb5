// The cases beside the fast paths that the frame benchmark does not show: the 8-bit present
// with a palette made of three fields (the start palette), with a general one (the lookup),
// and the tiles of a board row cut by the top of the clip (the clipped path of dxput).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"
#include "dx/shell/pixels.h"
#include "dx/simd/simd.h"

namespace {

using namespace dx;
using testsupport::Depth;

constexpr int width = 640, height = 480, tile = 32;

void PresentPalette(benchmark::State& state) {
  const bool general = state.range(0) != 0;
  simd::setLevel(static_cast<simd::Level>(state.range(1)));
  std::mt19937 rng(4);
  std::vector<uint8_t> frame(size_t(width) * height);
  for (uint8_t& i : frame) i = static_cast<uint8_t>(rng());
  PaletteEntry entries[256];
  dxbuildstartpalette(entries, false);
  uint32_t palette[256];
  dxpalettetoxrgb(entries, palette);
  if (general) palette[77] ^= 0x000101;  // one entry off the three fields: the lookup serves
  const PixelFormat format = dxmakeformat(8, 0, 0, 0);
  std::vector<uint32_t> texture(size_t(width) * height);
  for (auto _ : state) {
    for (int y = 0; y < height; ++y)
      dxconvertrow(frame.data() + size_t(y) * width, texture.data() + size_t(y) * width, width,
                   format, palette);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(general ? "general palette " : "start palette ") +
                 simd::levelName(simd::level()));
  simd::setLevel(simd::bestLevel());
}

// 20 tiles at y = -16: each cut in half by the top of the screen.
void ClippedTileRow(benchmark::State& state) {
  const Depth depth = static_cast<Depth>(state.range(0));
  testsupport::openDisplay(depth, width, height);
  dxBitmap* t = dxcreate(tile, tile);
  Picture* p = dxsurfacepicture(t);
  for (int y = 0; y < tile; ++y)
    for (int x = 0; x < tile; ++x)
      dxwritepixel(*p, x, y,
                   (x - 16) * (x - 16) + (y - 16) * (y - 16) < 300 ? dxrgb(160, 200, 255) : 0);
  for (auto _ : state) {
    for (int x = 0; x < 20; ++x) dxput(t, tile * x, -16);
    benchmark::ClobberMemory();
  }
  state.SetLabel(testsupport::depthName(depth));
  testsupport::closeDisplay();
}

void paletteCases(benchmark::internal::Benchmark* b) {
  for (int general : {0, 1})
    for (simd::Level l : {simd::Level::plain, simd::Level::sse2, simd::Level::avx2})
      if (l <= simd::bestLevel()) b->Args({general, static_cast<int64_t>(l)});
}
BENCHMARK(PresentPalette)->Apply(paletteCases)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClippedTileRow)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
