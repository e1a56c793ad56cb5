// Drawing helpers over cairo: canvases, colours, gradients and a seeded random source.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "image.h"

namespace picgen {

struct Colour {
  double r = 0, g = 0, b = 0, a = 1;
};

// "#rrggbb" or "#rrggbbaa".
Colour hex(const std::string& text);
Colour mix(Colour a, Colour b, double t);
Colour scaled(Colour c, double factor);  // brightness, alpha kept
Rgba toRgba(Colour c);

// A drawing surface of a picture's size; ARGB, transparent at first.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void source(Colour c) const { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a); }
  void fillRect(double x, double y, double w, double h, Colour c) const;
  void fillCircle(double x, double y, double radius, Colour c) const;
  // Replaces pixels, no blending, no anti-aliasing.
  void setPixel(int x, int y, Colour c);
  Image image();  // straight alpha
  void drawImage(const Image& picture, double x, double y);

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Linear gradient from (x0, y0) to (x1, y1) through colour stops.
cairo_pattern_t* linear(double x0, double y0, double x1, double y1,
                        std::initializer_list<std::pair<double, Colour>> stops);
cairo_pattern_t* radial(double x, double y, double r0, double r1,
                        std::initializer_list<std::pair<double, Colour>> stops);
void fillWith(cairo_t* cr, cairo_pattern_t* pattern);  // fill the path, then release the pattern

// Deterministic pseudo-random numbers, so every build draws the same pictures.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  double uniform() { return (next() >> 8) / double(1 << 24); }
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

 private:
  uint32_t state_;
};

// Smooth value noise in [0, 1], periodic over `period` cells so tiles repeat seamlessly.
double tileNoise(double x, double y, int period, uint32_t seed);

// Writes a picture as a PNG file (straight alpha kept).
void writePng(const std::string& path, const Image& picture);

// Alpha decided per pixel: below one half transparent, otherwise opaque (so keyed copies
// show no dark fringe around a sprite).
void hardenAlpha(Image& picture);

}  // namespace picgen
