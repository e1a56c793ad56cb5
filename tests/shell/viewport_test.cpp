// Placing the picture in the window: whole factors, bars, and the pointer mapped back.
#include "dx/shell/viewport.h"

#include <gtest/gtest.h>

#include <utility>

namespace dx {
namespace {

TEST(Viewport, WholeFactorsAndBars) {
  struct Case {
    int outw, outh, x, y, w, h;
  };
  const Case cases[] = {
      {640, 480, 0, 0, 640, 480},       {1280, 960, 0, 0, 1280, 960},
      {1920, 1080, 320, 60, 1280, 960}, {3840, 2160, 640, 120, 2560, 1920},
      {800, 600, 80, 60, 640, 480},     {320, 480, 0, 120, 320, 240},  // smaller: fit, same aspect
  };
  for (const Case& c : cases) {
    const Viewport v = dxfitviewport(c.outw, c.outh, 640, 480);
    EXPECT_EQ(v.x, c.x) << c.outw;
    EXPECT_EQ(v.y, c.y) << c.outw;
    EXPECT_EQ(v.w, c.w) << c.outw;
    EXPECT_EQ(v.h, c.h) << c.outw;
  }
}

TEST(Viewport, PointsMapToTheSameBufferPixelAtEveryScale) {
  const Viewport one = dxfitviewport(640, 480, 640, 480);
  const Viewport two = dxfitviewport(1280, 960, 640, 480);
  const Viewport bars = dxfitviewport(1920, 1080, 640, 480);
  for (const auto& [bx, by] : {std::pair{0, 0}, {320, 240}, {639, 479}, {17, 401}}) {
    const BufferPoint a = dxtobuffer(one, bx, by, 640, 480);
    const BufferPoint b = dxtobuffer(two, 2 * bx + 1, 2 * by + 1, 640, 480);
    const BufferPoint c = dxtobuffer(bars, 320 + 2 * bx, 60 + 2 * by + 1, 640, 480);
    for (const BufferPoint& p : {a, b, c}) {
      EXPECT_EQ(p.x, bx);
      EXPECT_EQ(p.y, by);
      EXPECT_TRUE(p.inside);
    }
  }
  const BufferPoint left = dxtobuffer(bars, 319, 500, 640, 480);
  EXPECT_FALSE(left.inside);
  EXPECT_EQ(left.x, -1);  // just left of the picture, over the bar
  const BufferPoint below = dxtobuffer(bars, 700, 1020, 640, 480);
  EXPECT_FALSE(below.inside);
  EXPECT_EQ(below.y, 480);
}

// The pointer comes in the window's points, the picture is placed in its pixels: on a scaled
// desktop (two pixels a point) both must meet on the same back-buffer pixel.
TEST(Viewport, PointerInPointsMeetsThePicturePlacedInPixels) {
  struct Case {
    const char* what;
    WindowPlace place;
    int x, y;    // the pointer, in points
    int bx, by;  // the back-buffer pixel under it
    bool inside;
  };
  const Case cases[] = {
      // 1366 x 768 points of 2732 x 1536 pixels: scale 3 at (406, 48) in pixels.
      {"2x desktop, full screen", {1366, 768, 2732, 1536}, 323, 114, 80, 60, true},
      {"2x desktop, first pixel", {1366, 768, 2732, 1536}, 203, 24, 0, 0, true},
      {"2x desktop, last pixel", {1366, 768, 2732, 1536}, 1162, 743, 639, 479, true},
      {"2x desktop, over the bar", {1366, 768, 2732, 1536}, 202, 300, -1, 184, false},
      // A window at scale 2 on a 2x desktop: 1280 x 960 points, 2560 x 1920 pixels (scale 4).
      {"2x desktop, window", {1280, 960, 2560, 1920}, 640, 480, 320, 240, true},
      // Points and pixels alike (X11): the plain placement.
      {"plain, full screen", {1024, 768, 1024, 768}, 512, 384, 320, 240, true},
      {"plain, window at scale 1", {640, 480, 640, 480}, 80, 60, 80, 60, true},
      {"plain, left of the window", {640, 480, 640, 480}, -3, 60, -3, 60, false},
      // Fractional scale (1.5): 1280 x 720 points of 1920 x 1080 pixels, scale 2 at (320, 60).
      {"1.5x desktop", {1280, 720, 1920, 1080}, 640, 360, 320, 240, true},
  };
  for (const Case& c : cases) {
    const BufferPoint p = dxwindowtobuffer(c.place, c.x, c.y, 640, 480);
    EXPECT_EQ(p.x, c.bx) << c.what;
    EXPECT_EQ(p.y, c.by) << c.what;
    EXPECT_EQ(p.inside, c.inside) << c.what;
  }
}

TEST(Viewport, WindowScaleGrowsOnlyOnLargeDesktops) {
  EXPECT_EQ(dxwindowscale(1024, 768, 640, 480), 1);
  EXPECT_EQ(dxwindowscale(1366, 768, 640, 480), 1);
  EXPECT_EQ(dxwindowscale(1920, 1080, 640, 480), 2);
  EXPECT_EQ(dxwindowscale(2560, 1440, 640, 480), 2);
  EXPECT_EQ(dxwindowscale(3840, 2160, 640, 480), 4);
  EXPECT_EQ(dxwindowscale(0, 0, 640, 480), 1);
}

TEST(Viewport, MouseMapsToTheSamePixelAtScalesOneToThreeAndWithBars) {
  struct Output {
    int w, h, left, top, scale;
  };
  const Output outputs[] = {
      {640, 480, 0, 0, 1},      {1280, 960, 0, 0, 2},    {1920, 1440, 0, 0, 3},
      {1920, 1080, 320, 60, 2}, {2560, 1440, 320, 0, 3}, {1000, 480, 180, 0, 1},
  };
  for (const Output& o : outputs) {
    const Viewport v = dxfitviewport(o.w, o.h, 640, 480);
    ASSERT_EQ(v.w, 640 * o.scale) << o.w << "x" << o.h;
    for (const auto& [bx, by] : {std::pair{0, 0}, {639, 479}, {320, 240}, {5, 470}}) {
      for (int within = 0; within < o.scale; ++within) {
        const BufferPoint p =
            dxtobuffer(v, o.left + bx * o.scale + within, o.top + by * o.scale + within, 640, 480);
        EXPECT_TRUE(p.inside);
        EXPECT_EQ(p.x, bx) << o.w << "x" << o.h << " scale " << o.scale;
        EXPECT_EQ(p.y, by) << o.w << "x" << o.h << " scale " << o.scale;
      }
    }
    if (o.left > 0) {
      EXPECT_FALSE(dxtobuffer(v, o.left - 1, o.top, 640, 480).inside);
    }
    if (o.top > 0) {
      EXPECT_FALSE(dxtobuffer(v, o.left, o.top - 1, 640, 480).inside);
    }
  }
}

}  // namespace
}  // namespace dx
