// The window as the X server has it, and X errors caught around the OpenGL steps.
#include "dx/shell/x11.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace dx {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Asks the X server for the window's size and the pointer's place, and counts X errors while an
// XErrorCatch lives. Each query gets the display and window from x11Of, installs a catch, makes
// its request and checks failed, writing the caller's references only on success. The counter is
// shared by all catches and never reset, so each one compares it with the value it started from.
unsigned errorCount = 0;

int noteError(Display*, XErrorEvent*) {
  ++errorCount;
  return 0;
}

bool x11Of(SDL_Window* window, Display*& display, Window& xwindow) {
  if (!window) return false;
  SDL_SysWMinfo info;
  // SDL reads the version to learn which struct layout the caller was built with, so it must be
  // filled in before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return display != nullptr;
}

}  // namespace

XErrorCatch::XErrorCatch()
    : previous_(reinterpret_cast<void*>(XSetErrorHandler(noteError))), startcount_(errorCount) {}

XErrorCatch::~XErrorCatch() { XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_)); }

bool XErrorCatch::failed(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  // Requests are buffered and their errors arrive later, so without this round trip the count
  // could be read too early. False keeps the queued events for SDL to read.
  if (x11Of(window, display, xwindow)) XSync(display, False);
  // An error noted during a nested catch counts for the outer one as well.
  return errorCount != startcount_;
}

bool dxxwindowsize(SDL_Window* window, int& width, int& height) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11Of(window, display, xwindow)) return false;
  XErrorCatch caught;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, xwindow, &attributes) || caught.failed(window)) return false;
  if (attributes.width <= 0 || attributes.height <= 0) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

bool dxxpointer(SDL_Window* window, int& x, int& y) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11Of(window, display, xwindow)) return false;
  XErrorCatch caught;
  Window root = 0, child = 0;
  int rootx = 0, rooty = 0, winx = 0, winy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(display, xwindow, &root, &child, &rootx, &rooty, &winx, &winy, &mask) ||
      caught.failed(window))
    return false;
  x = winx;
  y = winy;
  return true;
}

#else

XErrorCatch::XErrorCatch() : previous_(nullptr), startcount_(0) {}
XErrorCatch::~XErrorCatch() = default;
bool XErrorCatch::failed(SDL_Window*) { return false; }
bool dxxwindowsize(SDL_Window*, int&, int&) { return false; }
bool dxxpointer(SDL_Window*, int&, int&) { return false; }

#endif

}  // namespace dx
