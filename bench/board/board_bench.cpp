// One frame of play on the busiest built-in floor (the one with the most blocks) at every
// depth and loop level: drawBoard with every block in mid-slide, its cells out of date and the
// animated cells turning, then the present's conversion of the frame into the 32-bit texture;
// and, as the upper bound, the same frame with every cell repainted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dx/data/resources.h"
#include "dx/gfx/testsupport.h"
#include "dx/shell/pixels.h"
#include "dx/simd/simd.h"
#include "game/board_draw.h"
#include "game/floorset.h"

namespace {

using namespace dx;
using testsupport::Depth;

int blockCount(const Board& b) {
  return static_cast<int>(std::count_if(std::begin(b.blocks), std::end(b.blocks),
                                        [](const Block& k) { return k.live(); }));
}

// The built-in floor with the most blocks, set up on `board`; its number.
int setupBusiestFloor() {
  int best = 1, most = -1;
  for (int n = 1; n <= static_cast<int>(floorSet.floors.size()); ++n) {
    setupFloor(n);
    if (blockCount(board) > most) most = blockCount(board), best = n;
  }
  setupFloor(best);
  return best;
}

// Every block half-way into its next cell, to the right or downwards as the board allows
// (the picture is what counts, not the rules), with the two cells it covers out of date.
void slideEveryBlock(Board& b, int phase) {
  for (Block& k : b.blocks) {
    if (!k.live()) continue;
    const bool across = (k.cellX + k.cellY) % 2 == 0;
    k.pixelX = 32 * k.cellX + (across ? 8 * phase : 0);
    k.pixelY = 32 * k.cellY + (across ? 0 : 8 * phase);
    b.dirty[k.cellY][k.cellX] = 1;
    const int nx = std::min(k.cellX + (across ? 1 : 0), kFloorWidth - 1);
    const int ny = std::min(k.cellY + (across ? 0 : 1), kFloorHeight - 1);
    b.dirty[ny][nx] = 1;
  }
}

struct Present {
  uint32_t palette[256];
  PixelFormat format;
  std::vector<uint32_t> texture;
  explicit Present(Depth d)
      : format(dxformat), texture(size_t(dxbackbuffer->width) * dxbackbuffer->height) {
    dxpalettetoxrgb(dxpalette, palette);
    if (d == Depth::bits16) format = dxmakeformat(16, 0xF800, 0x07E0, 0x001F);
    if (d == Depth::bits15) format = dxmakeformat(16, 0x7C00, 0x03E0, 0x001F);
  }
  void convert() {
    const Picture& b = *dxbackbuffer;
    for (int y = 0; y < b.height; ++y)
      dxconvertrow(b.pixels + size_t(y) * b.pitch, texture.data() + size_t(y) * b.width, b.width,
                   format, palette);
    benchmark::ClobberMemory();
  }
};

void frame(benchmark::State& state, bool everyCell) {
  const Depth depth = static_cast<Depth>(state.range(0));
  simd::setLevel(static_cast<simd::Level>(state.range(1)));
  testsupport::openDisplay(depth, 640, 480);
  dxstate.dxinstance = &dxprogramresources;
  loadPictures();
  if (floorSet.floors.empty()) loadBuiltinFloorSet();
  const int floor = setupBusiestFloor();
  Present present(depth);
  int phase = 0;
  for (auto _ : state) {
    phase = (phase + 1) & 3;
    slideEveryBlock(board, phase);
    if (everyCell) {
      for (auto& row : board.dirty) std::fill(std::begin(row), std::end(row), uint8_t{1});
    }
    resetBoardPhases();  // the fires and wonder cells turn in this frame too
    drawBoard(board);
    present.convert();
  }
  state.SetLabel(std::string(testsupport::depthName(depth)) + " " + simd::levelName(simd::level()) +
                 " floor " + std::to_string(floor) + ", " + std::to_string(blockCount(board)) +
                 " blocks");
  testsupport::closeDisplay();
  for (dxBitmap*& p : pictureTable) p = nullptr;  // freed with the display
  simd::setLevel(simd::bestLevel());
}

void BusiestFrame(benchmark::State& state) { frame(state, false); }
void FullRepaintFrame(benchmark::State& state) { frame(state, true); }

void everyDepthAndLevel(benchmark::internal::Benchmark* b) {
  for (Depth d : testsupport::allDepths)
    for (simd::Level l : {simd::Level::plain, simd::Level::avx2})
      if (l <= simd::bestLevel()) b->Args({static_cast<int64_t>(d), static_cast<int64_t>(l)});
}
BENCHMARK(BusiestFrame)->Apply(everyDepthAndLevel)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullRepaintFrame)->Apply(everyDepthAndLevel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
