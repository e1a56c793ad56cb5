// What only the X server can say about the window (its real size, the pointer), and X errors
// caught where OpenGL is started, so that a broken driver means a fallback instead of the end.
// Off X11 (Wayland, the dummy driver) every call does nothing and says so.
#pragma once

struct SDL_Window;

namespace dx {

// While one lives, X errors are noted instead of ending the process (Xlib's default handler
// calls exit). Nests; the handler in force before it comes back with it.
class XErrorCatch {
 public:
  XErrorCatch();
  ~XErrorCatch();
  XErrorCatch(const XErrorCatch&) = delete;
  XErrorCatch& operator=(const XErrorCatch&) = delete;
  // Waits until the server has answered every request so far on the window's connection (its
  // errors arrive here, not later) and says whether any error arrived since this began.
  bool failed(SDL_Window* window);

 private:
  void* previous_;
  unsigned startcount_;
};

// The window's size in pixels as the X server has it. SDL takes a full-screen request as done at
// once; without a window manager to carry it out the window keeps its size. False off X11.
bool dxxwindowsize(SDL_Window* window, int& width, int& height);

// The pointer's place relative to the window, read from the server: no event reports it when
// the window moves or grows under a resting pointer. False off X11 or on another screen.
bool dxxpointer(SDL_Window* window, int& x, int& y);

}  // namespace dx
