// The display on SDL2: the system-memory back buffer, presenting its changed rows (into the
// window's own pixels at scale 1, else through a streaming XRGB8888 texture), the palette, the
// screen-mode switch and renderer recovery.
#include "dx/shell/display.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dx/gfx/rowmarks.h"
#include "dx/gfx/surface.h"
#include "dx/shell/cursor.h"
#include "dx/shell/driver.h"
#include "dx/shell/pixels.h"
#include "dx/shell/platform.h"
#include "dx/shell/presentrows.h"
#include "dx/shell/shell.h"
#include "dx/shell/x11.h"

namespace dx {
namespace {

// A window that shows the picture at its own size leaves a graphics card nothing to do: the
// changed rows are converted straight into the window's own pixels and only they are sent,
// with no renderer and no start-up of a 3D driver. Scaling (full screen, a window a whole
// factor larger) takes the accelerated renderer.
bool wantsSoftwareRenderer() { return !dxstate.dxfullscreen && dxplatform.windowscale == 1; }

// More runs than this are joined: each run is one request to the window system.
constexpr size_t maxRowRuns = 16;

// The window's pixels when they can take the frame as it is: XRGB8888 at the picture's size.
SDL_Surface* usableWindowSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(dxplatform.window);
  if (!surface || surface->format->format != SDL_PIXELFORMAT_RGB888 ||
      surface->w != dxstate.dxwidth || surface->h != dxstate.dxheight)
    return nullptr;
  return surface;
}

// The accelerated renderer, unless OpenGL has failed before. A broken driver answers its start
// with X errors, which would end the process: they mark OpenGL as failed instead.
void tryAcceleratedRenderer() {
  ShellPlatform& p = dxplatform;
  if (p.noopengl) return;
  XErrorCatch caught;
  p.renderer =
      SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!p.renderer) p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED);
  if (caught.failed(p.window)) {
    if (p.renderer) SDL_DestroyRenderer(p.renderer);
    p.renderer = nullptr;
  }
  if (!p.renderer) p.noopengl = true;
}

void trySoftwareRenderer() {
  ShellPlatform& p = dxplatform;
  if (p.renderer) return;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's pixels stay in memory
  p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
}

bool makeRenderer() {
  ShellPlatform& p = dxplatform;
  p.softwarerenderer = wantsSoftwareRenderer();
  p.repaint = true;
  if (dxdriver().refusesdisplay()) return false;
  if (p.softwarerenderer) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    p.windowsurface = usableWindowSurface();
    if (p.windowsurface) return true;
    trySoftwareRenderer();
  }
  if (!p.renderer) tryAcceleratedRenderer();
  trySoftwareRenderer();  // scales too, where OpenGL does not work
  dxwindowchanged();      // SDL makes the window anew for OpenGL
  if (!p.renderer) return false;
  p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                dxstate.dxwidth, dxstate.dxheight);
  return p.texture != nullptr;
}

// OpenGL draws from the bottom of its drawable: where SDL believes the window taller than the
// server has it (a full-screen request nobody carried out), the picture is moved up by the
// difference so that it lands where the window really is. SDL's software renderer draws from
// the top.
int drawnFromBottomShift(int believedh, int realh) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(dxplatform.renderer, &info) != 0 || !info.name) return 0;
  return SDL_strncasecmp(info.name, "opengl", 6) == 0 ? believedh - realh : 0;
}

void dropRenderer() {
  ShellPlatform& p = dxplatform;
  if (p.texture) SDL_DestroyTexture(p.texture);
  if (p.renderer) SDL_DestroyRenderer(p.renderer);
  p.texture = nullptr;
  p.renderer = nullptr;
  p.windowsurface = nullptr;  // belongs to the window
}

bool displayReady() { return dxplatform.renderer || dxplatform.windowsurface; }

// Brings p.frame up to date with the back buffer and marks in changed the rows that differ
// from the last present (every row when everything is to be sent). Only the rows marked as
// written since the last present are compared; in test mode the others are checked to be
// unchanged. True when any row changed.
bool convertChangedRows(bool everything, std::vector<uint8_t>& changed) {
  ShellPlatform& p = dxplatform;
  const Picture& b = *dxbackbuffer;
  const size_t width = static_cast<size_t>(b.width),
               rowbytes = width * static_cast<size_t>(b.bytesperpixel);
  if (p.frame.size() != width * static_cast<size_t>(b.height) ||
      p.shown.size() != rowbytes * static_cast<size_t>(b.height)) {
    p.frame.assign(width * static_cast<size_t>(b.height), 0);
    p.shown.assign(rowbytes * static_cast<size_t>(b.height), 0);
    everything = true;
  }
  if (b.bytesperpixel == 1) {
    // The palette is read at every present at 8 bits: that is how palette fades show.
    dxpalettetoxrgb(dxpalette, p.xrgbpalette);
    if (std::memcmp(p.xrgbpalette, p.shownpalette, sizeof p.xrgbpalette) != 0) {
      std::memcpy(p.shownpalette, p.xrgbpalette, sizeof p.xrgbpalette);
      everything = true;
    }
  }
  const uint8_t* written = dxwrittenrows(dxbackbuffer);  // null: every row
  const bool checking = dxdriver().checksrowmarks();
  changed.assign(static_cast<size_t>(b.height), 0);
  bool any = false;
  for (int y = 0; y < b.height; ++y) {
    const uint8_t* row = b.pixels + static_cast<ptrdiff_t>(y) * b.pitch;
    uint8_t* kept = p.shown.data() + static_cast<size_t>(y) * rowbytes;
    const bool marked = everything || !written || written[y];
    if (!marked && !checking) continue;
    if (!everything && std::memcmp(row, kept, rowbytes) == 0) continue;
    if (!marked) {
      std::fprintf(stderr, "dx: row %d of the back buffer changed without being marked written\n",
                   y);
      std::abort();
    }
    std::memcpy(kept, row, rowbytes);
    dxconvertrow(row, p.frame.data() + static_cast<size_t>(y) * width, b.width, dxformat,
                 p.xrgbpalette);
    changed[static_cast<size_t>(y)] = 1;
    any = true;
  }
  dxclearrowmarks(dxbackbuffer);
  return any;
}

// A window at scale 1: the changed rows into the window's pixels, and only they are sent.
bool sendToWindowSurface(const std::vector<RowRun>& runs) {
  ShellPlatform& p = dxplatform;
  SDL_Surface* surface = usableWindowSurface();  // made anew when the window changed
  if (!surface) return false;
  p.windowsurface = surface;
  const size_t width = static_cast<size_t>(dxstate.dxwidth);
  SDL_Rect rects[maxRowRuns];
  int count = 0;
  for (const RowRun& run : runs) {
    for (int y = run.first; y < run.first + run.count; ++y)
      std::memcpy(
          static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch,
          p.frame.data() + static_cast<size_t>(y) * width, width * 4);
    rects[count++] = SDL_Rect{0, run.first, dxstate.dxwidth, run.count};
  }
  return SDL_UpdateWindowSurfaceRects(p.window, rects, count) == 0;
}

// Through a renderer: the changed rows into the texture, then the whole picture drawn scaled.
void sendThroughRenderer(const std::vector<RowRun>& runs) {
  ShellPlatform& p = dxplatform;
  if (!p.texture) return;
  const int first = runs.front().first, last = runs.back().first + runs.back().count;
  const SDL_Rect rows{0, first, dxstate.dxwidth, last - first};
  SDL_UpdateTexture(
      p.texture, &rows,
      p.frame.data() + static_cast<size_t>(first) * static_cast<size_t>(dxstate.dxwidth),
      dxstate.dxwidth * 4);
  // Placed in the window as it really is, which after a mode switch may not yet (or, without a
  // window manager, never) be the size SDL reports.
  const WindowPlace place = dxwindowplace();
  int believedw = place.pixelw, believedh = place.pixelh;
  SDL_GetRendererOutputSize(p.renderer, &believedw, &believedh);
  const Viewport v = dxfitviewport(place.pixelw, place.pixelh, dxstate.dxwidth, dxstate.dxheight);
  const SDL_Rect target{v.x, v.y + drawnFromBottomShift(believedh, place.pixelh), v.w, v.h};
  if (v.x > 0 || v.y > 0 || v.w < place.pixelw ||
      v.h < place.pixelh) {  // black bars beside the picture
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
  }
  SDL_RenderCopy(p.renderer, p.texture, nullptr, &target);
  SDL_RenderPresent(p.renderer);
}

}  // namespace

bool dxopendisplay() {
  if (!dxplatform.window) return false;
  if (!makeRenderer()) dxerror("DirectDraw の初期化に失敗しました。");
  dxbackbuffer = dxnewpicture(dxstate.dxwidth, dxstate.dxheight, dxstate.dxbpp / 8);
  dxreadformat();  // the back buffer's layout is known from here on
  dxsavesyscolors();
  dxbuildstartpalette(dxpalette, !dxstate.dxfullscreen);
  std::memcpy(dxstartpalette, dxpalette, sizeof dxpalette);
  dxpalettepristine = true;
  dxpalettedirty = true;
  return true;
}

void dxclosedisplay() {
  dxfreeallsurfaces();
  if (dxbackbuffer) {
    dxdeletepicture(dxbackbuffer);
    dxbackbuffer = nullptr;
  }
  dropRenderer();
  dxplatform.frame.clear();
  dxplatform.frame.shrink_to_fit();
  dxplatform.shown.clear();
  dxplatform.shown.shrink_to_fit();
}

void dxreadformat() {
  uint32_t r = 0, g = 0, b = 0;
  dxchannelmasks(dxstate.dxbpp, dxstate.dxdesktopbpp, r, g, b);
  dxformat = dxmakeformat(dxstate.dxbpp, r, g, b);
}

void dxsavesyscolors() {}
void dxrestoresyscolors() {}

void dxpresent() {
  ShellPlatform& p = dxplatform;
  if (!dxbackbuffer || !displayReady()) return;
  // Only the rows that differ from the last present are converted and sent (all of them when
  // the screen needs the picture again: a new texture or surface, a mode switch, an exposed
  // window, a palette sent), so an idle screen costs one comparison per frame. The frame counts
  // as presented either way.
  const bool resend = p.repaint || dxpalettedirty;
  dxpalettedirty = false;
  p.repaint = false;
  static std::vector<uint8_t> changed;
  static std::vector<RowRun> runs;
  const bool any = convertChangedRows(resend, changed);
  if (any && dxdriver().sendsframes()) {
    dxchangedruns(changed.data(), dxbackbuffer->height, maxRowRuns, runs);
    if (p.windowsurface) {
      // The window changed under its surface (a size the picture does not fill): the display
      // is rebuilt at the next pump, and the picture is sent whole then.
      if (!sendToWindowSurface(runs)) p.resetpending = p.devicereset = true;
    } else {
      sendThroughRenderer(runs);
    }
  }
  dxclocksource().presented();
  dxpacerpresented(dxtimems());
  dxdriver().presented(p.frame.data(), dxbackbuffer->width, dxbackbuffer->height);
}

namespace {

// After a reset: the renderer anew after a device reset (a window at scale 1 takes its own
// pixels again when they fit), else only the streaming texture, which is filled anew at every
// present.
bool remakeDisplay(bool device) {
  ShellPlatform& p = dxplatform;
  if (device) {
    dropRenderer();
    return makeRenderer();
  }
  if (p.texture) SDL_DestroyTexture(p.texture);
  p.texture = nullptr;
  if (dxdriver().refusesdisplay()) return false;
  p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                dxstate.dxwidth, dxstate.dxheight);
  return p.texture != nullptr;
}

}  // namespace

void dxrestore() {
  ShellPlatform& p = dxplatform;
  // The waits below pump, and a pump repairs the display: one repair at a time.
  static bool restoring = false;
  if (restoring) return;
  bool device = p.devicereset;
  p.resetpending = false;
  p.devicereset = false;
  if (!p.window) return;
  // The back buffer lives in system memory and keeps its pixels.
  p.repaint = true;
  dxpalettedirty = true;
  if (!device && !p.renderer) return;  // the window's own pixels need no repair
  restoring = true;
  struct Done {
    ~Done() { restoring = false; }
  } done;
  // A refused display is tried again every 100 ms; 5 s after the first refusal the program ends.
  const uint32_t firstrefusal = dxtimems();
  while (!remakeDisplay(device)) {
    if (dxtimems() - firstrefusal >= 5000) dxerror("DirectDraw の復帰に失敗しました。");
    dxwait(100);
    device = true;  // the next try makes everything anew
  }
  dxpalettedirty = true;
}

bool dxscreenmode(bool fullscreen) {
  if (fullscreen == dxstate.dxfullscreen) return true;
  ShellPlatform& p = dxplatform;
  if (!p.window) return false;
  dxstate.dxfullscreen = fullscreen;
  dxrestoresyscolors();
  if (fullscreen) {
    if (SDL_SetWindowFullscreen(p.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      dxstate.dxfullscreen = false;
      return false;
    }
    dxcursor(nullptr);
  } else {
    if (SDL_SetWindowFullscreen(p.window, 0) != 0) {
      dxstate.dxfullscreen = true;
      return false;
    }
    dxcursor(dxsystemcursor(DxSystemCursor::arrow));
    SDL_SetWindowSize(p.window, dxstate.dxwidth * p.windowscale, dxstate.dxheight * p.windowscale);
    SDL_SetWindowPosition(p.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  if (wantsSoftwareRenderer() != p.softwarerenderer) {
    dropRenderer();
    if (!makeRenderer()) dxerror("DirectDraw の再初期化に失敗しました。");
  }
  dxwindowchanged();  // the picture goes where the window really is, from the first frame
  dxsavesyscolors();
  dxpalettedirty = true;
  dxpresent();
  return true;
}

}  // namespace dx
