// The picture's place in the window and the mapping back to back-buffer pixels.
#include "dx/shell/viewport.h"

#include <algorithm>

namespace dx {
namespace {

// Fits a buffer into a window and maps points back through that same fit. dxwindowtobuffer works
// out the viewport afresh from the window's pixel size, scales the point from window units to
// pixels, then hands both to dxtobuffer. Nothing is kept between calls, so a result holds only for
// the sizes passed in.
int floorDiv(long long a, long long b) {
  long long q = a / b;
  // Division truncates toward zero, so a point just left of or above the picture would land on
  // pixel 0; -1 / 2 gives 0 and is stepped down to -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int>(q);
}

}  // namespace

Viewport dxfitviewport(int outw, int outh, int bufw, int bufh) {
  Viewport v;
  if (outw <= 0 || outh <= 0 || bufw <= 0 || bufh <= 0) return v;
  // Zero when either side is too small, which leads to the aspect fit: 640 x 480 into 320 x 200
  // compares 153600 with 128000, so the height stays 200 and the width becomes 266.
  const int scale = std::min(outw / bufw, outh / bufh);
  if (scale >= 1) {
    v.w = bufw * scale;
    v.h = bufh * scale;
  } else if (static_cast<long long>(outw) * bufh <= static_cast<long long>(outh) * bufw) {
    v.w = outw;
    v.h = std::max(1, static_cast<int>(static_cast<long long>(outw) * bufh / bufw));
  } else {
    v.h = outh;
    v.w = std::max(1, static_cast<int>(static_cast<long long>(outh) * bufw / bufh));
  }
  v.x = (outw - v.w) / 2;
  v.y = (outh - v.h) / 2;
  return v;
}

int dxwindowscale(int desktopw, int desktoph, int bufw, int bufh) {
  if (bufw <= 0 || bufh <= 0) return 1;
  // Leave room for the frame, the title bar and the desktop's panels.
  const int scale = std::min((desktopw - 64) / bufw, (desktoph - 96) / bufh);
  return std::max(1, scale);
}

BufferPoint dxtobuffer(const Viewport& view, int outx, int outy, int bufw, int bufh) {
  BufferPoint p;
  if (view.w <= 0 || view.h <= 0) return p;
  p.x = floorDiv(static_cast<long long>(outx - view.x) * bufw, view.w);
  p.y = floorDiv(static_cast<long long>(outy - view.y) * bufh, view.h);
  p.inside = outx >= view.x && outx < view.x + view.w && outy >= view.y && outy < view.y + view.h;
  return p;
}

BufferPoint dxwindowtobuffer(const WindowPlace& place, int x, int y, int bufw, int bufh) {
  const Viewport view = dxfitviewport(place.pixelw, place.pixelh, bufw, bufh);
  int pixelx = x, pixely = y;
  if (place.pointw > 0 && place.pointh > 0) {
    pixelx = floorDiv(static_cast<long long>(x) * place.pixelw, place.pointw);
    pixely = floorDiv(static_cast<long long>(y) * place.pixelh, place.pointh);
  }
  return dxtobuffer(view, pixelx, pixely, bufw, bufh);
}

}  // namespace dx
