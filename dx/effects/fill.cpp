// The translucent fills: clip to dxcliprect, lock that rectangle of the back buffer, run the
// loop for the depth.
#include "dx/effects/fill.h"

#include <algorithm>
#include <cstdint>

#include "dx/gfx/surface.h"
#include "dx/simd/pixelops.h"

namespace dx {
namespace {

// (x, y, x + width, y + height) within dxcliprect; empty when nothing is visible.
Rect visibleRect(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const Rect& clip = dxstate.dxcliprect;
  const int64_t right = std::min<int64_t>(int64_t{x} + width, clip.right);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + height, clip.bottom);
  return {std::max(x, clip.left), std::max(y, clip.top), static_cast<int>(right),
          static_cast<int>(bottom)};
}

int clampStrength(int strength) { return std::clamp(strength, 0, 100); }

// Runs draw(target, layout) on the visible part of the rectangle. 0 when drawn or nothing is
// visible, -1 when the back buffer cannot be locked; nothing at other depths.
template <class Draw>
int fillRect(int x, int y, int width, int height, Draw draw) {
  const Rect area = visibleRect(x, y, width, height);
  if (area.empty()) return 0;
  const pixelops::Layout layout = pixelops::layoutFor(dxformat, dxstate.dxbpp);
  if (layout.bytesperpixel == 0) return 0;
  if (!dxbackbuffer || dxbackbuffer->bytesperpixel != layout.bytesperpixel) return -1;
  const PixelLock lock = dxlock(dxbackbuffer, area);
  if (!lock) return -1;
  draw(pixelops::Target{lock.pixels, lock.pitch, area.width(), area.height()}, layout);
  dxunlock(dxbackbuffer);
  return 0;
}

}  // namespace

int dxfillalpha(int x, int y, int width, int height, uint32_t colour, int strength) {
  strength = clampStrength(strength);
  return fillRect(x, y, width, height, [&](const pixelops::Target& t, const pixelops::Layout& l) {
    pixelops::fillAlpha(t, l, colour, strength);
  });
}

int dxfillhalf(int x, int y, int width, int height, uint32_t colour) {
  return fillRect(x, y, width, height, [&](const pixelops::Target& t, const pixelops::Layout& l) {
    pixelops::fillHalf(t, l, colour);
  });
}

void dxdithermask(int strength, uint32_t mask[4]) {
  pixelops::dithermask(clampStrength(strength), mask);
}

void dxfillpattern(int x, int y, int width, int height, uint32_t colour, const uint32_t mask[4]) {
  if (!mask) return;
  fillRect(x, y, width, height, [&](const pixelops::Target& t, const pixelops::Layout& l) {
    pixelops::fillPattern(t, l, colour, mask);
  });
}

void dxfilldither(int x, int y, int width, int height, uint32_t colour, int strength) {
  uint32_t mask[4];
  dxdithermask(strength, mask);
  dxfillpattern(x, y, width, height, colour, mask);
}

}  // namespace dx
