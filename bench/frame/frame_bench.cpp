// Full-frame (640 x 480) pixel operations of the library at every depth and at each level of
// its loops (plain word-wise, SSE2, AVX2), beside the references measured in the same run: a
// memset and a memcpy of the frame, and the nearest operations of pixman and SDL. The report
// (bench/report.sh) turns the times into ratios. Times are processor time per frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dx/effects/effects.h"
#include "dx/effects/fill.h"
#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"
#include "dx/shell/pixels.h"
#include "dx/simd/simd.h"
#include "evict.h"

namespace {

using namespace dx;
using testsupport::Depth;

constexpr int width = 640, height = 480;
constexpr int64_t framePixels = int64_t{width} * height;
constexpr int boardColumns = 20, boardRows = 14, tileSize = 32;

Depth depthOf(const benchmark::State& state) { return static_cast<Depth>(state.range(0)); }
simd::Level levelOf(const benchmark::State& state) {
  return static_cast<simd::Level>(state.range(1));
}
int bytesOf(Depth d) { return testsupport::bitsPerPixel(d) / 8; }

// The colour of a board tile pixel: an opaque disc in transparent corners (about a fifth of
// the tile transparent, like the ice and the mage).
bool tileOpaque(int x, int y) { return (x - 16) * (x - 16) + (y - 16) * (y - 16) < 300; }

// A display at the depth with a busy picture in the back buffer, a frame-sized picture with
// runs of transparent pixels, and a board tile; the loops at the level asked for.
struct Scene {
  dxBitmap* picture = nullptr;
  dxBitmap* tile = nullptr;

  explicit Scene(const benchmark::State& state) {
    simd::setLevel(state.range(1) >= 0 ? levelOf(state) : simd::bestLevel());
    testsupport::openDisplay(depthOf(state), width, height);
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
    tile = dxcreate(tileSize, tileSize);
    Picture* t = dxsurfacepicture(tile);
    for (int y = 0; y < tileSize; ++y)
      for (int x = 0; x < tileSize; ++x)
        dxwritepixel(*t, x, y, tileOpaque(x, y) ? dxrgb(160, 200, 255) : 0);
  }
  ~Scene() {
    testsupport::closeDisplay();
    simd::setLevel(simd::bestLevel());
  }
};

// The cold figures push the frame out of every cache level before each draw (bench/evict.h); the
// other figures keep the frame where the last iteration left it (the other kind of balance).
using benchcache::evict;
void evictBackBuffer(benchmark::State& state) {
  evict(state, dxbackbuffer->pixels, size_t(dxbackbuffer->pitch) * dxbackbuffer->height);
}

void perFrame(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * framePixels);
  std::string label = testsupport::depthName(depthOf(state));
  if (state.range(1) >= 0) label += std::string(" ") + simd::levelName(levelOf(state));
  state.SetLabel(label);
}

// ---- the library ----------------------------------------------------------------------------

void FillAlpha(benchmark::State& state) {
  Scene scene(state);
  for (auto _ : state) dxfillalpha(0, 0, width, height, dxrgb(0, 0, 0), 30);
  perFrame(state);
}
void FillHalf(benchmark::State& state) {
  Scene scene(state);
  for (auto _ : state) dxfillhalf(0, 0, width, height, dxrgb(0, 0, 0));
  perFrame(state);
}
void FillDither(benchmark::State& state) {
  Scene scene(state);
  for (auto _ : state) dxfilldither(0, 0, width, height, dxrgb(0, 0, 0), 50);
  perFrame(state);
}
void FillPattern(benchmark::State& state) {
  Scene scene(state);
  const uint32_t mask[4] = {0xFF00FF00u, 0x00FF00FFu, 0xFF00FF00u, 0x00FF00FFu};
  for (auto _ : state) dxfillpattern(0, 0, width, height, dxrgb(0, 0, 0), mask);
  perFrame(state);
}
void PutAlpha(benchmark::State& state) {
  Scene scene(state);
  for (auto _ : state) dxputalpha(scene.picture, 0, 0, 50);
  perFrame(state);
}
// At a strength whose weight has no shortcut at any depth (strength 50 is the exact half at 24
// and 32 bits).
void PutAlphaAt30(benchmark::State& state) {
  Scene scene(state);
  for (auto _ : state) dxputalpha(scene.picture, 0, 0, 30);
  perFrame(state);
}
void PutDither(benchmark::State& state) {
  Scene scene(state);
  for (auto _ : state) dxputdither(scene.picture, 0, 0, 50);
  perFrame(state);
}
void PutSilhouette(benchmark::State& state) {
  Scene scene(state);
  for (auto _ : state) dxputsilhouette(scene.picture, 0, 0, dxrgb(255, 255, 255));
  perFrame(state);
}
// The floor's 20 x 14 cells of 32 x 32 keyed tiles.
void BoardTiles(benchmark::State& state) {
  Scene scene(state);
  for (auto _ : state) {
    for (int y = 0; y < boardRows; ++y)
      for (int x = 0; x < boardColumns; ++x)
        dxput(scene.tile, tileSize * x, tileSize + tileSize * y);
  }
  perFrame(state);
}
// The same with the back buffer out of the caches at each board.
void BoardTilesCold(benchmark::State& state) {
  Scene scene(state);
  for (auto _ : state) {
    evictBackBuffer(state);
    for (int y = 0; y < boardRows; ++y)
      for (int x = 0; x < boardColumns; ++x)
        dxput(scene.tile, tileSize * x, tileSize + tileSize * y);
  }
  perFrame(state);
}
// The present's conversion of the back buffer into the 32-bit texture's pixels.
void PresentConvert(benchmark::State& state) {
  Scene scene(state);
  uint32_t palette[256];
  dxpalettetoxrgb(dxpalette, palette);
  PixelFormat format = dxformat;
  if (depthOf(state) == Depth::bits16) format = dxmakeformat(16, 0xF800, 0x07E0, 0x001F);
  if (depthOf(state) == Depth::bits15) format = dxmakeformat(16, 0x7C00, 0x03E0, 0x001F);
  std::vector<uint32_t> texture(static_cast<size_t>(framePixels));
  for (auto _ : state) {
    for (int y = 0; y < height; ++y)
      dxconvertrow(dxbackbuffer->pixels + size_t(y) * dxbackbuffer->pitch,
                   texture.data() + size_t(y) * width, width, format, palette);
    benchmark::ClobberMemory();
  }
  perFrame(state);
}

// ---- memory -----------------------------------------------------------------------------------

// The two buffers sit at different offsets within a page: with both at the same one, the
// processor takes the copy's loads for reloads of its own stores and a copy of a 300 KB frame
// runs ten times slower, which would flatter every ratio.
void MemcpyFrame(benchmark::State& state) {
  const size_t bytes = size_t(framePixels) * bytesOf(depthOf(state));
  std::vector<uint8_t> from(bytes + 4096, 0x5A), to(bytes + 4096);
  uint8_t* const source = from.data() + 64;
  uint8_t* const destination = to.data() + 2048 + 64;
  for (auto _ : state) {
    std::memcpy(destination, source, bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  perFrame(state);
}
void MemsetFrame(benchmark::State& state) {
  const size_t bytes = size_t(framePixels) * bytesOf(depthOf(state));
  std::vector<uint8_t> to(bytes);
  for (auto _ : state) {
    std::memset(to.data(), 0x21, bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  perFrame(state);
}

// ---- pixman -----------------------------------------------------------------------------------

pixman_format_code_t pixmanFormat(Depth d) {
  switch (d) {
    case Depth::bits8:
      return PIXMAN_c8;
    case Depth::bits16:
      return PIXMAN_r5g6b5;
    case Depth::bits15:
      return PIXMAN_x1r5g5b5;
    case Depth::bits24:
      return PIXMAN_r8g8b8;
    default:
      return PIXMAN_x8r8g8b8;
  }
}

struct PixmanImage {
  std::vector<uint32_t> bits;
  pixman_image_t* image;
  pixman_indexed_t indexed{};
  PixmanImage(pixman_format_code_t format, uint32_t fill) {
    const int stride = (width * PIXMAN_FORMAT_BPP(format) / 8 + 3) / 4 * 4;
    bits.assign(size_t(stride / 4) * height, fill);
    image = pixman_image_create_bits(format, width, height, bits.data(), stride);
    if (format == PIXMAN_c8) {
      for (int i = 0; i < 256; ++i) indexed.rgba[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
      pixman_image_set_indexed(image, &indexed);
    }
  }
  ~PixmanImage() { pixman_image_unref(image); }
};

pixman_image_t* constantMask(int percent) {
  const pixman_color_t alpha{0, 0, 0, static_cast<uint16_t>(0xFFFF * percent / 100)};
  return pixman_image_create_solid_fill(&alpha);
}

// A solid colour OVER the frame through a constant mask: the nearest to dxfillalpha.
void PixmanSolidOver(benchmark::State& state) {
  PixmanImage destination(pixmanFormat(depthOf(state)), 0x3C6A9E55);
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
  PixmanImage destination(pixmanFormat(depthOf(state)), 0x3C6A9E55);
  PixmanImage source(PIXMAN_a8r8g8b8, 0xFF80C040);
  pixman_image_t* mask = constantMask(50);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, source.image, mask, destination.image, 0, 0, 0, 0, 0,
                             0, width, height);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  perFrame(state);
}
// The frame converted to x8r8g8b8: the nearest to the present conversion.
void PixmanConvert(benchmark::State& state) {
  PixmanImage source(pixmanFormat(depthOf(state)), 0x3C6A9E55);
  PixmanImage destination(PIXMAN_x8r8g8b8, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, source.image, nullptr, destination.image, 0, 0, 0, 0, 0,
                             0, width, height);
    benchmark::ClobberMemory();
  }
  perFrame(state);
}

// ---- SDL --------------------------------------------------------------------------------------

Uint32 sdlFormat(Depth d) {
  switch (d) {
    case Depth::bits8:
      return SDL_PIXELFORMAT_INDEX8;
    case Depth::bits16:
      return SDL_PIXELFORMAT_RGB565;
    case Depth::bits15:
      return SDL_PIXELFORMAT_RGB555;
    case Depth::bits24:
      return SDL_PIXELFORMAT_BGR24;
    default:
      return SDL_PIXELFORMAT_RGB888;
  }
}

struct SdlSurface {
  SDL_Surface* s;
  SdlSurface(int w, int h, Depth d)
      : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, testsupport::bitsPerPixel(d), sdlFormat(d))) {
    if (s->format->palette) {
      SDL_Color colours[256];
      for (int i = 0; i < 256; ++i)
        colours[i] = {Uint8((i >> 5) * 255 / 7), Uint8(((i >> 2) & 7) * 255 / 7),
                      Uint8((i & 3) * 255 / 3), 255};
      SDL_SetPaletteColors(s->format->palette, colours, 0, 256);
    }
  }
  ~SdlSurface() { SDL_FreeSurface(s); }
};

// The board of keyed tiles with SDL's colour-keyed blit, without (0) and with (1) run-length
// acceleration; cold: the screen out of the caches at each board.
void sdlBoard(benchmark::State& state, bool cold) {
  const Depth d = depthOf(state);
  SdlSurface screen(width, height, d), tile(tileSize, tileSize, d);
  SDL_FillRect(screen.s, nullptr, SDL_MapRGB(screen.s->format, 40, 90, 60));
  const Uint32 ice = SDL_MapRGB(tile.s->format, 160, 200, 255);
  SDL_FillRect(tile.s, nullptr, 0);
  for (int y = 0; y < tileSize; ++y)
    for (int x = 0; x < tileSize; ++x) {
      SDL_Rect pixel{x, y, 1, 1};
      if (tileOpaque(x, y)) SDL_FillRect(tile.s, &pixel, ice);
    }
  SDL_SetColorKey(tile.s, SDL_TRUE, 0);
  SDL_SetSurfaceRLE(tile.s, state.range(2) ? 1 : 0);
  for (auto _ : state) {
    if (cold)
      evict(state, static_cast<const uint8_t*>(screen.s->pixels),
            size_t(screen.s->pitch) * screen.s->h);
    for (int y = 0; y < boardRows; ++y)
      for (int x = 0; x < boardColumns; ++x) {
        SDL_Rect to{tileSize * x, tileSize + tileSize * y, tileSize, tileSize};
        SDL_BlitSurface(tile.s, nullptr, screen.s, &to);
      }
    benchmark::ClobberMemory();
  }
  perFrame(state);
  state.SetLabel(std::string(testsupport::depthName(d)) + (state.range(2) ? " rle" : " keyed"));
}
void SdlBoardTiles(benchmark::State& state) { sdlBoard(state, false); }
void SdlBoardTilesCold(benchmark::State& state) { sdlBoard(state, true); }
// A frame blended over the frame at half strength (SDL's surface alpha): the nearest to
// dxputalpha and, with a one-colour source, to dxfillalpha.
void SdlAlphaBlit(benchmark::State& state) {
  const Depth d = depthOf(state);
  SdlSurface screen(width, height, d), picture(width, height, d);
  SDL_FillRect(screen.s, nullptr, SDL_MapRGB(screen.s->format, 40, 90, 60));
  SDL_FillRect(picture.s, nullptr, SDL_MapRGB(picture.s->format, 200, 10, 90));
  SDL_SetSurfaceBlendMode(picture.s, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(picture.s, 128);
  for (auto _ : state) {
    SDL_BlitSurface(picture.s, nullptr, screen.s, nullptr);
    benchmark::ClobberMemory();
  }
  perFrame(state);
}
// SDL's conversion of the frame to XRGB8888: the nearest to the present conversion.
void SdlConvert(benchmark::State& state) {
  const Depth d = depthOf(state);
  if (d == Depth::bits8) {  // SDL_ConvertPixels takes no palette
    SdlSurface source(width, height, d);
    SDL_Surface* converted = nullptr;
    for (auto _ : state) {
      converted = SDL_ConvertSurfaceFormat(source.s, SDL_PIXELFORMAT_RGB888, 0);
      SDL_FreeSurface(converted);
    }
  } else {
    std::vector<uint8_t> from(size_t(framePixels) * bytesOf(d), 0x5A);
    std::vector<uint32_t> to(static_cast<size_t>(framePixels));
    for (auto _ : state) {
      SDL_ConvertPixels(width, height, sdlFormat(d), from.data(), width * bytesOf(d),
                        SDL_PIXELFORMAT_RGB888, to.data(), width * 4);
      benchmark::ClobberMemory();
    }
  }
  perFrame(state);
}

// ---- registration -----------------------------------------------------------------------------

const Depth depths[] = {Depth::bits8, Depth::bits16, Depth::bits15, Depth::bits24, Depth::bits32};

void everyDepthAndLevel(benchmark::internal::Benchmark* b) {
  for (Depth d : depths)
    for (simd::Level l : {simd::Level::plain, simd::Level::sse2, simd::Level::avx2})
      if (l <= simd::bestLevel()) b->Args({static_cast<int64_t>(d), static_cast<int64_t>(l)});
}
void everyDepth(benchmark::internal::Benchmark* b) {
  for (Depth d : depths) b->Args({static_cast<int64_t>(d), -1});
}
void everyDepthBothKeys(benchmark::internal::Benchmark* b) {
  for (Depth d : depths)
    for (int rle : {0, 1}) b->Args({static_cast<int64_t>(d), -1, rle});
}

#define LIBRARY(fn) BENCHMARK(fn)->Apply(everyDepthAndLevel)->Unit(benchmark::kMicrosecond)
#define REFERENCE(fn) BENCHMARK(fn)->Apply(everyDepth)->Unit(benchmark::kMicrosecond)
LIBRARY(FillAlpha);
LIBRARY(FillHalf);
LIBRARY(FillDither);
LIBRARY(FillPattern);
LIBRARY(PutAlpha);
LIBRARY(PutAlphaAt30);
LIBRARY(PutDither);
LIBRARY(PutSilhouette);
LIBRARY(BoardTiles);
LIBRARY(BoardTilesCold);
LIBRARY(PresentConvert);
REFERENCE(MemcpyFrame);
REFERENCE(MemsetFrame);
REFERENCE(PixmanSolidOver);
REFERENCE(PixmanImageOver);
REFERENCE(PixmanConvert);
REFERENCE(SdlAlphaBlit);
REFERENCE(SdlConvert);
BENCHMARK(SdlBoardTiles)->Apply(everyDepthBothKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlBoardTilesCold)->Apply(everyDepthBothKeys)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
