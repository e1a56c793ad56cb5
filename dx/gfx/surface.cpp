// Pictures, pixel access, the life of a dxBitmap, whole-screen clear and grab, and the
// drawing context that text draws through.
#include "dx/gfx/surface.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "dx/core/error.h"
#include "dx/gfx/blitloops.h"
#include "dx/gfx/rowmarks.h"

namespace dx {

namespace {

constexpr std::align_val_t pixelAlignment{64};

bool insidePicture(const Picture& p, const Rect& r) {
  return !r.empty() && r.left >= 0 && r.top >= 0 && r.right <= p.width && r.bottom <= p.height;
}

uint8_t* pixelAddress(const Picture& p, int x, int y) {
  return p.pixels + static_cast<ptrdiff_t>(y) * p.pitch +
         static_cast<ptrdiff_t>(x) * p.bytesperpixel;
}

int displayBytesPerPixel() { return std::clamp(dxstate.dxbpp / 8, 1, 4); }

DXDC currentContext;

}  // namespace

Picture* dxnewpicture(int width, int height, int bytesperpixel) {
  auto* p = new (std::nothrow) Picture;
  if (!p) dxerror(nullptr);
  p->width = std::max(width, 1);
  p->height = std::max(height, 1);
  p->bytesperpixel = std::clamp(bytesperpixel, 1, 4);
  // Rows padded to whole 32-bit words.
  const int64_t pitch = (static_cast<int64_t>(p->width) * p->bytesperpixel + 3) / 4 * 4;
  const int64_t bytes = pitch * p->height;
  if (pitch > INT32_MAX || bytes > PTRDIFF_MAX / 2) {
    delete p;
    dxerror(nullptr);
  }
  p->pitch = static_cast<int>(pitch);
  // On a cache line: in rows of a whole number of vectors (every full-screen frame) no vector of
  // the pixel loops straddles two lines.
  p->pixels = new (pixelAlignment, std::nothrow) uint8_t[static_cast<size_t>(bytes)]();
  if (!p->pixels) {
    delete p;
    dxerror(nullptr);
  }
  return p;
}

void dxdeletepicture(Picture* picture) {
  if (!picture) return;
  if (picture == dxbackbuffer) dxmarkallrows();  // a new one may take its place
  ::operator delete[](picture->pixels, pixelAlignment);
  delete picture;
}

PixelLock dxlock(Picture* picture, const Rect& area) {
  if (!picture || !picture->pixels || !insidePicture(*picture, area)) return {};
  dxmarkrows(picture, area.top, area.bottom);  // the present compares these rows
  return {pixelAddress(*picture, area.left, area.top), picture->pitch, picture->bytesperpixel};
}

PixelLock dxlock(Picture* picture) {
  if (!picture) return {};
  return dxlock(picture, Rect{0, 0, picture->width, picture->height});
}

// Drawing is synchronous on this platform: nothing is pending when a lock is given back.
void dxunlock(Picture*) {}

dxBitmap* dxcreate(int width, int height) {
  auto* b = new dxBitmap;
  b->width = width > 0 ? width : 1;
  b->height = height > 0 ? height : 1;
  dxsurfaces.insert(b);
  return b;
}

void dxfree(dxBitmap* bitmap) {
  if (!bitmap || dxsurfaces.erase(bitmap) == 0) return;
  dxdeletepicture(bitmap->picture);
  delete bitmap;
}

void dxfreeallsurfaces() {
  while (!dxsurfaces.empty()) dxfree(*dxsurfaces.begin());
}

Picture* dxsurfacepicture(dxBitmap* bitmap) {
  if (!bitmap) return nullptr;
  if (!bitmap->picture) {
    bitmap->picture = dxnewpicture(bitmap->width, bitmap->height, displayBytesPerPixel());
  }
  return bitmap->picture;
}

int dxclear(uint32_t colour) {
  if (!dxbackbuffer) return -1;
  const Rect& c = dxstate.dxcliprect;
  return dxfill(c.left, c.top, c.right - c.left, c.bottom - c.top, colour);
}

dxBitmap* dxgrab(int x, int y, int width, int height, bool /*keep*/) {
  dxBitmap* s = dxcreate(width, height);
  Picture* picture = dxsurfacepicture(s);
  if (!dxbackbuffer || dxbackbuffer->bytesperpixel != picture->bytesperpixel) return s;
  if (width <= 0 || height <= 0) return s;
  // The screen rectangle is the source here and the new picture the destination; sizes too
  // large to be on screen are cut to what can be.
  const int w = std::min(width, 1 << 30), h = std::min(height, 1 << 30);
  const int left = std::clamp(x, -(1 << 30), 1 << 30), top = std::clamp(y, -(1 << 30), 1 << 30);
  Rect source{left, top, left + w, top + h};
  Rect into{0, 0, w, h};
  if (!dxclip(source, into)) return s;
  const PixelLock from = dxlock(dxbackbuffer, source);
  const PixelLock to = dxlock(picture, into);
  if (from && to) {
    blit::copySolid(to.pixels, to.pitch, from.pixels, from.pitch, source.width(), source.height(),
                    picture->bytesperpixel);
  }
  dxunlock(picture);
  dxunlock(dxbackbuffer);
  return s;
}

void DXDC::plot(int x, int y, uint32_t c) const {
  if (!target || x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
  dxwritepixel(*target, x, y, c);
}

void DXDC::span(int x, int y, int count, uint32_t c) const {
  if (!target || y < clip.top || y >= clip.bottom) return;
  const int64_t from = std::max<int64_t>(x, clip.left);
  const int64_t to = std::min<int64_t>(static_cast<int64_t>(x) + count, clip.right);
  for (int64_t i = from; i < to; ++i) dxwritepixel(*target, static_cast<int>(i), y, c);
}

void DXDC::blend(int x, int y, uint32_t c, int coverage) const {
  if (!target || x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
  if (coverage <= 0) return;
  if (coverage >= 255) {
    dxwritepixel(*target, x, y, c);
    return;
  }
  const uint32_t over = dxcolorrgb(c), under = dxcolorrgb(dxreadpixel(*target, x, y));
  auto mix = [&](int shift) {
    const int a = (over >> shift) & 0xFF, b = (under >> shift) & 0xFF;
    return (a * coverage + b * (255 - coverage) + 127) / 255;
  };
  dxwritepixel(*target, x, y, dxrgb(mix(0), mix(8), mix(16)));
}

DXDC* dxgetdc() {
  if (!dxbackbuffer || !dxbackbuffer->pixels) return nullptr;
  const Rect& c = dxstate.dxcliprect;
  currentContext.target = dxbackbuffer;
  currentContext.clip =
      Rect{std::max(c.left, 0), std::max(c.top, 0), std::min(c.right, dxbackbuffer->width),
           std::min(c.bottom, dxbackbuffer->height)};
  dxmarkrows(dxbackbuffer, currentContext.clip.top, currentContext.clip.bottom);
  return &currentContext;
}

void dxreleasedc(DXDC* dc) {
  if (!dc) return;
  dc->target = nullptr;
}

}  // namespace dx
