// The title picture with its lettering, the lettering's highlight, and the window icon.
#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "draw.h"
#include "paint.h"

namespace picgen {
namespace {

// The lettering's outlines as a cairo path: the name large at the top, the subtitle on the
// snow below the tower. Both pictures use this one path, so the highlight fits exactly.
void titlePath(cairo_t* cr, bool subtitle) {
  cairo_new_path(cr);
  const char* text = subtitle ? "The Vardelin" : "Vardelin";
  cairo_select_font_face(cr, "DejaVu Serif",
                         subtitle ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, subtitle ? 34 : 96);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  cairo_move_to(cr, 320 - e.width / 2 - e.x_bearing, subtitle ? 458 : 96);
  cairo_text_path(cr, text);
}

void drawScaled(Canvas& cv, const Image& picture, double x, double y, double sx, double sy) {
  cairo_t* cr = cv.cr();
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, sx, sy);
  cv.drawImage(picture, 0, 0);
  cairo_restore(cr);
}

}  // namespace

Image paintTitle(const Params& p) {
  Canvas cv(640, 480);
  cairo_t* cr = cv.cr();
  // The same night as the tower map, squeezed to one screen, with the tower in it.
  drawScaled(cv, paintSky(p), 0, 0, 1, 0.5);
  // The tower stands back in the night: darker and bluer than on the map, so that it
  // parts from the sky even with sixteen colours.
  Image tower = paintTower(p);
  for (Rgba& px : tower.pixels)
    px = {uint8_t(px.r * 0.62), uint8_t(px.g * 0.68), uint8_t(std::min(255.0, px.b * 0.85 + 12)),
          px.a};
  const double scale = 0.36;
  const double ox = 320 - p.number("tower.centre") * scale, oy = 440 - 906 * scale;
  drawScaled(cv, tower, ox, oy, scale, scale);
  // At this size the windows would melt into the stone: light them again, bold.
  for (const TowerWindow& w : towerWindows(p))
    if (w.lit)
      cv.fillRect(std::round(ox + w.x * scale) - 1, std::round(oy + w.y * scale) - 1, 2, 2,
                  p.colour("tower.window"));
  for (int a = -1; a <= 1; ++a)
    cv.fillRect(std::round(320 + a * 13.0) - 1, std::round(oy + 72 * scale) - 2, 2, 4,
                p.colour("tower.archglow"));

  // A soft dark band behind the name, so it stands clear of the stars.
  cairo_rectangle(cr, 0, 0, 640, 140);
  Colour top = p.colour("sky.top");
  fillWith(cr,
           linear(0, 0, 0, 140, {{0, {top.r, top.g, top.b, 0.7}}, {1, {top.r, top.g, top.b, 0}}}));

  for (bool sub : {false, true}) {
    titlePath(cr, sub);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, sub ? 5 : 9);
    cv.source(p.colour(sub ? "title.subink" : "title.ink"));
    cairo_stroke_preserve(cr);
    if (sub) {
      cv.source(p.colour("title.sub"));
      cairo_fill(cr);
    } else {
      fillWith(cr, linear(0, 20, 0, 98,
                          {{0, p.colour("title.top")},
                           {0.5, p.colour("title.mid")},
                           {1, p.colour("title.bottom")}}));
    }
  }
  Image out = cv.image();
  for (Rgba& px : out.pixels) px.a = 255;
  return out;
}

Image paintTitleHighlight(const Params& p) {
  Canvas cv(640, 480);
  cairo_t* cr = cv.cr();
  for (bool sub : {false, true}) {
    titlePath(cr, sub);
    if (sub) {
      cv.source(p.colour("title.glint"));
      cairo_fill(cr);
    } else {
      fillWith(cr, linear(0, 20, 0, 98,
                          {{0, p.colour("title.glint")}, {1, p.colour("title.glintlow")}}));
    }
  }
  Image out = cv.image();
  hardenAlpha(out);
  return out;
}

namespace {

// The icon at a 64-unit design size: a night-blue badge, the tower, its violet crystal.
void iconDrawing(cairo_t* cr, const Params& p, double side) {
  auto src = [&](Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); };
  cairo_scale(cr, side / 64.0, side / 64.0);
  cairo_new_sub_path(cr);
  const double r = 12;
  cairo_arc(cr, 64 - r - 2, r + 2, r, -M_PI / 2, 0);
  cairo_arc(cr, 64 - r - 2, 64 - r - 2, r, 0, M_PI / 2);
  cairo_arc(cr, r + 2, 64 - r - 2, r, M_PI / 2, M_PI);
  cairo_arc(cr, r + 2, r + 2, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_pattern_t* bg =
      linear(0, 2, 0, 62,
             {{0, p.colour("sky.top")}, {0.7, p.colour("sky.mid")}, {1, p.colour("sky.low")}});
  cairo_set_source(cr, bg);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(bg);
  cairo_set_line_width(cr, 2);
  src(p.colour("icon.rim"));
  cairo_stroke(cr);
  // Snow at the foot.
  cairo_move_to(cr, 4, 54);
  cairo_curve_to(cr, 20, 49, 44, 49, 60, 54);
  cairo_line_to(cr, 60, 58);
  cairo_curve_to(cr, 60, 60, 58, 62, 50, 62);
  cairo_line_to(cr, 14, 62);
  cairo_curve_to(cr, 6, 62, 4, 60, 4, 58);
  cairo_close_path(cr);
  src(p.colour("land.snow"));
  cairo_fill(cr);
  // The tower and its spire.
  cairo_move_to(cr, 22, 53);
  cairo_line_to(cr, 26.5, 22);
  cairo_line_to(cr, 37.5, 22);
  cairo_line_to(cr, 42, 53);
  cairo_close_path(cr);
  cairo_pattern_t* stone =
      linear(22, 0, 42, 0, {{0, p.colour("tower.light")}, {1, p.colour("tower.dark")}});
  cairo_set_source(cr, stone);
  cairo_fill(cr);
  cairo_pattern_destroy(stone);
  cairo_rectangle(cr, 24.5, 19, 15, 4);
  src(p.colour("tower.light"));
  cairo_fill(cr);
  cairo_move_to(cr, 32, 3);
  cairo_line_to(cr, 41, 19);
  cairo_line_to(cr, 23, 19);
  cairo_close_path(cr);
  cairo_pattern_t* roof =
      linear(23, 0, 41, 0, {{0, p.colour("roof.light")}, {1, p.colour("roof.dark")}});
  cairo_set_source(cr, roof);
  cairo_fill(cr);
  cairo_pattern_destroy(roof);
  // Lit windows and the door.
  src(p.colour("tower.window"));
  for (auto [x, y] : {std::pair{29.0, 27.0}, {33.0, 33.0}, {29.0, 39.0}})
    cairo_rectangle(cr, x, y, 2.5, 3.5);
  cairo_fill(cr);
  cairo_arc(cr, 32, 48, 3, M_PI, 2 * M_PI);
  cairo_line_to(cr, 35, 53);
  cairo_line_to(cr, 29, 53);
  cairo_close_path(cr);
  src(p.colour("tower.door"));
  cairo_fill(cr);
  // The crystal's glow above the spire, inside the badge.
  cairo_save(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 64 - r - 2, r + 2, r, -M_PI / 2, 0);
  cairo_arc(cr, 64 - r - 2, 64 - r - 2, r, 0, M_PI / 2);
  cairo_arc(cr, r + 2, 64 - r - 2, r, M_PI / 2, M_PI);
  cairo_arc(cr, r + 2, r + 2, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_clip(cr);
  cairo_pattern_t* glow =
      radial(32, 8, 0, 14,
             {{0, p.colour("glow.core")}, {0.3, {0.7, 0.45, 1, 0.8}}, {1, {0.5, 0.2, 1, 0}}});
  cairo_arc(cr, 32, 8, 14, 0, 2 * M_PI);
  cairo_set_source(cr, glow);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  cairo_restore(cr);
  cairo_move_to(cr, 32, 2);
  cairo_line_to(cr, 35, 7);
  cairo_line_to(cr, 32, 13);
  cairo_line_to(cr, 29, 7);
  cairo_close_path(cr);
  src(p.colour("crystal.light"));
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 0.8);
  src(p.colour("crystal.ink"));
  cairo_stroke(cr);
}

}  // namespace

Image paintIcon(const Params& p, int side) {
  Canvas cv(side, side);
  cairo_save(cv.cr());
  iconDrawing(cv.cr(), p, side);
  cairo_restore(cv.cr());
  return cv.image();
}

void writeIconSvg(const Params& p, const std::string& path) {
  cairo_surface_t* s = cairo_svg_surface_create(path.c_str(), 256, 256);
  cairo_t* cr = cairo_create(s);
  iconDrawing(cr, p, 256);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_status_t status = cairo_surface_status(s);
  cairo_surface_destroy(s);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + path);
}

}  // namespace picgen
