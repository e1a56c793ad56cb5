// Hand-made shading: ordered dither, banded ramps, display-friendly colours, hard-edged shapes.
#include "pixelart.h"

#include <algorithm>
#include <cmath>

namespace picgen {

double orderedThreshold(int x, int y) {
  static const int order[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  // Adding 0.5 centres the sixteen thresholds between 1/32 and 31/32, so an amount of 0 picks no
  // pixel and an amount of 1 picks them all.
  return (order[(y & 3) * 4 + (x & 3)] + 0.5) / 16.0;
}

Colour dithered(Colour a, Colour b, double amount, int x, int y) {
  return orderedThreshold(x, y) < amount ? b : a;
}

size_t rampStep(size_t steps, double v, int x, int y, double seam) {
  // Needs at least one step. With 4 steps, v = 0.5 gives t = 1.5: band 1, half-way into it, so
  // half the pixels take colour 2.
  const double t = std::clamp(v, 0.0, 1.0) * double(steps - 1);
  const size_t band = std::min(size_t(t), steps - 1);
  if (band + 1 >= steps) return band;
  const double into = t - double(band);
  // The seam lies mid-way between two colours: at 0.35 the amount climbs from 0 at into = 0.325 to
  // 1 at 0.675, and the rest of the band stays flat. A seam of 0 is handled apart because it is
  // the divisor.
  const double amount = seam <= 0 ? (into >= 0.5 ? 1.0 : 0.0) : (into - 0.5) / seam + 0.5;
  return orderedThreshold(x, y) < amount ? band + 1 : band;
}

Colour rampAt(const std::vector<Colour>& ramp, double v, int x, int y, double seam) {
  return ramp[rampStep(ramp.size(), v, x, y, seam)];
}

std::vector<Colour> rampThrough(const std::vector<std::pair<double, Colour>>& stops, int steps) {
  std::vector<Colour> ramp;
  for (int k = 0; k < steps; ++k) {
    // Both ends are included, so steps must be at least 2: with 5 steps v runs 0, 0.25, 0.5, 0.75,
    // 1.
    const double v = k / double(steps - 1);
    // Finds the pair of stops around v. It needs two or more stops in rising order, and the search
    // halts at the last pair so that i + 1 stays valid.
    size_t i = 0;
    while (i + 2 < stops.size() && stops[i + 1].first <= v) ++i;
    const auto& [v0, c0] = stops[i];
    const auto& [v1, c1] = stops[i + 1];
    ramp.push_back(forDisplay(mix(c0, c1, std::clamp((v - v0) / (v1 - v0), 0.0, 1.0))));
  }
  return ramp;
}

namespace {

// The display shows a pixel whose every channel falls below its first level as its darkest
// red (black is the transparent colour). A colour that would do so somewhere in its pattern
// has its strongest channel (blue among equals) lifted to that channel's first level.
Colour clearOfBlack(Colour c) {
  // Testing against 0.999 rather than 1 lets a channel that sits on its first level pass despite
  // rounding.
  if (c.r * 7 >= 0.999 || c.g * 7 >= 0.999 || c.b * 3 >= 0.999) return c;
  if (c.b >= c.r && c.b >= c.g)
    c.b = 1 / 3.0;
  else if (c.g >= c.r)
    c.g = 1 / 7.0;
  else
    c.r = 1 / 7.0;
  return c;
}

}  // namespace

Colour forDisplay(Colour c) {
  auto snap = [](double v, double steps) {
    return std::round(std::clamp(v, 0.0, 1.0) * steps) / steps;
  };
  // Snapping comes first because it can reach the first level by itself: red 0.13 is 3.64 steps of
  // 28 and becomes 4/28, which is 1/7.
  return clearOfBlack({snap(c.r, 28), snap(c.g, 28), snap(c.b, 12), c.a});
}

Colour forHalfHeight(Colour c) {
  auto snap = [](double v, double levels) {
    const double t = std::clamp(v, 0.0, 1.0) * levels, k = std::floor(t);
    double best = k;
    // Red 0.5 gives t = 3.5; 3.25 is nearer than 3 or 4, so the result is 3.25 / 7. At full value
    // the candidates above the top level are refused.
    for (double candidate : {k + 0.25, k + 1})
      if (candidate <= levels && std::abs(candidate - t) < std::abs(best - t)) best = candidate;
    return best / levels;
  };
  return clearOfBlack({snap(c.r, 7), snap(c.g, 7), snap(c.b, 3), c.a});
}

std::vector<Colour> rampOf(const Params& p, const std::string& key, int count) {
  std::vector<Colour> ramp;
  for (int i = 1; i <= count; ++i) ramp.push_back(forDisplay(p.colour(key + std::to_string(i))));
  return ramp;
}

PixelMask::PixelMask(int width, int height, const std::function<void(cairo_t*)>& path)
    : width_(width), height_(height), bits_(size_t(width) * height, 0) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  path(cr);
  // Set after the callback, so the fill is opaque whatever source the callback left behind.
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  // Rows may be padded, so they are stepped by the stride and not by the width.
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bits_[size_t(y) * width + x] = data[y * stride + x] >= 128;
  cairo_surface_destroy(s);
}

void PixelPainter::put(int x, int y, Colour c) {
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
  Rgba v = toRgba(c);
  v.a = 255;
  image_.at(x, y) = v;
}

Colour PixelPainter::get(int x, int y) const {
  // Unlike put, a read outside the picture gives the nearest edge pixel.
  const Rgba& v =
      image_.at(std::clamp(x, 0, image_.width - 1), std::clamp(y, 0, image_.height - 1));
  return {v.r / 255.0, v.g / 255.0, v.b / 255.0, 1};
}

void PixelPainter::fill(const PixelMask& mask, const std::function<Colour(int, int)>& shade) {
  for (int y = 0; y < image_.height; ++y)
    for (int x = 0; x < image_.width; ++x)
      if (mask(x, y)) put(x, y, shade(x, y));
}

Skyline ridgeLine(const std::vector<RidgePoint>& points, int width) {
  Skyline out(static_cast<size_t>(width));
  // Needs two or more points in rising x. The index only moves forward because x does; columns
  // before the first point or after the last take that point's height.
  size_t i = 0;
  for (int x = 0; x < width; ++x) {
    while (i + 2 < points.size() && points[i + 1].x <= x) ++i;
    const RidgePoint a = points[i], b = points[i + 1];
    out[size_t(x)] = a.y + (b.y - a.y) * std::clamp((x - a.x) / (b.x - a.x), 0.0, 1.0);
  }
  return out;
}

Skyline randomRidge(Random& rnd, double base, double height, double step, int width) {
  std::vector<RidgePoint> points;
  // Starts one step outside the left edge, and the last saddle lands past the right edge, so
  // slopes cross the whole width. A saddle lies at most 0.6 of a step after its peak and the next
  // peak at least 0.6, which keeps the points in order. The step must be positive or the loop
  // would not end.
  for (double x = -step; x <= width + step; x += step * rnd.range(0.6, 1.4)) {
    points.push_back({x, base - height * rnd.range(0.6, 1.0)});
    points.push_back({x + step * rnd.range(0.4, 0.6), base - height * rnd.range(0.3, 0.55)});
  }
  return ridgeLine(points, width);
}

namespace {

// Whether the slope under (x, y) faces the light: the ridge falls toward the light at a
// column a little toward the light from x, further the lower the pixel, so that the faces
// meet in creases leaning down the mountain.
bool facesLight(const Skyline& ridge, int x, int y, bool fromRight) {
  const int width = int(ridge.size());
  const double below = y - ridge[size_t(std::clamp(x, 0, width - 1))];
  // With the light from the right, a pixel 10 rows below the ridge at x = 100 looks at column 106.
  // The clamp leaves room for the reads two columns either side, so the ridge needs at least five
  // columns.
  const int at = std::clamp(int(x + (fromRight ? 0.6 : -0.6) * below), 2, width - 3);
  const bool fallsRight = ridge[size_t(at + 2)] >= ridge[size_t(at - 2)];
  return fallsRight == fromRight;
}

}  // namespace

void paintRange(PixelPainter& pp, const Skyline& ridge, const RangeLook& look, int bottom,
                uint32_t seed) {
  const int width = int(ridge.size());
  Random rnd(seed);
  std::vector<double> rough(static_cast<size_t>(width)), snowEdge(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    // One offset is held for three columns, giving small steps instead of noise. Column 0 draws
    // its own, so index -1 is not read.
    rough[size_t(x)] = x % 3 ? rough[size_t(x - 1)] : std::round(rnd.range(-1.2, 1.2));
    snowEdge[size_t(x)] = look.snowLine + 4 * std::sin(x * 0.9) + std::round(rnd.range(-2, 3));
  }
  for (int x = 0; x < width; ++x)
    for (int y = int(std::ceil(ridge[size_t(x)] + rough[size_t(x)])); y < bottom; ++y) {
      const bool lit = facesLight(ridge, x, y, look.lightFromRight);
      const bool snowy = y < snowEdge[size_t(x)] + (lit ? 6 : 0);
      pp.put(x, y, snowy ? (lit ? look.snow : look.snowShade) : (lit ? look.lit : look.shade));
    }
}

}  // namespace picgen
