// Hand-made shading for the large pictures: short colour ramps whose bands meet in an ordered
// dither, shapes with hard pixel edges, and colours that the 8-bit display shows cleanly.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "draw.h"
#include "image.h"
#include "sources.h"

namespace picgen {

// The 4 x 4 ordered-dither threshold of a pixel, in (0, 1): the same Bayer order as the
// display's own 8-bit conversion, so the two dithers meet as even patterns.
double orderedThreshold(int x, int y);

// b where it covers `amount` (0..1) of an area, else a: an ordered mix of two colours.
Colour dithered(Colour a, Colour b, double amount, int x, int y);

// The colour at v (0..1) along a ramp: flat bands, each meeting the next in a dithered seam
// `seam` of a band wide (0: hard bands, 1: a dither across the whole band).
Colour rampAt(const std::vector<Colour>& ramp, double v, int x, int y, double seam = 0.35);
// The same choice as an index into a ramp of `steps` colours.
size_t rampStep(size_t steps, double v, int x, int y, double seam = 0.35);
// A ramp of `steps` colours through colour stops at places 0..1, through forDisplay.
std::vector<Colour> rampThrough(const std::vector<std::pair<double, Colour>>& stops, int steps);

// The nearest colour that the 8-bit display (3-3-2 with an ordered dither) shows flat or as
// one of its regular patterns: each channel on one of its levels or a quarter of the way
// between two (red and green on 29 values, blue on 13). Never so dark that some pixel of its
// pattern would have every channel below the first level (the display shows that as red).
Colour forDisplay(Colour c);
// Stricter, for a picture the game also draws at half its height, which keeps its odd rows
// only: each channel on a level or a quarter step above one. Those patterns leave the odd
// rows flat, so the halved picture shows no stripes at 8 bits.
Colour forHalfHeight(Colour c);
// The named colours key1 .. key<count>, through forDisplay.
std::vector<Colour> rampOf(const Params& p, const std::string& key, int count);

// The pixels a cairo path covers, with hard edges (no anti-aliasing).
class PixelMask {
 public:
  PixelMask(int width, int height, const std::function<void(cairo_t*)>& path);
  bool operator()(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && bits_[size_t(y) * width_ + x];
  }

 private:
  int width_, height_;
  std::vector<uint8_t> bits_;
};

// Opaque pixels, painted one at a time; writes outside the picture are dropped.
class PixelPainter {
 public:
  PixelPainter(int width, int height) : image_(width, height, {0, 0, 0, 255}) {}
  int width() const { return image_.width; }
  int height() const { return image_.height; }
  void put(int x, int y, Colour c);
  Colour get(int x, int y) const;
  // Every pixel of a mask, coloured by shade(x, y).
  void fill(const PixelMask& mask, const std::function<Colour(int, int)>& shade);
  Image take() { return std::move(image_); }

 private:
  Image image_;
};

// A line across a picture: a height for every column.
using Skyline = std::vector<double>;

// Peaks and saddles joined by straight slopes.
struct RidgePoint {
  double x, y;
};
Skyline ridgeLine(const std::vector<RidgePoint>& points, int width);
// Peaks about `step` apart, `height` above `base` at most, saddles between them.
Skyline randomRidge(Random& rnd, double base, double height, double step, int width);

// A mountain range: the faces turned to the light, the faces in shade, and the snow on both
// above a ragged snow line (on the lit faces a little lower).
struct RangeLook {
  Colour lit, shade, snow, snowShade;
  double snowLine;
  bool lightFromRight;
};
// Paints the range from its ridge (roughened by a pixel or so) down to row `bottom`.
void paintRange(PixelPainter& pp, const Skyline& ridge, const RangeLook& look, int bottom,
                uint32_t seed);

}  // namespace picgen
