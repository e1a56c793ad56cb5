// A small program on the dx shell: opens the window at the desktop's depth (DX_DESKTOP_BPP),
// fills the back buffer with four coloured quarters on black, and presents 60 frames a second.
// F4 switches full screen and windowed; M prints where the pointer is ("dxdemo: pointer X Y",
// back-buffer pixels); F2, Escape or closing the window ends it (status 0).
//   dxdemo [seconds]   ends by itself after that many seconds (0 = run until closed)
#include <cstdio>
#include <cstdlib>

#include "dx/dx.h"

namespace {

void fillRect(int left, int top, int right, int bottom, uint32_t colour) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) dx::dxwritepixel(*dx::dxbackbuffer, x, y, colour);
}

// Four quarters inside a black border of 40 pixels: red, green / blue, white.
void drawPicture() {
  dx::dxclear(0);
  const int w = dx::dxstate.dxwidth, h = dx::dxstate.dxheight, b = 40;
  fillRect(b, b, w / 2, h / 2, dx::dxrgb(255, 0, 0));
  fillRect(w / 2, b, w - b, h / 2, dx::dxrgb(0, 255, 0));
  fillRect(b, h / 2, w / 2, h - b, dx::dxrgb(0, 0, 255));
  fillRect(w / 2, h / 2, w - b, h - b, dx::dxrgb(255, 255, 255));
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
  if (!dx::dxinit("dxdemo", 640, 480, 0, true)) return 1;
  std::printf("dxdemo: %d bits per pixel, %s\n", dx::dxstate.dxbpp,
              dx::dxstate.dxfullscreen ? "full screen" : "windowed");
  std::fflush(stdout);
  bool f4WasDown = false, mWasDown = false;
  const uint32_t start = dx::dxtimems();
  for (;;) {
    if (dx::dxtick(60)) {
      drawPicture();
      dx::dxpoll();
    }
    if (dx::dxkey(0x3C) || dx::dxkey(0x01)) std::exit(0);  // F2 or Escape
    const bool f4 = dx::dxkey(0x3E);
    if (f4 && !f4WasDown) {
      dx::dxscreenmode(!dx::dxstate.dxfullscreen);
      std::printf("dxdemo: %s\n", dx::dxstate.dxfullscreen ? "full screen" : "windowed");
      std::fflush(stdout);
    }
    f4WasDown = f4;
    const bool m = dx::dxkey(0x32);
    if (m && !mWasDown) {
      std::printf("dxdemo: pointer %d %d\n", dx::dxmouse.x, dx::dxmouse.y);
      std::fflush(stdout);
    }
    mWasDown = m;
    if (seconds > 0 && dx::dxtimems() - start >= static_cast<uint32_t>(seconds) * 1000u)
      std::exit(0);
  }
}
