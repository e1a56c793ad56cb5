// The library's side of an idle frame at every depth, on SDL's dummy video driver (no window
// system: what the X server takes is in the profile of the real program): a present when
// nothing changed since the last one, and the title menu's frame, whose highlight is drawn
// anew each frame as the title screen draws it (the rectangle under the last one put back from
// a copy, four translucent bars) and presented. Cold: the back buffer, the present's copies and
// the window's pixels pushed out of the caches before each frame, as the 16 ms between two
// idle frames leave them on a busy machine (the real program's profile shows that case).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "dx/dx.h"
#include "dx/gfx/testsupport.h"
#include "dx/shell/platform.h"
#include "dx/shell/testmode.h"
#include "evict.h"

namespace {

using namespace dx;
using testsupport::Depth;

// A window at scale 1 on the dummy driver, its picture in horizontal bands of colour.
void openWindow(Depth depth) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);  // whatever the shell has: no window system here
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TestModeOptions options;
  options.checkrowmarks = false;  // the present as the program has it
  options.desktopbpp = depth == Depth::bits15 ? 15 : testsupport::bitsPerPixel(depth);
  dxtestmode(options);
  dxinit("idle_bench", 640, 480, testsupport::bitsPerPixel(depth), false);
  for (int band = 0; band < 480 / 16; ++band)
    dxfill(0, 16 * band, 640, 16, dxrgb(8 * band, 255 - 8 * band, 128 + band));
  dxpresent();
}

void closeWindow() {
  dxterm();
  dxtestmodeoff();
}

// Everything a present reads or writes: the back buffer, the last presented frame at its own
// depth and in XRGB8888, the window's pixels.
void evictFrames(benchmark::State& state) {
  const ShellPlatform& p = dxplatform;
  benchcache::evict(state, dxbackbuffer->pixels,
                    size_t(dxbackbuffer->pitch) * dxbackbuffer->height);
  benchcache::evict(state, p.shown.data(), p.shown.size());
  benchcache::evict(state, reinterpret_cast<const uint8_t*>(p.frame.data()), p.frame.size() * 4);
  if (p.windowsurface)
    benchcache::evict(state, static_cast<const uint8_t*>(p.windowsurface->pixels),
                      size_t(p.windowsurface->pitch) * p.windowsurface->h);
}

void presentUnchanged(benchmark::State& state, bool cold) {
  const Depth depth = static_cast<Depth>(state.range(0));
  openWindow(depth);
  for (auto _ : state) {
    if (cold) evictFrames(state);
    dxpresent();
  }
  state.SetLabel(testsupport::depthName(depth));
  closeWindow();
}
void PresentUnchanged(benchmark::State& state) { presentUnchanged(state, false); }
void PresentUnchangedCold(benchmark::State& state) { presentUnchanged(state, true); }

void titleMenuFrame(benchmark::State& state, bool cold) {
  const Depth depth = static_cast<Depth>(state.range(0));
  openWindow(depth);
  // The first item's frame: (100, 120) to (540, 180), its bars 8 pixels thick; as the title
  // does, only the picture under the four bars is put back.
  const int bars[4][4] = {
      {100, 120, 440, 8}, {100, 172, 440, 8}, {100, 128, 8, 44}, {532, 128, 8, 44}};
  dxBitmap* under[4];
  for (int b = 0; b < 4; ++b)
    under[b] = dxgrab(bars[b][0], bars[b][1], bars[b][2], bars[b][3], true);
  int pulse = 0;
  for (auto _ : state) {
    if (cold) evictFrames(state);
    pulse = (pulse + 1) % 120;
    const int strength = pulse <= 60 ? pulse + 20 : 140 - pulse;
    for (int b = 0; b < 4; ++b) dxputsolid(under[b], bars[b][0], bars[b][1]);
    for (const auto& bar : bars) {
      if (dxstate.dxbpp == 8)
        dxfilldither(bar[0], bar[1], bar[2], bar[3], dxrgb(255, 255, 255), strength);
      else
        dxfillalpha(bar[0], bar[1], bar[2], bar[3], dxrgb(255, 255, 255), strength);
    }
    dxpresent();
  }
  state.SetLabel(testsupport::depthName(depth));
  for (dxBitmap* bitmap : under) dxfree(bitmap);
  closeWindow();
}
void TitleMenuFrame(benchmark::State& state) { titleMenuFrame(state, false); }
void TitleMenuFrameCold(benchmark::State& state) { titleMenuFrame(state, true); }

void everyDepth(benchmark::internal::Benchmark* b) {
  for (Depth d : testsupport::allDepths) b->Arg(static_cast<int64_t>(d));
}
BENCHMARK(PresentUnchanged)->Apply(everyDepth)->Unit(benchmark::kMicrosecond);
BENCHMARK(PresentUnchangedCold)->Apply(everyDepth)->Unit(benchmark::kMicrosecond);
BENCHMARK(TitleMenuFrame)->Apply(everyDepth)->Unit(benchmark::kMicrosecond);
BENCHMARK(TitleMenuFrameCold)->Apply(everyDepth)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
