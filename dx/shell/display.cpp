// The display on SDL2: the system-memory back buffer, presenting it through a streaming
// XRGB8888 texture, the palette, the screen-mode switch and renderer recovery.
#include "dx/shell/display.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "dx/gfx/surface.h"
#include "dx/shell/cursor.h"
#include "dx/shell/pixels.h"
#include "dx/shell/platform.h"
#include "dx/shell/shell.h"
#include "dx/shell/testmode.h"

namespace dx {
namespace {

// A window that shows the picture at its own size leaves a graphics card nothing to do: SDL's
// software renderer copies the frame into the window's pixels, which costs less than an upload
// and no start-up of a 3D driver. Scaling (full screen, a window a whole factor larger) takes
// the accelerated renderer.
bool wantsSoftwareRenderer() { return !dxstate.dxfullscreen && dxplatform.windowscale == 1; }

bool makeRenderer() {
  ShellPlatform& p = dxplatform;
  p.softwarerenderer = wantsSoftwareRenderer();
  if (p.softwarerenderer) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's pixels stay in memory
    p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!p.renderer) p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!p.renderer) p.renderer = SDL_CreateRenderer(p.window, -1, 0);
  if (!p.renderer) p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
  if (!p.renderer) return false;
  p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                dxstate.dxwidth, dxstate.dxheight);
  p.repaint = true;
  return p.texture != nullptr;
}

void dropRenderer() {
  ShellPlatform& p = dxplatform;
  if (p.texture) SDL_DestroyTexture(p.texture);
  if (p.renderer) SDL_DestroyRenderer(p.renderer);
  p.texture = nullptr;
  p.renderer = nullptr;
}

void convertBackBuffer(std::vector<uint32_t>& frame) {
  const Picture& b = *dxbackbuffer;
  frame.resize(static_cast<size_t>(b.width) * static_cast<size_t>(b.height));
  if (b.bytesperpixel == 1) {
    // The palette is read at every present at 8 bits: that is how palette fades show.
    dxpalettetoxrgb(dxpalette, dxplatform.xrgbpalette);
  }
  for (int y = 0; y < b.height; ++y)
    dxconvertrow(b.pixels + static_cast<ptrdiff_t>(y) * b.pitch,
                 frame.data() + static_cast<size_t>(y) * static_cast<size_t>(b.width), b.width,
                 dxformat, dxplatform.xrgbpalette);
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
  for (std::vector<uint32_t>* f : {&dxplatform.frame, &dxplatform.spareframe}) {
    f->clear();
    f->shrink_to_fit();
  }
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
  if (!dxbackbuffer || !p.renderer) return;
  // The picture is converted next to the one on the screen and sent only when it differs (or
  // the screen needs it again: a new texture, a mode switch, an exposed window, a palette
  // sent), so an idle screen costs a conversion and a comparison per frame instead of an
  // upload and a present. The frame counts as presented either way.
  const bool resend = p.repaint || dxpalettedirty;
  dxpalettedirty = false;
  p.repaint = false;
  convertBackBuffer(p.spareframe);
  const bool changed = resend || p.spareframe != p.frame;
  p.frame.swap(p.spareframe);
  if (changed && p.texture && (!dxintestmode() || dxtestrendering())) {
    SDL_UpdateTexture(p.texture, nullptr, p.frame.data(), dxbackbuffer->width * 4);
    int outw = 0, outh = 0;
    SDL_GetRendererOutputSize(p.renderer, &outw, &outh);
    const Viewport v = dxfitviewport(outw, outh, dxstate.dxwidth, dxstate.dxheight);
    const SDL_Rect target{v.x, v.y, v.w, v.h};
    if (v.x > 0 || v.y > 0 || v.w < outw || v.h < outh) {  // black bars beside the picture
      SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
      SDL_RenderClear(p.renderer);
    }
    SDL_RenderCopy(p.renderer, p.texture, nullptr, &target);
    SDL_RenderPresent(p.renderer);
  }
  dxclocksource().presented();
  dxpacer.lastpresent = dxtimems();
  dxpacer.framecounter += 1;
  if (dxintestmode()) dxtestframe(p.frame.data(), dxbackbuffer->width, dxbackbuffer->height);
}

void dxmakebackbuffer() {
  if (dxbackbuffer) dxdeletepicture(dxbackbuffer);
  dxbackbuffer = dxnewpicture(dxstate.dxwidth, dxstate.dxheight, dxstate.dxbpp / 8);
  dxpalettedirty = true;
}

void dxrestore() {
  ShellPlatform& p = dxplatform;
  const bool device = p.devicereset;
  p.resetpending = false;
  p.devicereset = false;
  if (!p.window) return;
  // The streaming texture is filled anew at every present; after a device reset the renderer
  // itself goes too. The back buffer lives in system memory and keeps its pixels.
  if (device) dropRenderer();
  else if (p.texture) {
    SDL_DestroyTexture(p.texture);
    p.texture = nullptr;
  }
  p.repaint = true;
  bool ready = device ? makeRenderer()
                      : (p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888,
                                                       SDL_TEXTUREACCESS_STREAMING, dxstate.dxwidth,
                                                       dxstate.dxheight)) != nullptr;
  if (!ready) dxerror("DirectDraw の復帰に失敗しました。");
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
    if (!makeRenderer()) dxerror("DirectDraw の復帰に失敗しました。");
  }
  dxsavesyscolors();
  dxpalettedirty = true;
  dxpresent();
  return true;
}

}  // namespace dx
