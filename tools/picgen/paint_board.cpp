// The board's cells: floor, wall, fire, ice, arrows, wonder cells and the crystal.
#include <algorithm>
#include <cmath>

#include "draw.h"
#include "paint.h"

namespace picgen {
namespace {

// Repeatable noise for one grid point: equal arguments give equal results, so a picture comes out
// the same on each run. The products wrap as unsigned numbers, the shifts fold high bits into low
// ones, and the low 16 bits are scaled to 0..1, both ends included.
double hash01(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Only builds the path; the caller fills or strokes it. cairo_arc draws a line from the current
// point to the start of its arc, which supplies the straight sides. Without the new sub-path, a
// line would also run in from any earlier point.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A flame tongue: round at the base, pointed at the tip, leaning by `sway`.
void flamePath(cairo_t* cr, double cx, double base, double width, double height, double sway) {
  double hw = width / 2;
  cairo_move_to(cr, cx, base);
  // The first control point is level with the base, so both sides leave it horizontally and join
  // in a round foot; they meet at the leaning tip at an angle. With cx 16, base 28, height 26 and
  // sway 2 the tip is at (18, 2).
  cairo_curve_to(cr, cx - hw * 1.25, base, cx - hw * 1.1, base - height * 0.55, cx + sway,
                 base - height);
  cairo_curve_to(cr, cx + hw * 1.1, base - height * 0.55, cx + hw * 1.25, base, cx, base);
  cairo_close_path(cr);
}

// Lays `over` on `under` pixel by pixel. Both must have the same size, since one index serves
// both, and the colour formula is the one for an opaque lower picture.
void composite(Image& under, const Image& over) {
  for (size_t i = 0; i < under.pixels.size(); ++i) {
    const Rgba& o = over.pixels[i];
    Rgba& u = under.pixels[i];
    double a = o.a / 255.0;
    // The blend lies between the two values, so adding 0.5 to round cannot pass 255. For example,
    // 200 at alpha 128 over 100 gives 150.7, stored as 150.
    u.r = uint8_t(u.r + (o.r - u.r) * a + 0.5);
    u.g = uint8_t(u.g + (o.g - u.g) * a + 0.5);
    u.b = uint8_t(u.b + (o.b - u.b) * a + 0.5);
    u.a = std::max(u.a, o.a);
  }
}

}  // namespace

// The rectangle must lie inside the picture: an x beyond the width would read from the next row,
// and a y beyond the height would read past the pixels.
Image crop(const Image& in, int x0, int y0, int w, int h) {
  Image out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.at(x, y) = in.at(x0 + x, y0 + y);
  return out;
}

// Turns clockwise, one quarter at a time. The count is first brought into 0..3, so -1 means three
// turns and 5 means one.
Image rotateQuarter(const Image& in, int quarterTurns) {
  Image out = in;
  for (int t = 0; t < ((quarterTurns % 4) + 4) % 4; ++t) {
    // Width and height swap, and row y becomes column height - 1 - y: the top row ends up as the
    // right-hand column, so something pointing up points right.
    Image turned(out.height, out.width);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) turned.at(out.height - 1 - y, x) = out.at(x, y);
    out = turned;
  }
  return out;
}

// Computed pixel by pixel without a canvas. The arrow and wonder cells start from this same floor,
// so a change here shows in them too.
Image paintFloor(const Params& p) {
  const Colour stone = p.colour("floor.stone"), light = p.colour("floor.light"),
               dark = p.colour("floor.dark"), grout = p.colour("floor.grout"),
               frost = p.colour("floor.frost");
  Image out(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // One slab per cell, so the board's grid reads at a glance; the grout runs along the
      // top and left edges only, which makes the tiles join seamlessly.
      double n = tileNoise(x / 4.0, y / 4.0, 8, 11);
      // Both noises repeat after exactly one tile: 32 / 4 = 8 cells above and 32 / 2 = 16 here.
      // Changing a divisor without its period would break the match at the tile's edges.
      double fine = tileNoise(x / 2.0, y / 2.0, 16, 12);
      // Darkens away from the middle: factor 1 at (16, 16), down to 0.9 at the corner (0, 0),
      // where the two distances add up to 32.
      double dome = 1.0 - 0.05 * (std::abs(x - 16.0) + std::abs(y - 16.0)) / 16.0;
      Colour c = scaled(stone, (0.9 + 0.12 * n + 0.05 * fine) * dome);
      // The first match wins, so grout runs the full length of its edges and the light line beats
      // the dark one where they cross. About 3 in 100 of the remaining inner pixels get a fleck of
      // frost.
      if (x == 0 || y == 0)
        c = grout;
      else if (x == 1 || y == 1)
        c = mix(c, light, 0.5);
      else if (x == 31 || y == 31)
        c = mix(c, dark, 0.5);
      else if (hash01(x, y, 7) < 0.03)
        c = mix(c, frost, 0.5);
      out.at(x, y) = toRgba(c);
    }
  // A hairline crack in one corner.
  for (auto [x, y] :
       {std::pair{24, 5}, {25, 6}, {25, 7}, {26, 8}, {27, 8}, {28, 9}, {6, 25}, {7, 26}})
    out.at(x, y) = toRgba(mix(stone, dark, 0.6));
  return out;
}

Image paintWall(const Params& p) {
  const Colour brick = p.colour("wall.brick"), light = p.colour("wall.light"),
               shadow = p.colour("wall.shadow"), mortar = p.colour("wall.mortar"),
               snow = p.colour("wall.snow");
  Image out(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Bricks are 16 wide and 8 high, with odd rows shifted by half a brick. At x 3, y 10 the row
      // is 1 and the offset 8, so lx is 11 after the negative remainder is wrapped, and ly is 2.
      int row = y / 8, offset = (row % 2) * 8;
      int lx = ((x - offset) % 16 + 16) % 16, ly = y % 8;
      // The +32 keeps the dividend positive, as division would otherwise round toward zero. The
      // brick cut by the tile's edge gets one id at both ends: in row 1, x 3 and x 30 both give 3,
      // so its tint matches across the seam.
      int id = ((x - offset + 32) / 16) % 2 + 2 * row;
      double n = tileNoise(x / 4.0, y / 4.0, 8, 21);
      double tint = 0.9 + 0.2 * hash01(id, 1, 9);
      Colour c = scaled(brick, (0.88 + 0.2 * n) * tint);
      // Mortar takes only the bottom row and right column of a brick; the neighbours supply the
      // other two sides, also across tiles. Being tested first, it also wins over the snow and
      // light at the corners.
      if (ly == 7 || lx == 15)
        c = mortar;
      else if (ly == 0)
        c = hash01(x, id, 3) < 0.55 ? snow : light;
      else if (lx == 0)
        c = mix(c, light, 0.6);
      else if (ly == 6 || lx == 14)
        c = mix(c, shadow, 0.7);
      out.at(x, y) = toRgba(c);
    }
  return out;
}

// `frame` indexes the tongue table directly, so it must be 0 or 1. Painting runs from back to
// front: embers, rim, then the flame layers; the sparks are set last, on the finished pixels.
Image paintFire(const Params& p, int frame) {
  Canvas cv(32, 32);
  cairo_t* cr = cv.cr();
  const double base = 29;
  // Embers under the flames.
  cairo_save(cr);
  // A unit circle under this scale becomes an ellipse 11 by 3 around (16, 29). The path survives
  // the restore, while the gradient is then placed in plain pixel units.
  cairo_translate(cr, 16, base);
  cairo_scale(cr, 11, 3);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  fillWith(cr, radial(16, base, 0, 11,
                      {{0, p.colour("fire.core")},
                       {0.5, p.colour("fire.outer")},
                       {1, p.colour("fire.ember")}}));
  // Three layers of tongues, each a little smaller and brighter; frames lean apart.
  struct Tongue {
    double dx, width, height, sway;
  };
  const Tongue tongues[2][3] = {
      {{-6, 10, 15, -3}, {0, 14, 26, 2}, {6, 10, 17, 3}},
      {{-6, 10, 18, -1}, {0, 14, 23, -2}, {6, 10, 14, 4}},
  };
  // A deep red rim around the whole flame, for contrast on pale floors: stroked first,
  // so the flames cover its inner half and no line runs between the tongues.
  for (const Tongue& t : tongues[frame])
    flamePath(cr, 16 + t.dx, base - 1, t.width, t.height, t.sway);
  cairo_set_line_width(cr, 2);
  cv.source(p.colour("fire.edge"));
  cairo_stroke(cr);
  // The two arrays run in parallel, from the widest and outermost layer to the small core, so each
  // layer paints over the one before.
  const char* layers[] = {"fire.outer", "fire.mid", "fire.inner", "fire.core"};
  const double shrink[] = {1.0, 0.78, 0.55, 0.32};
  for (int layer = 0; layer < 4; ++layer) {
    for (const Tongue& t : tongues[frame]) {
      double s = shrink[layer];
      // Height shrinks more slowly than width, which keeps the inner flames slender. For the core,
      // s is 0.32: a tongue 14 wide and 26 high becomes about 4.5 by 16.3, standing on the same
      // base line.
      flamePath(cr, 16 + t.dx * (0.6 + 0.4 * s), base - 1, t.width * s,
                t.height * (0.45 + 0.55 * s), t.sway * s);
    }
    cv.source(p.colour(layers[layer]));
    // The tongues of one layer are filled as a single path; they run in the same direction, so
    // their overlaps stay solid.
    cairo_fill(cr);
  }
  Image out = cv.image();
  // Must come before the sparks, which look for alpha 0 to avoid painting over the flame.
  hardenAlpha(out);
  // Sparks above the flame.
  Random rnd(31 + frame);
  for (int k = 0; k < 3; ++k) {
    // The cast cuts off the fraction, so x falls in 8..23 and y in 1..6, inside the picture. The
    // seed depends on the frame, so the two frames draw from different sequences.
    int x = int(rnd.range(8, 24)), y = int(rnd.range(1, 7));
    if (out.at(x, y).a == 0) out.at(x, y) = toRgba(p.colour("fire.inner"));
  }
  return out;
}

// Both kinds share the same shape and differ in the colour names' prefix and in the star added at
// the end, so the parameters need each colour under both prefixes.
Image paintIce(const Params& p, bool gold) {
  const std::string k = gold ? "gold." : "ice.";
  const Colour light = p.colour(k + "light"), mid = p.colour(k + "mid"),
               dark = p.colour(k + "dark"), face = p.colour(k + "face"),
               shine = p.colour(k + "shine");
  Canvas cv(32, 32);
  cairo_t* cr = cv.cr();
  // The ink fills the whole cell and the body, inset by one pixel, goes on top, leaving a
  // one-pixel outline.
  roundedRect(cr, 0, 0, 32, 32, 4);
  cv.source(p.colour(k + "ink"));
  cairo_fill(cr);
  roundedRect(cr, 1, 1, 30, 30, 3);
  fillWith(cr, linear(0, 0, 32, 32, {{0, light}, {0.5, mid}, {1, dark}}));
  // Bevel: lit top and left, shaded bottom and right.
  cairo_move_to(cr, 2, 2);
  cairo_line_to(cr, 30, 2);
  cairo_line_to(cr, 25, 7);
  cairo_line_to(cr, 7, 7);
  cairo_line_to(cr, 7, 25);
  cairo_line_to(cr, 2, 30);
  cairo_close_path(cr);
  // Takes the colour but sets its own alpha, so the diagonal gradient still shows through the
  // bevel.
  cv.source({shine.r, shine.g, shine.b, 0.55});
  cairo_fill(cr);
  cairo_move_to(cr, 30, 2);
  cairo_line_to(cr, 30, 30);
  cairo_line_to(cr, 2, 30);
  cairo_line_to(cr, 7, 25);
  cairo_line_to(cr, 25, 25);
  cairo_line_to(cr, 25, 7);
  cairo_close_path(cr);
  cv.source({dark.r, dark.g, dark.b, 0.8});
  cairo_fill(cr);
  // The face, with two streaks of light across it.
  cairo_rectangle(cr, 7, 7, 18, 18);
  fillWith(cr, linear(7, 7, 25, 25, {{0, face}, {1, mid}}));
  cairo_save(cr);
  cairo_rectangle(cr, 7, 7, 18, 18);
  // The streaks start and end outside the face so that their ends are cut flush by this clip; the
  // restore lifts it before the border is drawn.
  cairo_clip(cr);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, 4, 18);
  cairo_line_to(cr, 18, 4);
  cv.source({1, 1, 1, 0.45});
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, 10, 26);
  cairo_line_to(cr, 26, 10);
  cv.source({1, 1, 1, 0.3});
  cairo_stroke(cr);
  cairo_restore(cr);
  // Half-pixel coordinates centre the one-pixel line on a pixel: at 7.5 it covers column 7 exactly
  // instead of smearing over two.
  cairo_rectangle(cr, 7.5, 7.5, 17, 17);
  cairo_set_line_width(cr, 1);
  cv.source({dark.r, dark.g, dark.b, 0.5});
  cairo_stroke(cr);
  Image out = cv.image();
  hardenAlpha(out);
  // A twinkle on the lit corner.
  Rgba white = toRgba(p.colour(k + "sparkle"));
  // These pixels are set on the image after hardening, so they stay crisp and no anti-aliasing
  // touches them.
  for (auto [x, y] : {std::pair{5, 4}, {5, 5}, {5, 6}, {4, 5}, {6, 5}}) out.at(x, y) = white;
  if (gold) {  // gold carries a small star in its face
    for (auto [x, y] : {std::pair{16, 12},
                        {16, 13},
                        {16, 14},
                        {16, 15},
                        {16, 16},
                        {16, 17},
                        {16, 18},
                        {13, 15},
                        {14, 15},
                        {15, 15},
                        {17, 15},
                        {18, 15},
                        {19, 15},
                        {15, 14},
                        {17, 14},
                        {15, 16},
                        {17, 16}})
      out.at(x, y) = white;
  }
  return out;
}

// Plate and arrow are drawn on a layer of their own and only that layer is turned; the floor
// beneath keeps its grout at the top and left, so it still joins its neighbours.
Image paintArrowFloor(const Params& p, int quarterTurns) {
  Image floor = paintFloor(p);
  Canvas cv(32, 32);
  cairo_t* cr = cv.cr();
  // A recessed plate with a glowing arrow pointing up; turned afterwards.
  roundedRect(cr, 3, 3, 26, 26, 4);
  cv.source(p.colour("arrow.plate"));
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  cv.source(p.colour("arrow.rim"));
  cairo_stroke(cr);
  // Adds the arrow's outline to the path, drawn in by `inset`. At 0 the tip is at (16, 5); at 2.5
  // it is at (16, 7.5) and the foot rises from 27 to 24.5.
  auto arrow = [&](double inset) {
    cairo_move_to(cr, 16, 5 + inset);
    cairo_line_to(cr, 26 - inset, 16 - inset * 0.2);
    cairo_line_to(cr, 20.5 - inset * 0.5, 16 - inset * 0.2);
    cairo_line_to(cr, 20.5 - inset * 0.5, 27 - inset);
    cairo_line_to(cr, 11.5 + inset * 0.5, 27 - inset);
    cairo_line_to(cr, 11.5 + inset * 0.5, 16 - inset * 0.2);
    cairo_line_to(cr, 6 + inset, 16 - inset * 0.2);
    cairo_close_path(cr);
  };
  arrow(0);
  cv.source(p.colour("arrow.ink"));
  cairo_set_line_width(cr, 2);
  // Stroked first with the path kept: the fill then covers the inner half of the line and leaves
  // one pixel of ink outside.
  cairo_stroke_preserve(cr);
  fillWith(cr, linear(0, 5, 0, 27, {{0, p.colour("arrow.light")}, {1, p.colour("arrow.dark")}}));
  arrow(2.5);
  cv.source({1, 1, 1, 0.35});
  cairo_fill(cr);
  // The layer's alpha is not hardened, so its soft edges blend into the floor. The gradient turns
  // with the arrow and keeps its light end at the tip.
  Image layer = rotateQuarter(cv.image(), quarterTurns);
  composite(floor, layer);
  return floor;
}

Image paintWonder(const Params& p, int frame) {
  Image floor = paintFloor(p);
  Canvas cv(32, 32);
  cairo_t* cr = cv.cr();
  cairo_arc(cr, 16, 16, 14.5, 0, 2 * M_PI);
  fillWith(cr, radial(16, 16, 2, 14.5,
                      {{0, p.colour("wonder.core")},
                       {0.75, p.colour("wonder.disc")},
                       {1, p.colour("wonder.edge")}}));
  cairo_arc(cr, 16, 16, 14, 0, 2 * M_PI);
  cairo_set_line_width(cr, 1.5);
  cv.source(p.colour("wonder.rim"));
  cairo_stroke(cr);
  // Three arms of dots along a spiral; each frame turns the swirl by 40 degrees, so the
  // three frames make one seamless turn of a three-armed figure.
  const double turn = frame * 2 * M_PI / 9;
  for (int arm = 0; arm < 3; ++arm) {
    // From k 0 to 14 the dots move from radius 1.5 to 12 and shrink from 2.6 to 1, so the last one
    // reaches 13 and stays within the disc of 14.5.
    for (int k = 0; k <= 14; ++k) {
      double t = k / 14.0;
      double angle = turn + arm * 2 * M_PI / 3 + t * 2.4;
      double r = 1.5 + 10.5 * t;
      double size = 2.6 - 1.6 * t;
      Colour c = mix(p.colour("wonder.glow"), p.colour("wonder.arm"), t);
      cv.fillCircle(16 + r * std::cos(angle), 16 + r * std::sin(angle), size, c);
    }
  }
  // Drawn last, to cover the place where the three arms begin.
  cv.fillCircle(16, 16, 2.5, p.colour("wonder.glow"));
  Image layer = cv.image();
  composite(floor, layer);
  return floor;
}

Image paintCrystal(const Params& p) {
  Canvas cv(32, 48);
  cairo_t* cr = cv.cr();
  // The stand: a stone foot and a cup.
  cairo_move_to(cr, 8, 47);
  cairo_line_to(cr, 24, 47);
  cairo_line_to(cr, 21, 41);
  cairo_line_to(cr, 11, 41);
  cairo_close_path(cr);
  // Both ends of the gradient have the same y, so the shade changes only from left to right.
  fillWith(cr, linear(8, 0, 24, 0, {{0, p.colour("stand.light")}, {1, p.colour("stand.dark")}}));
  cairo_rectangle(cr, 7, 37, 18, 4);
  fillWith(cr, linear(7, 0, 25, 0, {{0, p.colour("stand.light")}, {1, p.colour("stand.dark")}}));
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 7.5, 37.5, 17, 3);
  cv.source(p.colour("stand.ink"));
  cairo_stroke(cr);
  cairo_move_to(cr, 8.5, 46.5);
  cairo_line_to(cr, 23.5, 46.5);
  cairo_line_to(cr, 20.5, 41.5);
  cairo_line_to(cr, 11.5, 41.5);
  cairo_close_path(cr);
  cairo_stroke(cr);
  // The crystal floats above the cup: a long eight-faced stone, three faces seen.
  const double top = 3, waist = 13, bottom = 35, cx = 16, hw = 8;
  // Fills one flat polygon; the first point starts the path and the others extend it, so the
  // points must be given in order around the edge.
  auto facet = [&](std::initializer_list<std::pair<double, double>> pts, Colour c) {
    bool first = true;
    for (auto [x, y] : pts) {
      if (first)
        cairo_move_to(cr, x, y);
      else
        cairo_line_to(cr, x, y);
      first = false;
    }
    cairo_close_path(cr);
    cv.source(c);
    cairo_fill(cr);
  };
  // Neighbouring facets share their corners, so moving one means moving the others. The two front
  // corners sit 2 below the side ones, which bends the waist toward the viewer.
  facet({{cx, top}, {cx - hw, waist}, {cx - 3, waist + 2}}, p.colour("crystal.light"));
  facet({{cx, top}, {cx - 3, waist + 2}, {cx + 3, waist + 2}}, p.colour("crystal.shine"));
  facet({{cx, top}, {cx + 3, waist + 2}, {cx + hw, waist}}, p.colour("crystal.mid"));
  facet({{cx - hw, waist}, {cx - 3, waist + 2}, {cx, bottom}}, p.colour("crystal.mid"));
  facet({{cx - 3, waist + 2}, {cx + 3, waist + 2}, {cx, bottom}}, p.colour("crystal.light"));
  facet({{cx + 3, waist + 2}, {cx + hw, waist}, {cx, bottom}}, p.colour("crystal.dark"));
  // The outline follows only the silhouette and comes after the facets, so it covers their outer
  // edges.
  cairo_move_to(cr, cx, top);
  cairo_line_to(cr, cx + hw, waist);
  cairo_line_to(cr, cx, bottom);
  cairo_line_to(cr, cx - hw, waist);
  cairo_close_path(cr);
  cairo_set_line_width(cr, 1.2);
  cv.source(p.colour("crystal.ink"));
  cairo_stroke(cr);
  cairo_move_to(cr, cx - 4, waist + 3);
  cairo_line_to(cr, cx - 1.5, waist + 12);
  cairo_set_line_width(cr, 1);
  cv.source({1, 1, 1, 0.8});
  cairo_stroke(cr);
  Image out = cv.image();
  hardenAlpha(out);
  Rgba white = toRgba(p.colour("crystal.sparkle"));
  // The first five pixels form a small cross on the stone. The last is a lone spark beside it, as
  // the right edge is at about x 20 in row 24.
  for (auto [x, y] : {std::pair{12, 9}, {11, 9}, {13, 9}, {12, 8}, {12, 10}, {22, 24}})
    out.at(x, y) = white;
  return out;
}

Image paintCrystalGlow(const Params& p) {
  const Colour halo = p.colour("glow.halo"), core = p.colour("glow.core");
  Image out(32, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 32; ++x) {
      // Light gathered around the crystal's long axis, brightest at its waist.
      double dx = (x + 0.5 - 16) / 13.0, dy = (y + 0.5 - 18) / 21.0;
      double d = std::sqrt(dx * dx + dy * dy);
      // Falls from 1 at the centre to 0 on an ellipse 13 wide and 21 high to each side. In row 18,
      // x 28 still gives about 0.04 and is painted, while x 29 gives 0 and is skipped.
      double i = std::clamp(1.0 - d, 0.0, 1.0);
      if (i <= 0.02) continue;  // stays black, that is transparent
      // Bright enough everywhere that a translucent copy only lightens what lies under it.
      Colour c = mix(halo, core, std::pow(i, 1.6));
      // Brightness stays above three quarters even at the rim, so the fade comes mostly from the
      // colour: halfway out, the power of 1.6 leaves only about a third of the core colour in the
      // mix.
      c = scaled(c, 0.75 + 0.25 * i);
      out.at(x, y) = toRgba(c);
    }
  return out;
}

}  // namespace picgen
