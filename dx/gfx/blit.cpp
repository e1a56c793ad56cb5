// Blits onto the back buffer: keyed and solid copies, parts, scaled copies and solid fills,
// all clipped to dxcliprect by one rule.
#include <algorithm>

#include "dx/gfx/blitloops.h"
#include "dx/gfx/rowmarks.h"
#include "dx/gfx/surface.h"

namespace dx {

namespace {

// Rectangles in 64 bits, so that a position near the ends of the int range plus a size
// cannot overflow.
struct Rect64 {
  int64_t left, top, right, bottom;
  bool empty() const { return right <= left || bottom <= top; }
};

bool clip64(Rect64& d, Rect64& s) {
  const Rect& c = dxstate.dxcliprect;
  if (d.right > c.right) {
    s.right -= d.right - c.right;
    d.right = c.right;
  }
  if (d.bottom > c.bottom) {
    s.bottom -= d.bottom - c.bottom;
    d.bottom = c.bottom;
  }
  if (d.left < c.left) {
    s.left += c.left - d.left;
    d.left = c.left;
  }
  if (d.top < c.top) {
    s.top += c.top - d.top;
    d.top = c.top;
  }
  return d.left < d.right && d.top < d.bottom;
}

Rect toRect(const Rect64& r) {
  auto narrow = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return Rect{narrow(r.left), narrow(r.top), narrow(r.right), narrow(r.bottom)};
}

// The bitmap's picture when it can be drawn onto the back buffer (live, same pixel size).
Picture* drawablePicture(dxBitmap* bitmap) {
  if (!dxbackbuffer || !bitmap || !dxsurfaces.contains(bitmap)) return nullptr;
  Picture* p = dxsurfacepicture(bitmap);
  return p->bytesperpixel == dxbackbuffer->bytesperpixel ? p : nullptr;
}

enum class Keying { keyed, solid };

// Copies source rectangle (sx, sy, w, h) of the picture to (x, y), clipped. 0 or -1.
int copyPart(Picture* picture, int64_t x, int64_t y, int64_t sx, int64_t sy, int64_t w, int64_t h,
             Keying keying) {
  Rect64 d{x, y, x + w, y + h};
  Rect64 s{sx, sy, sx + w, sy + h};
  if (!clip64(d, s)) return 0;
  const Rect destination = toRect(d), source = toRect(s);
  const PixelLock from = dxlock(picture, source);  // refused when it reaches outside
  const PixelLock to = dxlock(dxbackbuffer, destination);
  if (from && to) {
    (keying == Keying::keyed ? blit::copyKeyed : blit::copySolid)(
        to.pixels, to.pitch, from.pixels, from.pitch, destination.width(), destination.height(),
        to.bytesperpixel);
  }
  dxunlock(dxbackbuffer);
  dxunlock(picture);
  return 0;
}

// The whole picture's pixels at (x, y) of the back buffer when it lies wholly inside the clip
// and the clip inside the back buffer (the common case of a board tile); else null.
uint8_t* unclippedTarget(const Picture& p, int x, int y) {
  const Rect& c = dxstate.dxcliprect;
  const Picture& b = *dxbackbuffer;
  if (x < c.left || y < c.top || static_cast<int64_t>(x) + p.width > c.right ||
      static_cast<int64_t>(y) + p.height > c.bottom)
    return nullptr;
  if (c.left < 0 || c.top < 0 || c.right > b.width || c.bottom > b.height) return nullptr;
  if (!p.pixels || !b.pixels) return nullptr;
  dxmarkrows(&b, y, y + p.height);  // the present compares these rows
  return b.pixels + static_cast<ptrdiff_t>(y) * b.pitch +
         static_cast<ptrdiff_t>(x) * b.bytesperpixel;
}

}  // namespace

bool dxclip(Rect& destination, Rect& source) {
  Rect64 d{destination.left, destination.top, destination.right, destination.bottom};
  Rect64 s{source.left, source.top, source.right, source.bottom};
  const bool visible = clip64(d, s);
  destination = toRect(d);
  source = toRect(s);
  return visible;
}

int dxput(dxBitmap* bitmap, int x, int y) {
  Picture* p = drawablePicture(bitmap);
  if (!p) return -1;
  if (uint8_t* to = unclippedTarget(*p, x, y)) {
    blit::copyKeyed(to, dxbackbuffer->pitch, p->pixels, p->pitch, p->width, p->height,
                    p->bytesperpixel);
    return 0;
  }
  return copyPart(p, x, y, 0, 0, p->width, p->height, Keying::keyed);
}

int dxputsolid(dxBitmap* bitmap, int x, int y) {
  Picture* p = drawablePicture(bitmap);
  if (!p) return -1;
  return copyPart(p, x, y, 0, 0, p->width, p->height, Keying::solid);
}

void dxputpart(dxBitmap* bitmap, int dx, int dy, int sx, int sy, int width, int height) {
  Picture* p = drawablePicture(bitmap);
  if (!p) return;
  copyPart(p, dx, dy, sx, sy, width, height, Keying::keyed);
}

int dxputstretch(dxBitmap* bitmap, int x, int y, int width, int height) {
  Picture* p = drawablePicture(bitmap);
  if (!p) return -1;
  if (width <= 0 || height <= 0) return 0;
  // The new source edges come from the screen edges, each from the unclipped x and y.
  const int64_t W = dxstate.dxwidth, H = dxstate.dxheight;
  const int64_t w = width, h = height, sw = p->width, sh = p->height;
  Rect64 d{x, y, x + w, y + h};
  Rect64 s{0, 0, sw, sh};
  if (d.right > W) {
    s.right = sw * (W - x) / w;
    d.right = W;
  }
  if (d.bottom > H) {
    s.bottom = sh * (H - y) / h;
    d.bottom = H;
  }
  if (x < 0) {
    s.left = sw * (-static_cast<int64_t>(x)) / w;
    d.left = 0;
  }
  if (y < 0) {
    s.top = sh * (-static_cast<int64_t>(y)) / h;
    d.top = 0;
  }
  if (d.empty() || s.empty()) return 0;
  const Rect destination = toRect(d), source = toRect(s);
  const PixelLock to = dxlock(dxbackbuffer, destination);
  const PixelLock from = dxlock(p, source);
  if (to && from) {
    blit::copyScaledKeyed(to.pixels, to.pitch, destination.width(), destination.height(),
                          from.pixels, from.pitch, source.width(), source.height(),
                          to.bytesperpixel);
  }
  dxunlock(p);
  dxunlock(dxbackbuffer);
  return 0;
}

int dxfill(int x, int y, int width, int height, uint32_t colour) {
  if (!dxbackbuffer) return -1;
  if (width <= 0 || height <= 0) return 0;
  const Rect& c = dxstate.dxcliprect;
  const Rect64 r{std::max<int64_t>(x, c.left), std::max<int64_t>(y, c.top),
                 std::min<int64_t>(static_cast<int64_t>(x) + width, c.right),
                 std::min<int64_t>(static_cast<int64_t>(y) + height, c.bottom)};
  if (r.empty()) return 0;
  const Rect area = toRect(r);
  const PixelLock to = dxlock(dxbackbuffer, area);
  if (to)
    blit::fillSolid(to.pixels, to.pitch, area.width(), area.height(), to.bytesperpixel, colour);
  dxunlock(dxbackbuffer);
  return 0;
}

}  // namespace dx
