// The pacer's wait on the X connection's descriptor (ppoll with the exact time left).
#include "dx/shell/xwait.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <poll.h>

#include <ctime>
#endif

#include "dx/shell/testmode.h"

namespace dx {

XWait dxxwaitfor(SDL_Window* window, uint32_t us) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window || dxintestmode()) return XWait::unavailable;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return XWait::unavailable;
  }
  Display* display = info.info.x11.display;
  if (!display) return XWait::unavailable;
  // Events SDL has queued but the pump has not read, or Xlib has read but SDL not taken.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return XWait::event;
  XFlush(display);
  if (XEventsQueued(display, QueuedAlready) > 0) return XWait::event;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  const timespec left{static_cast<time_t>(us / 1000000u), static_cast<long>(us % 1000000u) * 1000};
  const int ready = ::ppoll(&connection, 1, &left, nullptr);
  return ready == 0 ? XWait::timeout : XWait::event;  // a signal too: the pump looks at it
#else
  (void)window;
  (void)us;
  return XWait::unavailable;
#endif
}

}  // namespace dx
