// The tower scene: sky, tower, clouds and the map's arrow.
#include <algorithm>
#include <array>
#include <cmath>

#include "draw.h"
#include "paint.h"
#include "pixelart.h"

namespace picgen {
namespace {

// A snowy pine of three tiers with hard edges: snow on each tier's upper left.
void pine(PixelPainter& pp, int x, int base, int height, Colour body, Colour shade, Colour snow) {
  for (int tier = 0; tier < 3; ++tier) {
    const double top = base - height + tier * height * 0.25;
    const double bottom = top + height * 0.45;
    const double half = height * (0.16 + tier * 0.08);
    for (int y = int(top); y <= int(bottom); ++y) {
      const double w = half * (y - top) / (bottom - top);
      for (int dx = int(-w); dx <= int(w); ++dx) {
        const bool snowy = y - top < (bottom - top) * 0.4 && dx < w * 0.5;
        pp.put(x + dx, y, snowy ? snow : dx > w * 0.35 ? shade : body);
      }
    }
  }
  for (int y = base - 2; y <= base; ++y) pp.put(x, y, shade);
}

}  // namespace

std::vector<TowerWindow> towerWindows(const Params& p) {
  const double centre = p.number("tower.centre");
  const double rowA = p.number("tower.wall.row1"), colA = p.number("tower.wall.col1");
  const double rowB = p.number("tower.wall.row50"), colB = p.number("tower.wall.col50");
  auto left = [&](double y) { return colA + (y - rowA) * (colB - colA) / (rowB - rowA); };
  std::vector<TowerWindow> out;
  Random rnd(2024);
  for (int floor = 1; floor <= 50; ++floor) {
    double level = 820 - 740.0 * floor / 50 + 45;  // the row the map's arrow points at
    double l = left(level), r = 2 * centre - l;
    int count = floor < 20 ? 3 : 2;
    for (int k = 0; k < count; ++k) {
      double t = count == 3 ? (k - 1) * 0.55 : (k ? 0.3 : -0.3);
      t += (floor % 2 ? 0.08 : -0.08);
      out.push_back({int(centre + t * (r - l) / 2), int(level), rnd.uniform() < 0.7});
    }
  }
  return out;
}

// The night over the tower, by hand: the sky in bands from night to dawn with dithered
// seams, aurora curtains and the moon's halo as tints of those bands, stars picked out in
// single pixels, the ranges and the snowy land with hard edges.
Image paintSky(const Params& p) {
  constexpr int W = 640, H = 960;
  PixelPainter pp(W, H);
  const std::vector<Colour> sky = rampOf(p, "sky.band", 14);
  // Each band tinted toward the aurora's two colours and the moon, at two strengths.
  const Colour tints[3] = {p.colour("sky.aurora1"), p.colour("sky.aurora2"), p.colour("sky.moon")};
  std::vector<std::array<Colour, 7>> tinted;
  for (const Colour& band : sky) {
    std::array<Colour, 7> row{band};
    for (int t = 0; t < 3; ++t)
      for (int level = 1; level <= 2; ++level)
        row[size_t(1 + t * 2 + level - 1)] =
            forDisplay(mix(band, tints[t], (t == 2 ? 0.16 : 0.13) * level));
    tinted.push_back(row);
  }
  const double mx = 92, my = 300, mr = 24;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int row = y / 2;  // dither rows in pairs, so that the halved sky keeps whole patterns
      const size_t band = rampStep(sky.size(), y / 900.0, x, row, 0.7);
      // The curtains: the strongest of the two at this pixel, 0..1.
      double best = 0;
      int curtain = 0;
      for (int c = 0; c < 2; ++c) {
        const double base = c ? 330 : 230, amp = c ? 40 : 55;
        const double y0 = base + amp * std::sin(x * 0.011 + c * 2.1) + 18 * std::sin(x * 0.037 + c);
        const double h = 90 + 40 * std::sin(x * 0.02 + c * 4);
        const double u = (y - (y0 - h)) / h;  // 0 at the curtain's top, 1 at its foot
        if (u < 0 || u > 1) continue;
        const double strength = (0.6 + 0.4 * std::sin((x / 2 * 2) * 0.05 + c * 1.7)) *
                                (u < 0.85 ? u / 0.85 : (1 - u) / 0.15);
        if (strength > best) best = strength, curtain = c;
      }
      // The moon's halo near the moon, else the curtain, each at strength 0 (none), 1 or 2.
      const double halo = std::max(0.0, 1 - (std::hypot(x - mx, y - my) - mr) / (mr * 0.6));
      size_t tint = 0;
      if (halo > 0) {
        const size_t level = rampStep(3, halo, x, row, 0.9);
        if (level) tint = 4 + level;
      } else if (best > 0) {
        const size_t level = rampStep(3, best, x, row, 0.6);
        if (level) tint = size_t(1 + curtain * 2) + level - 1;
      }
      pp.put(x, y, tinted[band][tint]);
    }

  // Stars, thinning out toward the dawn: white, or a dimmer lavender; a few with a cross.
  Random rnd(404);
  const Colour star = forDisplay(p.colour("sky.star"));
  const Colour dimStar = forDisplay(mix(p.colour("sky.star"), p.colour("sky.mid"), 0.5));
  for (int k = 0; k < 520; ++k) {
    const double y = 700 * std::pow(rnd.uniform(), 1.6), x = rnd.range(0, 640);
    const double bright = (1 - y / 760) * rnd.range(0.35, 1.0);
    if (bright < 0.2) continue;
    const int sx = int(x), sy = int(y);
    pp.put(sx, sy, bright > 0.55 ? star : dimStar);
    if (rnd.uniform() < 0.05)
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        pp.put(sx + dx, sy + dy, dimStar);
  }

  // The moon: a crescent, the disc minus a disc beside it, its inner edge in shade.
  const Colour moon = forDisplay(p.colour("sky.moon"));
  const Colour moonShade = forDisplay(mix(p.colour("sky.moon"), p.colour("sky.mid"), 0.35));
  for (int y = int(my - mr); y <= int(my + mr); ++y)
    for (int x = int(mx - mr); x <= int(mx + mr); ++x) {
      const double d = std::hypot(x + 0.5 - mx, y + 0.5 - my);
      const double bite = std::hypot(x + 0.5 - (mx + 11), y + 0.5 - (my - 7));
      if (d > mr || bite < mr * 0.9) continue;
      pp.put(x, y, bite < mr * 0.9 + 2.5 ? moonShade : moon);
    }

  // Far ranges in the dawn, lit from the moon's side, then the snowy land.
  Random hills(77);
  const Skyline far = randomRidge(hills, 880, 70, 46, W);
  const Skyline near = randomRidge(hills, 905, 45, 34, W);
  paintRange(
      pp, far,
      {forDisplay(p.colour("land.farlit")), forDisplay(p.colour("land.far")),
       forDisplay(p.colour("land.farsnow")), forDisplay(p.colour("land.farsnowshade")), 846, false},
      H, 78);
  paintRange(pp, near,
             {forDisplay(p.colour("land.nearlit")), forDisplay(p.colour("land.near")),
              forDisplay(p.colour("land.nearsnow")), forDisplay(p.colour("land.nearsnowshade")),
              875, false},
             H, 79);
  const std::vector<Colour> snow = {
      forDisplay(p.colour("land.snow")),
      forDisplay(mix(p.colour("land.snow"), p.colour("land.snowshade"), 0.5)),
      forDisplay(p.colour("land.snowshade"))};
  for (int x = 0; x < W; ++x) {
    const double top = x < 420 ? 912 - 16 * std::sin(x / 420.0 * M_PI) * 0.5 - x * 0.014
                               : 906 - 3 * std::sin((x - 420) / 220.0 * M_PI);
    for (int y = int(std::ceil(top)); y < H; ++y)
      pp.put(x, y,
             rampAt(snow, (y - top) / 64.0 + 0.1 * std::sin(x * 0.05 + y * 0.3), x, y / 2, 0.5));
  }
  for (int k = 0; k < 5; ++k)  // drifts: a shaded line with a lit edge above it
    for (int x = 0; x < W; ++x) {
      const double t = x / 640.0;
      const int y = int(
          std::lround(925 + k * 7 + (-6 + k) * std::sin(t * M_PI) * 0.8 + 5 * std::sin(t * 5 + k)));
      pp.put(x, y, snow[2]);
      if (x % 7 < 5) pp.put(x, y - 1, snow[0]);
    }
  const Colour pineBody = forDisplay(p.colour("land.pine"));
  const Colour pineShade = forDisplay(scaled(p.colour("land.pine"), 0.7));
  for (double x : {18.0, 44.0, 70.0, 118.0, 540.0, 575.0, 604.0, 630.0})
    pine(pp, int(x), int(918 + std::fmod(x, 7.0)), int(30 + std::fmod(x * 1.3, 14.0)), pineBody,
         pineShade, forDisplay(p.colour("land.snow")));
  Image out = pp.take();
  for (Rgba& px : out.pixels)
    px = toRgba(forHalfHeight({px.r / 255.0, px.g / 255.0, px.b / 255.0, 1}));
  return out;
}

Image paintTower(const Params& p) {
  const double centre = p.number("tower.centre");
  // The left wall passes through these two points (row, column); the right wall mirrors it.
  const double rowA = p.number("tower.wall.row1"), colA = p.number("tower.wall.col1");
  const double rowB = p.number("tower.wall.row50"), colB = p.number("tower.wall.col50");
  auto left = [&](double y) { return colA + (y - rowA) * (colB - colA) / (rowB - rowA); };
  const int bodyTop = 100, ground = 906;
  const Colour dark = p.colour("tower.dark"), light = p.colour("tower.light"),
               frost = p.colour("tower.frost"), snow = p.colour("tower.snow");

  Image out(640, 960);  // transparent around the tower
  auto putPixel = [&](int x, int y, Colour c) {
    if (x >= 0 && x < 640 && y >= 0 && y < 960)
      out.at(x, y) = toRgba(forDisplay({c.r, c.g, c.b, 1}));
  };

  // The roof first (its eaves lie behind the chamber's top): bands from its lit left to its
  // dark right, tile courses, and streaks of snow running down from the tip.
  // The chamber reaches down behind the parapet, so its wall shows between the merlons.
  const double chamberTop = 54, chamberBottom = 100;
  const double chL = left(88) + 10, chR = 2 * centre - chL;
  const PixelMask roof(640, 960, [&](cairo_t* cr) {
    cairo_move_to(cr, centre, 2);
    cairo_curve_to(cr, centre - 20, 30, chL - 8, chamberTop - 4, chL - 12, chamberTop + 4);
    cairo_line_to(cr, chR + 12, chamberTop + 4);
    cairo_curve_to(cr, chR + 8, chamberTop - 4, centre + 20, 30, centre, 2);
    cairo_close_path(cr);
  });
  const PixelMask streaks(640, 960, [&](cairo_t* cr) {
    for (double x : {centre - 30.0, centre - 12.0, centre + 9.0}) {
      cairo_move_to(cr, centre, 4);
      cairo_line_to(cr, x - 4, chamberTop + 4);
      cairo_line_to(cr, x + 2, chamberTop + 4);
      cairo_close_path(cr);
    }
  });
  const std::vector<Colour> roofRamp = rampThrough(
      {{0, p.colour("roof.light")}, {0.45, p.colour("roof.mid")}, {1, p.colour("roof.dark")}}, 5);
  const Colour tileEdge = scaled(p.colour("roof.dark"), 0.7);
  for (int y = 0; y < chamberTop + 5; ++y)
    for (int x = int(chL) - 13; x <= int(chR) + 13; ++x) {
      if (!roof(x, y)) continue;
      const double across = (x + 0.5 - centre) / (chR + 20 - centre);
      const double course = y - 1.5 - 2.5 * (1 - across * across);  // the courses sag a little
      Colour c = rampAt(roofRamp, (x + 0.5 - (chL - 12)) / (chR - chL + 24), x, y, 0.5);
      if (y >= 8 && std::fmod(course + 50, 5.0) < 1) c = tileEdge;
      if (streaks(x, y)) c = mix(c, snow, 0.35);
      putPixel(x, y, c);
    }
  for (int y = int(chamberTop) + 2; y < chamberTop + 4; ++y)
    for (int x = int(centre) - 12; x < centre + 12; ++x) putPixel(x, y, snow);

  // Stone in bands: a ramp from a joint's darkness through the dark stone to the lit stone.
  const std::vector<Colour> stoneRamp =
      rampThrough({{0, scaled(dark, 0.55)}, {0.18, dark}, {1, light}}, 10);
  auto stone = [&](int x, int y, double l, double r, int course0, double courseHeight) {
    double u = (x + 0.5 - l) / (r - l);
    double theta = std::asin(std::clamp(2 * u - 1, -1.0, 1.0));
    double shade = 0.28 + 0.72 * std::pow(std::max(0.0, std::cos(theta + 0.55)), 0.8);
    int course = int(std::floor((y - course0) / courseHeight));
    double inCourse = (y - course0) - course * courseHeight;
    double brick = theta / (M_PI / 16) + (course % 2) * 0.5;
    double frac = brick - std::floor(brick);
    double n = tileNoise(x / 3.0, y / 3.0, 256, 5);
    const double lit = 0.18 + 0.82 * std::clamp(shade * (0.85 + 0.3 * n), 0.0, 1.0);
    if (inCourse < 1) return rampAt(stoneRamp, lit * 0.62, x, y, 0.5);  // bed joint
    if (frac < 0.07 * (1.5 - std::abs(2 * u - 1)))
      return rampAt(stoneRamp, lit * 0.7, x, y, 0.5);  // head joint
    Colour c = rampAt(stoneRamp, lit, x, y, 0.5);
    if (inCourse < 2 && n > 0.55) c = mix(c, frost, 0.55);  // frost on the course
    return c;
  };

  // The chamber where the crystal waits, with three arches full of its light.
  const std::vector<Colour> archRamp =
      rampThrough({{0, p.colour("tower.archglow")}, {1, p.colour("tower.archcore")}}, 4);
  const int archBottom = 85;
  for (int y = int(chamberTop) + 4; y < chamberBottom; ++y)
    for (int x = int(chL); x <= int(chR); ++x) {
      Colour c = stone(x, y, chL, chR, 0, 6);
      for (int a = -1; a <= 1; ++a) {
        double ax = centre + a * (chR - chL) * 0.3, half = 5.5;
        double top = chamberTop + 14;
        double dx = x + 0.5 - ax;
        bool inside = std::abs(dx) < half && (y >= top || std::hypot(dx, y - top) < half);
        bool frame = !inside && std::abs(dx) < half + 1.5 &&
                     (y >= top - 1 || std::hypot(dx, y - top) < half + 1.5) && y < archBottom + 1;
        if (inside && y < archBottom) {
          double glow = 1 - std::min(1.0, std::hypot(dx / half, (y - (top + 8)) / 14));
          c = rampAt(archRamp, glow, x, y, 0.6);
        } else if (frame) {
          c = scaled(c, 0.55);
        }
      }
      putPixel(x, y, c);
    }

  // The body, from the parapet down to the ground.
  for (int y = bodyTop; y < ground; ++y) {
    double l = left(y), r = 2 * centre - l;
    for (int x = int(std::floor(l)); x <= int(std::ceil(r)); ++x)
      putPixel(x, y, stone(x, y, l, r, bodyTop, 6));
  }

  // Windows: one row per floor, lit warm where fires still burn inside.
  for (const TowerWindow& w : towerWindows(p)) {
    Colour glass = w.lit ? p.colour("tower.window") : p.colour("tower.unlit");
    Colour core = w.lit ? p.colour("tower.windowcore") : p.colour("tower.unlit");
    for (int dy = -4; dy <= 3; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        if (dy == -4 && std::abs(dx) == 2) continue;  // the round top
        bool rim = std::abs(dx) == 2 || dy == -4 || dy == 3;
        Colour c =
            rim ? p.colour("tower.windowframe") : (dy >= 0 && std::abs(dx) <= 1 ? core : glass);
        putPixel(w.x + dx, w.y + dy, c);
      }
    for (int dx = -2; dx <= 2; ++dx) putPixel(w.x + dx, w.y + 4, snow);  // snow on the sill
  }
  for (int floor = 5; floor < 50; floor += 5) {
    double level = 820 - 740.0 * floor / 50 + 45;
    // A ledge with snow on it every fifth floor.
    {
      int y = int(level) + 9;
      double ll = left(y) - 3, rr = 2 * centre - ll;
      for (int x = int(ll); x <= int(rr); ++x) {
        putPixel(x, y, snow);
        putPixel(x, y + 1, mix(stone(x, y + 1, ll, rr, 0, 100), light, 0.3));
        putPixel(x, y + 2, scaled(stone(x, y + 2, ll, rr, 0, 100), 0.65));
      }
    }
  }

  // The parapet with its battlements.
  for (int y = 84; y < bodyTop + 4; ++y) {
    double l = left(bodyTop) - 6, r = 2 * centre - l;
    for (int x = int(l); x <= int(r); ++x) {
      int k = int((x - l) / 7);
      bool merlon = k % 2 == 0;
      if (y < 92 && !merlon) continue;
      Colour c = stone(x, y, l, r, 84, 8);
      if (y == 84 || (y == 92 && !merlon)) c = snow;
      if (y == bodyTop + 3) c = scaled(c, 0.6);
      putPixel(x, y, c);
    }
  }

  // The base: a plinth, the great door, and a snowdrift against the foot.
  for (int y = 872; y < ground; ++y) {
    double l = left(y) - 8, r = 2 * centre - l;
    for (int x = int(l); x <= int(r); ++x) {
      Colour c = stone(x, y, l, r, 872, 8);
      if (y == 872) c = snow;
      putPixel(x, y, c);
    }
  }
  for (int y = 846; y < ground; ++y)
    for (int x = int(centre) - 22; x <= int(centre) + 22; ++x) {
      double dx = x + 0.5 - centre, top = 866;
      bool inside = std::abs(dx) < 18 && (y >= top || std::hypot(dx, y - top) < 18);
      bool frame = !inside && std::abs(dx) < 22 && (y >= top || std::hypot(dx, y - top) < 22);
      if (inside) {
        bool band = (y - 850) % 12 < 2;
        bool plank = int(dx + 18) % 6 == 0;
        Colour c = p.colour("tower.door");
        if (band)
          c = p.colour("tower.iron");
        else if (plank)
          c = scaled(c, 0.7);
        putPixel(x, y, c);
      } else if (frame) {
        putPixel(x, y, mix(light, frost, 0.4));
      }
    }
  const PixelMask drift(640, 960, [&](cairo_t* dc) {
    cairo_move_to(dc, left(ground) - 40, 920);
    cairo_curve_to(dc, left(ground) - 10, 896, centre - 60, 902, centre - 26, 900);
    cairo_line_to(dc, centre + 26, 900);
    cairo_curve_to(dc, centre + 60, 902, 2 * centre - left(ground) + 10, 896,
                   2 * centre - left(ground) + 40, 920);
    cairo_close_path(dc);
  });
  const std::vector<Colour> driftRamp =
      rampThrough({{0, snow}, {1, p.colour("land.snowshade")}}, 3);
  for (int y = 890; y < 925; ++y)
    for (int x = 0; x < 640; ++x)
      if (drift(x, y)) putPixel(x, y, rampAt(driftRamp, (y - 896) / 24.0, x, y, 0.5));

  // The crystal's spark at the very tip.
  for (auto [x, y] : {std::pair{0, 0}, {0, 1}, {-1, 1}, {1, 1}, {0, 2}})
    putPixel(int(centre) + x, y, p.colour("tower.archcore"));
  return out;
}

Image paintCloud(const Params& p, int width, int height, uint32_t seed) {
  Random rnd(seed * 97 + 3);
  const double bottom = height - 3;
  // A flat-bottomed heap of round puffs, tallest in the middle.
  struct Puff {
    double x, y, r;
  };
  std::vector<Puff> puffs;
  const int count = std::max(4, width / 26);
  for (int k = 0; k < count; ++k) {
    double t = (k + 0.5) / count;
    double hump = std::sin(t * M_PI);
    double r = height * (0.2 + 0.26 * hump) * rnd.range(0.85, 1.15);
    double x = 3 + r + t * (width - 6 - 2 * r) + rnd.range(-2, 2);
    double y = std::max(r + 1.5, bottom - r * 0.8 - hump * height * 0.12);
    puffs.push_back({x, y, r});
  }
  const PixelMask mask(width, height, [&](cairo_t* cr) {
    for (const Puff& f : puffs) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, f.x, f.y, f.r, 0, 2 * M_PI);
    }
    const double baseTop = bottom - height * 0.3, baseR = height * 0.15;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 4 + baseR, baseTop + baseR, baseR, M_PI / 2, 3 * M_PI / 2);
    cairo_arc(cr, width - 4 - baseR, baseTop + baseR, baseR, -M_PI / 2, M_PI / 2);
    cairo_close_path(cr);
  });
  // Bands that follow the puffs' tops: moonlit along the top edge, shaded toward the base.
  const std::vector<Colour> ramp = rampThrough(
      {{0, p.colour("cloud.light")}, {0.5, p.colour("cloud.mid")}, {1, p.colour("cloud.dark")}}, 5);
  Image out(width, height);
  for (int x = 0; x < width; ++x) {
    int top = 0;
    while (top < height && !mask(x, top)) ++top;
    for (int y = top; y < height; ++y)
      if (mask(x, y))
        out.at(x, y) =
            toRgba(rampAt(ramp, (y - top + 1.0) / std::max(4.0, bottom - top), x, y, 0.5));
  }
  return out;
}

Image paintTowerArrow(const Params& p) {
  Canvas cv(34, 30);
  cairo_t* cr = cv.cr();
  auto arrow = [&] {
    cairo_move_to(cr, 2, 10);
    cairo_line_to(cr, 16, 10);
    cairo_line_to(cr, 16, 2.5);
    cairo_line_to(cr, 32.5, 15);
    cairo_line_to(cr, 16, 27.5);
    cairo_line_to(cr, 16, 20);
    cairo_line_to(cr, 2, 20);
    cairo_close_path(cr);
  };
  arrow();
  cairo_set_line_width(cr, 2.4);
  cv.source(p.colour("marker.ink"));
  cairo_stroke_preserve(cr);
  fillWith(cr, linear(0, 3, 0, 27,
                      {{0, p.colour("marker.light")},
                       {0.55, p.colour("marker.mid")},
                       {1, p.colour("marker.dark")}}));
  cairo_move_to(cr, 4, 12);
  cairo_line_to(cr, 18, 12);
  cairo_line_to(cr, 18, 7);
  cairo_line_to(cr, 27, 14);
  cv.source({1, 1, 1, 0.8});
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  Image out = cv.image();
  hardenAlpha(out);
  return out;
}

}  // namespace picgen
