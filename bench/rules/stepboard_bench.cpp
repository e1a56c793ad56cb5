// Speed of the rules: stepBoard on a floor where 100 blocks keep circling on arrow rings.
#include <benchmark/benchmark.h>

#include <cstring>

#include "game/rules/board.h"

namespace {

// Six nested rings, each turning clockwise; 0 for cells on no ring.
uint8_t ringArrow(int x, int y) {
  for (int ring = 0; ring < 6; ++ring) {
    const int left = 1 + ring, top = 1 + ring;
    const int right = kFloorWidth - 2 - ring, bottom = kFloorHeight - 2 - ring;
    if (x < left || x > right || y < top || y > bottom) continue;
    if (y == top) return x == right ? ArrowDown : ArrowRight;
    if (y == bottom) return x == left ? ArrowUp : ArrowLeft;
    if (x == right) return ArrowDown;
    if (x == left) return ArrowUp;
  }
  return 0;
}

// The rings with a block on every other ring cell, to 100, all of them set going.
void circlingBoard(Board& board) {
  FLOORDATA floor;
  std::memset(floor.tiles, Wall, sizeof floor.tiles);
  for (int y = 1; y < kFloorHeight - 1; ++y)
    for (int x = 1; x < kFloorWidth - 1; ++x) floor.tiles[y][x] = ringArrow(x, y);
  setupFloor(board, floor);  // the mage stays in the corner wall, out of the way
  int slot = 0;
  for (int y = 1; y < kFloorHeight - 1; ++y) {
    for (int x = 1 + (y & 1); x < kFloorWidth - 1 && slot < 100; x += 2) {
      Block& k = board.blocks[slot];
      k.pixelX = 32 * x;
      k.pixelY = 32 * y;
      k.cellX = x;
      k.cellY = y;
      k.dx = 1;  // any way: the arrow under it decides
      board.occupancy[y][x] = slot++;
    }
  }
}

void BM_StepBoardHundredMovingBlocks(benchmark::State& state) {
  Board board;
  circlingBoard(board);
  auto wanted = [] { return kNone; };
  auto random = [] { return 0; };
  for (int i = 0; i < 64; ++i) stepBoard(board, wanted, random);  // into the running state
  for (auto _ : state) {
    stepBoard(board, wanted, random);
    benchmark::DoNotOptimize(board);
  }
  // How many blocks move in a step, once the rings run (counted outside the timing).
  Board sample = board;
  int32_t before[kMaxBlocks];
  for (int i = 0; i < kMaxBlocks; ++i)
    before[i] = sample.blocks[i].pixelX + sample.blocks[i].pixelY;
  stepBoard(sample, wanted, random);
  int live = 0, moving = 0;
  for (int i = 0; i < kMaxBlocks; ++i) {
    live += sample.blocks[i].live();
    moving += sample.blocks[i].pixelX + sample.blocks[i].pixelY != before[i];
  }
  state.counters["blocks"] = live;
  state.counters["moving"] = moving;
  state.counters["steps/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepBoardHundredMovingBlocks);

}  // namespace

BENCHMARK_MAIN();
