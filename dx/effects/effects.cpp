// The picture effects: translucent, screen-door and silhouette copies of a dxBitmap, and the
// solid triangle.
#include "dx/effects/effects.h"

#include <algorithm>
#include <cstdint>

#include "dx/effects/fill.h"
#include "dx/gfx/surface.h"
#include "dx/simd/pixelops.h"

namespace dx {
namespace {

// Runs draw(target, source, layout) for the bitmap drawn at (x, y), clipped to dxcliprect.
template <class Draw>
void putBitmap(dxBitmap* bitmap, int x, int y, Draw draw) {
  // The set is searched by address alone, so a bitmap that has already been freed is turned away
  // without being read.
  if (!bitmap || !dxsurfaces.contains(bitmap) || !dxbackbuffer) return;
  const pixelops::Layout layout = pixelops::layoutFor(dxformat, dxstate.dxbpp);
  if (layout.bytesperpixel == 0 || dxbackbuffer->bytesperpixel != layout.bytesperpixel) return;
  const auto edge = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // The far edges are summed in 64 bits and clamped: x = 2147483600 with width 100 gives
  // 2147483647 instead of overflowing.
  Rect destination{x, y, edge(int64_t{x} + bitmap->width), edge(int64_t{y} + bitmap->height)};
  Rect source{0, 0, bitmap->width, bitmap->height};
  if (!dxclip(destination, source)) return;
  // Fetched after clipping, so a bitmap wholly outside the clip does not get its picture made just
  // to draw nothing.
  Picture* picture = dxsurfacepicture(bitmap);
  if (!picture || picture->bytesperpixel != layout.bytesperpixel) return;
  const PixelLock from = dxlock(picture, source);
  if (!from) return;
  const PixelLock to = dxlock(dxbackbuffer, destination);
  if (to) {
    // The size comes from the destination alone; the source must therefore have been trimmed by
    // the same amounts.
    draw(pixelops::Target{to.pixels, to.pitch, destination.width(), destination.height()},
         pixelops::Source{from.pixels, from.pitch}, layout);
    dxunlock(dxbackbuffer);
  }
  // Reached even when the back buffer could not be locked, so the source lock is given back either
  // way.
  dxunlock(picture);
}

constexpr int fixedShift = 12;  // x in pixels * 4096
// This is 2^19 - 1. With 12 fraction bits, x differences stay below 2^32 and y differences below
// 2^20, so the product in mulDivRound stays below 2^52.
constexpr int64_t coordinateLimit = 524287;

// round(a * b / c), halves away from zero, c > 0.
int64_t mulDivRound(int64_t a, int64_t b, int64_t c) {
  // Integer division truncates toward zero, so a negative product is negated, rounded and negated
  // back: 7 / 2 gives 4 and -7 / 2 gives -4.
  const int64_t n = a * b;
  return n >= 0 ? (n + c / 2) / c : -((-n + c / 2) / c);
}

struct Point {
  int64_t x, y;  // x in fixed point, y in pixels
};

// Rows ya <= y < yb between a left edge from xl to xl2 and a right edge from xr to xr2.
void fillTrapezoid(int64_t xl, int64_t xr, int64_t xl2, int64_t xr2, int64_t ya, int64_t yb,
                   const Rect& clip, TriangleSpanFn emit, void* context) {
  if (yb <= ya) return;
  // The step per row is truncated: an edge moving 10 pixels in 3 rows steps 40960 / 3 = 13653, and
  // its rows start at pixels 0, 3 and 6.
  const int64_t dl = (xl2 - xl) / (yb - ya);
  const int64_t dr = (xr2 - xr) / (yb - ya);
  int64_t y = ya;
  // Jumps over the rows above the clip in one multiplication, landing on the same x as stepping
  // would. The minimum with yb stops the jump at the end of a trapezoid that lies wholly above.
  if (y < clip.top) {
    const int64_t skipped = std::min<int64_t>(clip.top, yb) - y;
    xl += dl * skipped;
    xr += dr * skipped;
    y += skipped;
  }
  const int64_t clipLeft = int64_t{clip.left} << fixedShift,
                clipRight = int64_t{clip.right} << fixedShift;
  for (; y < yb && y < clip.bottom; ++y, xl += dl, xr += dr) {
    // Clamping to the clip before the shift keeps both ends within int range for emit.
    const int64_t left = std::max(xl, clipLeft) >> fixedShift;  // floor
    const int64_t right = std::min(xr, clipRight) >> fixedShift;
    if (left < right)
      emit(context, static_cast<int>(y), static_cast<int>(left), static_cast<int>(right));
  }
}

}  // namespace

void dxputalpha(dxBitmap* bitmap, int x, int y, int strength) {
  // Clamped here because the blend is given this value directly: -5 becomes 0 and 150 becomes 100.
  strength = std::clamp(strength, 0, 100);
  putBitmap(bitmap, x, y,
            [&](const pixelops::Target& t, const pixelops::Source& s, const pixelops::Layout& l) {
              pixelops::putAlpha(t, s, l, strength);
            });
}

void dxputpattern(dxBitmap* bitmap, int x, int y, const uint32_t pattern[4]) {
  if (!pattern) return;
  putBitmap(bitmap, x, y,
            [&](const pixelops::Target& t, const pixelops::Source& s, const pixelops::Layout& l) {
              pixelops::putPattern(t, s, l, pattern);
            });
}

void dxputdither(dxBitmap* bitmap, int x, int y, int strength) {
  uint32_t mask[4];
  dxdithermask(strength, mask);
  dxputpattern(bitmap, x, y, mask);
}

void dxputsilhouette(dxBitmap* bitmap, int x, int y, uint32_t colour) {
  putBitmap(bitmap, x, y,
            [&](const pixelops::Target& t, const pixelops::Source& s, const pixelops::Layout& l) {
              pixelops::putSilhouette(t, s, l, colour);
            });
}

void dxtrianglespans(int x0, int y0, int x1, int y1, int x2, int y2, const Rect& clip,
                     TriangleSpanFn emit, void* context) {
  for (int v : {x0, y0, x1, y1, x2, y2}) {
    if (v < -coordinateLimit || v > coordinateLimit) return;
  }
  Point p[3] = {{int64_t{x0} << fixedShift, y0},
                {int64_t{x1} << fixedShift, y1},
                {int64_t{x2} << fixedShift, y2}};
  // Vertices with equal y may come out in either order, which is why the flat cases below take the
  // minimum and maximum of x.
  std::sort(p, p + 3, [](const Point& a, const Point& b) { return a.y < b.y; });
  const Point top = p[0], middle = p[1], bottom = p[2];
  // Three vertices on one row also come here; the height is then 0 and fillTrapezoid draws
  // nothing.
  if (top.y == middle.y) {
    fillTrapezoid(std::min(top.x, middle.x), std::max(top.x, middle.x), bottom.x, bottom.x, top.y,
                  bottom.y, clip, emit, context);
  } else if (middle.y == bottom.y) {
    fillTrapezoid(top.x, top.x, std::min(middle.x, bottom.x), std::max(middle.x, bottom.x), top.y,
                  bottom.y, clip, emit, context);
  } else {
    // The long edge's x at the middle vertex's row splits the triangle in two. For (0,0), (10,2),
    // (4,8) it is 16384 * 2 / 8 = 4096, pixel 1, so the lower part starts between pixels 1 and 10.
    // Row 2 belongs to the lower part only, since the upper one excludes its last row.
    const int64_t xs = top.x + mulDivRound(bottom.x - top.x, middle.y - top.y, bottom.y - top.y);
    const int64_t l = std::min(middle.x, xs), r = std::max(middle.x, xs);
    fillTrapezoid(top.x, top.x, l, r, top.y, middle.y, clip, emit, context);
    fillTrapezoid(l, r, bottom.x, bottom.x, middle.y, bottom.y, clip, emit, context);
  }
}

void dxtriangle(int x0, int y0, int x1, int y1, int x2, int y2, uint32_t colour) {
  const pixelops::Layout layout = pixelops::layoutFor(dxformat, dxstate.dxbpp);
  if (layout.bytesperpixel == 0 || !dxbackbuffer ||
      dxbackbuffer->bytesperpixel != layout.bytesperpixel)
    return;
  // Spans are written straight into memory, so the clip is also cut to the back buffer's own
  // bounds.
  Rect clip = dxstate.dxcliprect;
  clip.left = std::max(clip.left, 0);
  clip.top = std::max(clip.top, 0);
  clip.right = std::min(clip.right, dxbackbuffer->width);
  clip.bottom = std::min(clip.bottom, dxbackbuffer->height);
  if (clip.empty()) return;
  const PixelLock lock = dxlock(dxbackbuffer, clip);
  if (!lock) return;
  // The span callback is a plain function pointer and cannot capture, so its data travels through
  // the context pointer. The references stay valid because dxtrianglespans emits before it
  // returns.
  struct Context {
    const PixelLock& lock;
    const Rect& clip;
    const pixelops::Layout& layout;
    uint32_t colour;
  } context{lock, clip, layout, colour};
  dxtrianglespans(
      x0, y0, x1, y1, x2, y2, clip,
      [](void* c, int y, int left, int right) {
        const Context& ctx = *static_cast<const Context*>(c);
        // The locked pixels start at the clip's corner, not the screen's. With the clip at (10,
        // 20) and 2 bytes per pixel, a span at y 22, left 15 starts 2 rows down and 10 bytes in.
        uint8_t* row = ctx.lock.pixels + static_cast<ptrdiff_t>(y - ctx.clip.top) * ctx.lock.pitch;
        pixelops::fillSpan(row + (left - ctx.clip.left) * ctx.layout.bytesperpixel, right - left,
                           ctx.layout, ctx.colour);
      },
      &context);
  dxunlock(dxbackbuffer);
}

}  // namespace dx
