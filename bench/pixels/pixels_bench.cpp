// Full-frame (640 x 480) speed of the fills, the picture effects, a fade step and a board of
// keyed tiles at every depth, with pixman's nearest operations and a plain memcpy / memset
// of the frame measured in the same run as references. Items are pixels: items_per_second / 1e6
// is megapixels per second.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dx/effects/effects.h"
#include "dx/effects/fill.h"
#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

namespace {

using namespace dx;
using testsupport::Depth;

constexpr int width = 640, height = 480;
constexpr int64_t framePixels = int64_t{width} * height;

// A display at the depth whose back buffer holds a busy picture, and a frame-sized bitmap with
// a quarter of its pixels transparent (in runs, like sprites), for the copies.
struct Scene {
  dxBitmap* picture = nullptr;
  dxBitmap* tile = nullptr;

  explicit Scene(Depth depth) {
    testsupport::openDisplay(depth, width, height);
    std::mt19937 random(1);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        dxwritepixel(*dxbackbuffer, x, y, dxrgb(x & 255, y & 255, (x * y) & 255));
    picture = dxcreate(width, height);
    Picture* p = dxsurfacepicture(picture);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool transparent = ((x / 24 + y / 16) & 3) == 0;
        dxwritepixel(*p, x, y, transparent ? 0 : dxrgb((x * 3) & 255, 128, (y * 5) & 255) | 1);
      }
    }
    // A 32 x 32 ice-block-like tile: opaque disc, transparent corners.
    tile = dxcreate(32, 32);
    Picture* t = dxsurfacepicture(tile);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        dxwritepixel(*t, x, y,
                     (x - 16) * (x - 16) + (y - 16) * (y - 16) < 256 ? dxrgb(160, 200, 255) : 0);
  }
  ~Scene() { testsupport::closeDisplay(); }
};

Depth depthOf(const benchmark::State& state) { return static_cast<Depth>(state.range(0)); }
void perFrame(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * framePixels);
  state.SetLabel(testsupport::depthName(depthOf(state)));
}

// ---- the library ----------------------------------------------------------------------------

void FillAlpha(benchmark::State& state) {
  Scene scene(depthOf(state));
  for (auto _ : state) dxfillalpha(0, 0, width, height, dxrgb(0, 0, 0), 30);
  perFrame(state);
}
void FillHalf(benchmark::State& state) {
  Scene scene(depthOf(state));
  for (auto _ : state) dxfillhalf(0, 0, width, height, dxrgb(0, 0, 0));
  perFrame(state);
}
void FillDither(benchmark::State& state) {
  Scene scene(depthOf(state));
  for (auto _ : state) dxfilldither(0, 0, width, height, dxrgb(0, 0, 0), 50);
  perFrame(state);
}
void PutAlpha(benchmark::State& state) {
  Scene scene(depthOf(state));
  for (auto _ : state) dxputalpha(scene.picture, 0, 0, 50);
  perFrame(state);
}
void PutDither(benchmark::State& state) {
  Scene scene(depthOf(state));
  for (auto _ : state) dxputdither(scene.picture, 0, 0, 50);
  perFrame(state);
}
void PutSilhouette(benchmark::State& state) {
  Scene scene(depthOf(state));
  for (auto _ : state) dxputsilhouette(scene.picture, 0, 0, dxrgb(255, 255, 255));
  perFrame(state);
}
// One frame of a fade: put the grabbed screen back, cover it at the fade's strength.
void FadeStep(benchmark::State& state) {
  Scene scene(depthOf(state));
  dxBitmap* screen = dxgrab(0, 0, width, height, false);
  int strength = 0;
  for (auto _ : state) {
    dxputsolid(screen, 0, 0);
    if (dxstate.dxbpp == 8) {
      dxfilldither(0, 0, width, height, 0, strength);
    } else {
      dxfillalpha(0, 0, width, height, 0, strength);
    }
    strength = (strength + 7) % 101;
  }
  dxfree(screen);
  perFrame(state);
}
// The floor's 20 x 14 cells of 32 x 32 keyed tiles (items: the pixels the tiles cover).
void BoardTiles(benchmark::State& state) {
  Scene scene(depthOf(state));
  for (auto _ : state) {
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 20; ++x) dxput(scene.tile, 32 * x, 32 + 32 * y);
  }
  state.SetItemsProcessed(state.iterations() * 280 * 32 * 32);
  state.SetLabel(testsupport::depthName(depthOf(state)));
}

// ---- references -----------------------------------------------------------------------------

void MemcpyFrame(benchmark::State& state) {
  const size_t bytes = size_t(framePixels) * (testsupport::bitsPerPixel(depthOf(state)) / 8);
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  perFrame(state);
}
void MemsetFrame(benchmark::State& state) {
  const size_t bytes = size_t(framePixels) * (testsupport::bitsPerPixel(depthOf(state)) / 8);
  std::vector<uint8_t> to(bytes);
  for (auto _ : state) {
    std::memset(to.data(), 0x21, bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  perFrame(state);
}

pixman_format_code_t pixmanFormat(Depth d) {
  return d == Depth::bits32 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5;
}

struct PixmanImage {
  std::vector<uint32_t> bits;
  pixman_image_t* image;
  PixmanImage(pixman_format_code_t format, uint32_t fill) {
    const int stride = PIXMAN_FORMAT_BPP(format) == 32 ? width * 4 : width * 2;
    bits.assign(size_t(stride / 4) * height, fill);
    image = pixman_image_create_bits(format, width, height, bits.data(), stride);
  }
  ~PixmanImage() { pixman_image_unref(image); }
};

pixman_image_t* constantMask(int percent) {
  const pixman_color_t alpha{0, 0, 0, static_cast<uint16_t>(0xFFFF * percent / 100)};
  return pixman_image_create_solid_fill(&alpha);
}

// Solid colour OVER the frame through a constant mask: the nearest to dxfillalpha.
void PixmanSolidOver(benchmark::State& state) {
  const Depth d = depthOf(state);
  PixmanImage destination(pixmanFormat(d), 0x3C6A9E55);
  const pixman_color_t black{0, 0, 0, 0xFFFF};
  pixman_image_t* source = pixman_image_create_solid_fill(&black);
  pixman_image_t* mask = constantMask(30);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, source, mask, destination.image, 0, 0, 0, 0, 0, 0,
                             width, height);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  pixman_image_unref(source);
  perFrame(state);
}

// A frame-sized picture OVER the frame through a constant mask: the nearest to dxputalpha.
void PixmanImageOver(benchmark::State& state) {
  const Depth d = depthOf(state);
  PixmanImage destination(pixmanFormat(d), 0x3C6A9E55);
  PixmanImage source(d == Depth::bits32 ? PIXMAN_a8r8g8b8 : PIXMAN_r5g6b5, 0xFF80C040);
  pixman_image_t* mask = constantMask(50);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, source.image, mask, destination.image, 0, 0, 0, 0, 0,
                             0, width, height);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  perFrame(state);
}

const std::vector<int64_t> everyDepth = {
    static_cast<int64_t>(Depth::bits8), static_cast<int64_t>(Depth::bits16),
    static_cast<int64_t>(Depth::bits24), static_cast<int64_t>(Depth::bits32)};
const std::vector<int64_t> pixmanDepths = {static_cast<int64_t>(Depth::bits16),
                                           static_cast<int64_t>(Depth::bits32)};

#define AT_EVERY_DEPTH(fn) BENCHMARK(fn)->ArgsProduct({everyDepth})->Unit(benchmark::kMicrosecond)
AT_EVERY_DEPTH(FillAlpha);
AT_EVERY_DEPTH(FillHalf);
AT_EVERY_DEPTH(FillDither);
AT_EVERY_DEPTH(PutAlpha);
AT_EVERY_DEPTH(PutDither);
AT_EVERY_DEPTH(PutSilhouette);
AT_EVERY_DEPTH(FadeStep);
AT_EVERY_DEPTH(BoardTiles);
AT_EVERY_DEPTH(MemcpyFrame);
AT_EVERY_DEPTH(MemsetFrame);
BENCHMARK(PixmanSolidOver)->ArgsProduct({pixmanDepths})->Unit(benchmark::kMicrosecond);
BENCHMARK(PixmanImageOver)->ArgsProduct({pixmanDepths})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
