// Start-up and tear-down of the library, the window, and the message pump on SDL2.
#include "dx/shell/shell.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "dx/data/data.h"
#include "dx/data/resources.h"
#include "dx/gfx/surface.h"
#include "dx/midi/midi.h"
#include "dx/midi/output.h"
#include "dx/shell/cursor.h"
#include "dx/shell/display.h"
#include "dx/shell/driver.h"
#include "dx/shell/folder.h"
#include "dx/shell/icon.h"
#include "dx/shell/input.h"
#include "dx/shell/keymap.h"
#include "dx/shell/keys.h"
#include "dx/shell/knobs.h"
#include "dx/shell/platform.h"
#include "dx/shell/signals.h"
#include "dx/shell/x11.h"
#include "dx/text/text.h"

namespace dx {

ShellPlatform dxplatform;

namespace {

void copyCaption(const char* caption) {
  const char* text = caption ? caption : "dx";
  size_t length = std::strlen(text);
  if (length > sizeof dxstate.dxcaption - 1) {
    length = sizeof dxstate.dxcaption - 1;
    // Never end the caption inside a UTF-8 character.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(dxstate.dxcaption, text, length);
  dxstate.dxcaption[length] = '\0';
}

void abortHandler(int signal) { dxonabort(signal); }

void setProgramFolder() {
  const std::string folder = dxrunningprogramfolder();
  if (folder.empty()) return;
  if (::chdir(folder.c_str()) != 0) {
    // The program keeps the directory it was started in; relative paths resolve there.
  }
}

void firstStart() {
  dxinstallerrorhooks();
  dxsetdefaultmidioutput(&dxfluidoutput);
  std::atexit(dxonexit);
  std::signal(SIGABRT, abortHandler);
  std::set_terminate(dxonterminate);
  // SDL's own handlers only queue a quit event, which nobody reads while a call into the
  // window system hangs; ours also end the process when the program does not end in time.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  dxcatchquitsignals();
  setProgramFolder();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// A setting that cannot be read is said once on standard error and then ignored.
void ignoredKnob(bool& said, const char* name, const char* value, const char* accepted) {
  if (said) return;
  said = true;
  std::fprintf(stderr, "dx: %s=\"%s\" is ignored (use %s)\n", name, value, accepted);
}

// DX_WINDOWED: a window instead of full screen.
bool windowedKnob() {
  static bool said = false;
  const char* value = std::getenv("DX_WINDOWED");
  const KnobSwitch knob = dxreadswitch(value);
  if (knob == KnobSwitch::invalid)
    ignoredKnob(said, "DX_WINDOWED", value, "1 or 0, yes or no, true or false");
  return knob == KnobSwitch::on;
}

// DX_DESKTOP_BPP: the desktop depth to report, 0 when not set (or not understood).
int desktopDepthKnob() {
  static bool said = false;
  const char* value = std::getenv("DX_DESKTOP_BPP");
  const int depth = dxreaddepth(value);
  if (depth < 0) ignoredKnob(said, "DX_DESKTOP_BPP", value, "8, 15, 16, 24 or 32");
  return depth > 0 ? depth : 0;
}

// The icon from the bitmap resource "ICON_MAIN", when the program carries one.
void setWindowIcon(SDL_Window* window) {
  const ResourceEntry* entry = dxfindresource(dxstate.dxinstance, "ICON_MAIN", RT_BITMAP, nullptr);
  IconPixels icon;
  if (!entry || !dxreadiconpixels(entry->bytes, entry->size, icon)) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.argb.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

// With no window system to answer, SDL falls back by itself to a driver that shows nothing, and
// the game would run unseen for ever: only a run that names such a driver (the tests) gets one.
bool unseenDriverNotAskedFor() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0))
    return false;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // the hint or the environment
  return !asked || SDL_strcasecmp(asked, driver) != 0;
}

void startVideo() {
  if (dxplatform.videoup) return;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
  // The window class (X11) and app id (Wayland) let the desktop match the window to its
  // desktop entry and icon; a value the user set wins.
  if (*dxappid()) {
    setenv("SDL_VIDEO_X11_WMCLASS", dxappid(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", dxappid(), 0);
  }
  // The window takes no text input (keys are read by position), so Xlib's input method needs
  // no compose table: reading the locale's one was half of the video start-up.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) dxerror("ウィンドウを登録できません。");
  dxplatform.videoup = true;
  if (unseenDriverNotAskedFor()) dxerror("ウィンドウを登録できません。");
  dxsetpumpalive(true);
  if (SDL_GetNumRenderDrivers() <= 0) dxerror("DirectDraw が使えません。");
}

// True when the window system closed the connection from its side (the X server went away):
// nothing may then wait for its answers, and Xlib, which ends the process on such a loss, would
// otherwise leave the exit hook's tear-down waiting forever for a window to be unmapped.
bool windowSystemGone() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!dxplatform.window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(dxplatform.window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  char byte = 0;
  const ssize_t got =
      ::recv(ConnectionNumber(info.info.x11.display), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
#else
  return false;
#endif
}

// Drops every handle into the window system without calling it (it is gone).
void forgetWindowSystem() {
  dxplatform.texture = nullptr;
  dxplatform.renderer = nullptr;
  dxplatform.windowsurface = nullptr;
  dxplatform.window = nullptr;
  dxplatform.videoup = false;
  dxsetpumpalive(false);
  dxstate.dxwindow = nullptr;
  dxstate.dxquit = true;
}

}  // namespace

int dxmeasuredesktopbpp() {
  if (const int forced = dxdriver().desktopbpp()) return forced;
  if (const int knob = desktopDepthKnob()) return knob;
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
  // X11 "depth 24" with 32-bit pixels counts as 32; a 5-5-5 desktop reports 15.
  if (SDL_BYTESPERPIXEL(mode.format) == 4) return 32;
  return static_cast<int>(SDL_BITSPERPIXEL(mode.format));
}

bool dxinit(const char* caption, int width, int height, int bpp, bool fullscreen) {
  dxterm();
  copyCaption(caption);
  if (dxstate.firststart) {
    dxstate.firststart = false;
    firstStart();
  }
  dxtestfromenvironment();
  dxchoosedriver();
  startVideo();
  dxstate.dxdesktopbpp = dxmeasuredesktopbpp();

  int depth = bpp == 0 ? dxstate.dxdesktopbpp : bpp;
  if (bpp == 0 && depth == 15) depth = 16;  // a 5-5-5 desktop runs the 16-bit layout
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
    if (bpp == 0) dxerror("このカラーモードでは動作しません。");
    dxerror("色数の設定が正しくありません。");
  }

  if (windowedKnob()) fullscreen = false;
  dxstate.dxwidth = width;
  dxstate.dxheight = height;
  dxstate.dxbpp = depth;
  dxstate.dxfullscreen = fullscreen;
  dxstate.dxcliprect = Rect{0, 0, width, height};
  dxstate.dxquit = false;
  dxcursor(fullscreen ? nullptr : dxsystemcursor(DxSystemCursor::arrow));
  dxfont("ＭＳ ゴシック", 16, 8, false, false, 0);

  dxopenwindow();
  if (!dxopendisplay()) {
    dxterm();
    return false;
  }
  dxopeninput();
  dxclear(0);
  return true;
}

void dxterm() {
  // A tear-down that fails part way (the X server gone: Xlib's error handler calls exit, whose
  // exit hook tears down again) must not start over inside itself, or it waits forever on the
  // dead connection.
  static bool tearingDown = false;
  if (tearingDown) return;
  tearingDown = true;
  if (windowSystemGone()) forgetWindowSystem();
  dxmidiclose();
  dxcloseinput();
  dxclosedisplay();
  dxclosealldata();
  dxrestoresyscolors();
  if (dxplatform.window) {
    SDL_DestroyWindow(dxplatform.window);
    dxplatform.window = nullptr;
    dxstate.dxwindow = nullptr;
    dxstate.dxquit = true;
  }
  dxclosefont();
  if (dxplatform.videoup) {
    dxsetpumpalive(false);
    dxreleasecursors();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    dxplatform.videoup = false;
  }
  dxplatform.focus = false;
  dxplatform.minimised = false;
  dxplatform.pointerinwindow = false;
  dxplatform.xwidth = dxplatform.xheight = 0;
  dxstate.dxhittest = 0;
  tearingDown = false;
}

void dxopenwindow() {
  ShellPlatform& p = dxplatform;
  dxstate.dxinstance = &dxprogramresources;
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) desktop.w = 0, desktop.h = 0;
  p.windowscale = dxwindowscale(desktop.w, desktop.h, dxstate.dxwidth, dxstate.dxheight);
  const int scale = dxstate.dxfullscreen ? 1 : p.windowscale;
  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (dxstate.dxfullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const int w = dxstate.dxwidth * scale, h = dxstate.dxheight * scale;
  const int centred = SDL_WINDOWPOS_CENTERED;
  // A window at scale 1 shows its own pixels and is not made ready for OpenGL: that start-up
  // of the 3D driver is the dearest step of all, and a switch to full screen makes the window
  // ready for the accelerated renderer when it needs it. Anything scaled is made ready now.
  const bool ownpixels = !dxstate.dxfullscreen && scale == 1;
  const bool opengl = !ownpixels && !p.noopengl;
  SDL_Window* window = nullptr;
  {
    // A broken OpenGL driver answers with X errors, which would end the process.
    XErrorCatch caught;
    if (opengl) {
      window =
          SDL_CreateWindow(dxstate.dxcaption, centred, centred, w, h, flags | SDL_WINDOW_OPENGL);
      if (!window || caught.failed(window)) {
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        p.noopengl = true;
      }
    }
    if (!window) {
      window = SDL_CreateWindow(dxstate.dxcaption, centred, centred, w, h, flags);
      if (window) caught.failed(window);  // late answers to the OpenGL attempt arrive here
    }
  }
  if (!window) dxerror("ウィンドウを開けません。");
  p.window = window;
  dxstate.dxwindow = window;
  setWindowIcon(window);
  // The window never uses an input method: keys arrive as plain key events.
  SDL_StopTextInput();
  // A new window is the one in front; focus events keep this up to date afterwards.
  p.focus = true;
  p.minimised = false;
  dxwindowchanged();
}

WindowPlace dxwindowplace() {
  const ShellPlatform& p = dxplatform;
  WindowPlace place{dxstate.dxwidth, dxstate.dxheight, dxstate.dxwidth, dxstate.dxheight};
  if (!p.window) return place;
  // On X11 the server's own size: coordinates and pixels alike, whatever SDL believes.
  if (p.xwidth > 0) return WindowPlace{p.xwidth, p.xheight, p.xwidth, p.xheight};
  SDL_GetWindowSize(p.window, &place.pointw, &place.pointh);
  // The window's own pixels (scale 1) are its size in pixels; SDL may have let go of them
  // already when the window changed.
  if (!p.renderer || SDL_GetRendererOutputSize(p.renderer, &place.pixelw, &place.pixelh) != 0)
    SDL_GetWindowSizeInPixels(p.window, &place.pixelw, &place.pixelh);
  return place;
}

namespace {

BufferPoint fromWindow(int x, int y) {
  dxplatform.pointerwindowx = x;
  dxplatform.pointerwindowy = y;
  return dxwindowtobuffer(dxwindowplace(), x, y, dxstate.dxwidth, dxstate.dxheight);
}

}  // namespace

void dxwindowchanged() {
  ShellPlatform& p = dxplatform;
  p.xwidth = p.xheight = 0;
  if (!p.window) return;
  int w = 0, h = 0;
  if (dxxwindowsize(p.window, w, h)) {
    p.xwidth = w;
    p.xheight = h;
  }
  p.repaint = true;
  // A pointer at rest stays where it is on the screen while the window moves or grows under it,
  // and no event says so: read it again where the server knows it, else place it anew.
  if (!p.pointerinwindow || !dxdriver().readsrestingpointer()) return;
  int x = p.pointerwindowx, y = p.pointerwindowy;
  dxxpointer(p.window, x, y);
  p.pointer = fromWindow(x, y);
  dxstate.dxhittest = p.pointer.inside ? 1 : 0;
}

void dxhandleevent(const ShellEvent& event) {
  ShellPlatform& p = dxplatform;
  if (event.hasposition) {
    p.pointer = event.at;
    p.pointerinwindow = true;
    dxstate.dxhittest = event.at.inside ? 1 : 0;
  }
  switch (event.kind) {
    case ShellEventKind::keydown:
    case ShellEventKind::keyup: {
      if (event.code <= 0 || event.code > 255) break;
      const bool down = event.kind == ShellEventKind::keydown;
      const uint8_t code = static_cast<uint8_t>(event.code);
      p.devicekeys[code] = down ? 0x80 : 0;
      p.keys.push(code, down);
      p.keys.count = p.keys.count < KeyBuffer::capacity ? p.keys.count : KeyBuffer::capacity;
      // Alt+F4 closes the window even where no window manager does it.
      if (down && code == key::f4 && (p.devicekeys[key::leftAlt] || p.devicekeys[key::rightAlt]))
        dxstate.dxquit = true;
      break;
    }
    case ShellEventKind::pointer:
      break;
    case ShellEventKind::buttondown:
    case ShellEventKind::buttonup:
      if (event.code >= 1 && event.code <= 3) {
        const bool down = event.kind == ShellEventKind::buttondown;
        p.buttons[event.code - 1] = down;
        // Kept for the next poll, so that a tap between two polls is not lost.
        if (down && p.pointerinwindow && p.pointer.inside) p.pressed[event.code - 1] = true;
        if (down && !dxmouse.shown) {  // a click in the window puts the mouse in use
          dxmouse.shown = true;
          if (dxstate.dxhittest == 1) dxapplycursor(dxcurrentcursor());
        }
      }
      break;
    case ShellEventKind::wheel:
      p.wheelaccumulator += event.code;
      break;
    case ShellEventKind::leave:
      p.pointerinwindow = false;
      p.pointer.inside = false;
      dxstate.dxhittest = 0;
      break;
    case ShellEventKind::enter:
      p.pointerinwindow = true;
      break;
    case ShellEventKind::focuslost:
      p.focus = false;
      std::memset(p.devicekeys, 0, sizeof p.devicekeys);
      p.keys.count = 0;
      dxapplysystemarrow();  // another window is in front: the system arrow
      break;
    case ShellEventKind::focusgained:
      p.focus = true;
      dxpalettedirty = true;
      break;
    case ShellEventKind::minimise:
      p.minimised = true;
      break;
    case ShellEventKind::restore:
      p.minimised = false;
      break;
    case ShellEventKind::close:
      dxstate.dxquit = true;
      break;
    case ShellEventKind::expose:
      // A repaint shows the last frame again and drops the pacing schedule.
      if (dxbackbuffer && (p.renderer || p.windowsurface)) {
        p.repaint = true;
        dxpresent();
        dxpacerdropschedule();
      }
      break;
  }
}

namespace {

void translate(const SDL_Event& e) {
  const bool scripted = !dxdriver().takeswindowinput();  // a script's input is all there is
  ShellEvent out{ShellEventKind::pointer};
  switch (e.type) {
    case SDL_QUIT:
      dxstate.dxquit = true;
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (scripted || e.key.repeat) return;
      out.kind = e.type == SDL_KEYDOWN ? ShellEventKind::keydown : ShellEventKind::keyup;
      out.code = dxsdltoscan(e.key.keysym.scancode);
      if (out.code == 0) return;
      break;
    case SDL_MOUSEMOTION:
      if (scripted) return;
      out.at = fromWindow(e.motion.x, e.motion.y);
      out.hasposition = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (scripted) return;
      static constexpr int buttonOf[] = {0, 1, 2, 3};  // SDL left 1, middle 2, right 3
      if (e.button.button < 1 || e.button.button > 3) return;
      out.kind =
          e.type == SDL_MOUSEBUTTONDOWN ? ShellEventKind::buttondown : ShellEventKind::buttonup;
      out.code = buttonOf[e.button.button];
      out.at = fromWindow(e.button.x, e.button.y);
      out.hasposition = true;
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (scripted) return;
      int notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      out.kind = ShellEventKind::wheel;
      out.code = notches * 120;
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.kind = ShellEventKind::close;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (scripted) return;
          out.kind = ShellEventKind::focusgained;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (scripted) return;
          out.kind = ShellEventKind::focuslost;
          break;
        case SDL_WINDOWEVENT_ENTER:
          if (scripted) return;
          out.kind = ShellEventKind::enter;
          break;
        case SDL_WINDOWEVENT_LEAVE:
          if (scripted) return;
          out.kind = ShellEventKind::leave;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          if (scripted) return;
          out.kind = ShellEventKind::minimise;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
          if (scripted) return;
          out.kind = ShellEventKind::restore;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          out.kind = ShellEventKind::expose;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MOVED:
          // A window at scale 1 takes its own pixels again once they fit the picture (or a
          // renderer when they do not); a renderer follows the size by itself.
          if (e.window.event != SDL_WINDOWEVENT_MOVED && dxplatform.softwarerenderer)
            dxplatform.resetpending = dxplatform.devicereset = true;
          dxwindowchanged();
          return;
        default:
          return;
      }
      break;
    case SDL_JOYDEVICEADDED:
      dxjoystickadded(e.jdevice.which);
      return;
    case SDL_JOYDEVICEREMOVED:
      dxjoystickremoved(e.jdevice.which);
      return;
    case SDL_RENDER_TARGETS_RESET:
      dxplatform.resetpending = true;
      return;
    case SDL_RENDER_DEVICE_RESET:
      dxplatform.resetpending = true;
      dxplatform.devicereset = true;
      return;
    default:
      return;
  }
  dxhandleevent(out);
}

// Reads the queue until it is empty, a quit arrives or the 100 ms reading deadline passes.
void readEvents() {
  const uint32_t deadline = dxtimems() + 100;
  if (dxquitsignalled()) dxstate.dxquit = true;  // SIGINT or SIGTERM: as a close request
  dxdriver().deliverevents();
  if (!dxplatform.videoup) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    translate(e);
    if (dxstate.dxquit) break;
    if (static_cast<int32_t>(dxtimems() - deadline) > 0) break;  // the rest waits for the next pass
  }
}

void waitWhileMinimised() {
  if (!dxdriver().waitwhileminimised()) dxplatform.minimised = false;  // nothing will restore it
}

}  // namespace

bool dxwaitforevents(uint32_t ms) { return dxdriver().waitforevents(ms); }

void dxpump() {
  bool suspended = false;
  bool wasplaying = false;
  for (;;) {
    readEvents();
    if (dxstate.dxquit || !dxplatform.minimised) break;
    if (!suspended && dxmidiplayer.device) {  // the music rests while the window is minimised
      wasplaying = dxmidiplaying() && !dxmidipaused();
      dxmidisuspend();  // closes the output, so later passes keep the remembered value
      suspended = true;
    }
    waitWhileMinimised();
  }
  if (dxstate.dxquit) dxexit(0);
  if (suspended && wasplaying) dxmidiresume();
  dxclocksource().yield();
  if (dxplatform.resetpending) dxrestore();
}

}  // namespace dx
