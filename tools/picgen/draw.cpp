// Drawing helpers over cairo.
#include "draw.h"

#include <algorithm>
#include <stdexcept>

namespace picgen {

// Takes a leading mark and six or eight hex digits; without the last pair the colour is opaque.
// The first character is skipped unread: #FF8000 gives red 1, green about 0.5, blue 0.
Colour hex(const std::string& text) {
  if (text.size() != 7 && text.size() != 9) throw std::invalid_argument("bad colour " + text);
  auto byte = [&](size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16) / 255.0; };
  return {byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : 1.0};
}

// At t = 0 the result is a, at t = 1 it is b, alpha included. t is not clamped, so values outside
// that range go beyond the two colours.
Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// Brightens or darkens by a factor; channels stop at 1 and alpha is left alone.
Colour scaled(Colour c, double f) {
  return {std::min(1.0, c.r * f), std::min(1.0, c.g * f), std::min(1.0, c.b * f), c.a};
}

Rgba toRgba(Colour c) {
  // Adding 0.5 rounds to the nearest step: 0.5 becomes 128.
  auto ch = [](double v) { return uint8_t(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// cr_ is made from surface_, so surface_ must stay declared before cr_ in the class: members are
// initialised in declaration order.
Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Canvas::fillRect(double x, double y, double w, double h, Colour c) const {
  cairo_rectangle(cr_, x, y, w, h);
  source(c);
  cairo_fill(cr_);
}

void Canvas::fillCircle(double x, double y, double radius, Colour c) const {
  // Drops any leftover current point; otherwise cairo_arc would join it to the circle with a
  // straight line.
  cairo_new_path(cr_);
  cairo_arc(cr_, x, y, radius, 0, 2 * M_PI);
  source(c);
  cairo_fill(cr_);
}

// Replaces the pixel instead of blending over it, and ignores positions outside the canvas.
void Canvas::setPixel(int x, int y, Colour c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Cairo must finish pending drawing before its memory is touched, and be told afterwards that
  // the memory changed.
  cairo_surface_flush(surface_);
  uint8_t* row =
      cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  // ARGB32 keeps colours multiplied by alpha: white at alpha 0.5 is stored as 128 in all four
  // channels.
  auto ch = [&](double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * c.a * 255 + 0.5); };
  uint32_t a = uint32_t(std::clamp(c.a, 0.0, 1.0) * 255 + 0.5);
  reinterpret_cast<uint32_t*>(row)[x] = a << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
  cairo_surface_mark_dirty(surface_);
}

Image Canvas::image() {
  cairo_surface_flush(surface_);
  Image out(width_, height_);
  const uint8_t* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      uint32_t a = p >> 24;
      // Undoes the multiplication by alpha, with rounding: 64 at alpha 128 comes back as 128.
      // Alpha 0 gives 0, which avoids dividing by zero.
      auto un = [&](uint32_t v) {
        return uint8_t(a ? std::min<uint32_t>(255, (v * 255 + a / 2) / a) : 0);
      };
      out.at(x, y) = {un(p >> 16 & 255), un(p >> 8 & 255), un(p & 255), uint8_t(a)};
    }
  return out;
}

namespace {

// A cairo surface holding a picture, premultiplied as cairo keeps it; the caller destroys it.
cairo_surface_t* surfaceOf(const Image& picture) {
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      Rgba c = picture.at(x, y);
      // The opposite of un in Canvas::image, rounded: 200 at alpha 128 is stored as 100.
      auto pre = [&](uint32_t v) { return (v * c.a + 127) / 255; };
      reinterpret_cast<uint32_t*>(data + y * stride)[x] =
          uint32_t(c.a) << 24 | pre(c.r) << 16 | pre(c.g) << 8 | pre(c.b);
    }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

void Canvas::drawImage(const Image& picture, double x, double y) {
  cairo_surface_t* s = surfaceOf(picture);
  // Saving and restoring keeps the caller's source from being replaced by this picture.
  cairo_save(cr_);
  cairo_set_source_surface(cr_, s, x, y);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(s);
}

// The caller owns the returned pattern; handing it to fillWith releases it.
cairo_pattern_t* linear(double x0, double y0, double x1, double y1,
                        std::initializer_list<std::pair<double, Colour>> stops) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
  for (auto& [at, c] : stops) cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a);
  return p;
}

// Both circles share one centre, so the colours run outwards from r0 to r1. Ownership is as for
// linear.
cairo_pattern_t* radial(double x, double y, double r0, double r1,
                        std::initializer_list<std::pair<double, Colour>> stops) {
  cairo_pattern_t* p = cairo_pattern_create_radial(x, y, r0, x, y, r1);
  for (auto& [at, c] : stops) cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a);
  return p;
}

// Fills the path already set on cr and gives up the caller's reference to the pattern, so each
// call needs a fresh one.
void fillWith(cairo_t* cr, cairo_pattern_t* pattern) {
  cairo_set_source(cr, pattern);
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
}

// Smooth noise from 0 to 1 that repeats every period units both ways, so a tile spanning whole
// periods joins itself without a seam. The same seed gives the same pattern; period must be
// positive.
double tileNoise(double x, double y, int period, uint32_t seed) {
  auto lattice = [&](int ix, int iy) {
    // The remainder of a negative number is negative in C++, so period is added and the remainder
    // taken again: with period 8, -1 becomes 7.
    ix = ((ix % period) + period) % period;
    iy = ((iy % period) + period) % period;
    uint32_t h = uint32_t(ix) * 374761393u + uint32_t(iy) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
  };
  // floor, unlike a plain cast, rounds down below zero too, which keeps fx and fy from 0 to 1.
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  double fx = x - ix, fy = y - iy;
  // Eases the blend so that its slope is zero at lattice points and no creases show there; 0.25
  // becomes about 0.156.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  double a = lattice(ix, iy), b = lattice(ix + 1, iy);
  double c = lattice(ix, iy + 1), d = lattice(ix + 1, iy + 1);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Makes each pixel fully opaque or fully clear: 127 becomes 0, 128 becomes 255. The colour
// channels stay as they were.
void hardenAlpha(Image& picture) {
  for (Rgba& p : picture.pixels) p.a = p.a >= 128 ? 255 : 0;
}

void writePng(const std::string& path, const Image& picture) {
  cairo_surface_t* s = surfaceOf(picture);
  cairo_status_t status = cairo_surface_write_to_png(s, path.c_str());
  // Released before the status is tested, so a failed write does not leak the surface when it
  // throws.
  cairo_surface_destroy(s);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + path);
}

}  // namespace picgen
