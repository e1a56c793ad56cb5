// The tower scene: sky, tower, clouds and the map's arrow.
#include <algorithm>
#include <cmath>

#include "draw.h"
#include "paint.h"

namespace picgen {
namespace {

void mountains(Canvas& cv, Random& rnd, double base, double height, double step, Colour body,
               Colour snow) {
  cairo_t* cr = cv.cr();
  cairo_move_to(cr, -40, base + 200);
  for (double x = -40; x <= 700; x += step * rnd.range(0.6, 1.4)) {
    cairo_line_to(cr, x, base - height * rnd.range(0.6, 1.0));
    cairo_line_to(cr, x + step * 0.5, base - height * rnd.range(0.3, 0.55));
  }
  cairo_line_to(cr, 700, base + 200);
  cairo_close_path(cr);
  // Snow on the heights, fading into the bare slopes below.
  fillWith(cr,
           linear(0, base - height, 0, base - height * 0.3, {{0, snow}, {0.45, snow}, {1, body}}));
}

void pine(Canvas& cv, double x, double base, double height, Colour body, Colour snow) {
  cairo_t* cr = cv.cr();
  for (int tier = 0; tier < 3; ++tier) {
    double top = base - height + tier * height * 0.25;
    double bottom = top + height * 0.45;
    double half = height * (0.16 + tier * 0.08);
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x + half, bottom);
    cairo_line_to(cr, x - half, bottom);
    cairo_close_path(cr);
    cv.source(body);
    cairo_fill(cr);
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x + half * 0.35, top + (bottom - top) * 0.35);
    cairo_line_to(cr, x - half * 0.35, top + (bottom - top) * 0.35);
    cairo_close_path(cr);
    cv.source(snow);
    cairo_fill(cr);
  }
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

Image paintSky(const Params& p) {
  Canvas cv(640, 960);
  cairo_t* cr = cv.cr();
  auto skyGradient = [&] {
    return linear(0, 0, 0, 900,
                  {{0, p.colour("sky.top")},
                   {0.3, p.colour("sky.high")},
                   {0.6, p.colour("sky.mid")},
                   {0.8, p.colour("sky.low")},
                   {0.93, p.colour("sky.dawn")},
                   {1, p.colour("sky.horizon")}});
  };
  cairo_rectangle(cr, 0, 0, 640, 960);
  fillWith(cr, skyGradient());

  // Aurora curtains high in the night.
  for (int band = 0; band < 2; ++band) {
    Colour c = p.colour(band ? "sky.aurora2" : "sky.aurora1");
    double base = band ? 330 : 230, amp = band ? 40 : 55;
    for (int x = 0; x < 640; x += 2) {
      double y0 = base + amp * std::sin(x * 0.011 + band * 2.1) + 18 * std::sin(x * 0.037 + band);
      double h = 90 + 40 * std::sin(x * 0.02 + band * 4);
      double strength = 0.22 * (0.6 + 0.4 * std::sin(x * 0.05 + band * 1.7));
      cairo_rectangle(cr, x, y0 - h, 2, h);
      fillWith(cr, linear(0, y0 - h, 0, y0,
                          {{0, {c.r, c.g, c.b, 0}},
                           {0.85, {c.r, c.g, c.b, strength}},
                           {1, {c.r, c.g, c.b, 0}}}));
    }
  }

  // Stars, thinning out toward the dawn.
  Random rnd(404);
  const Colour star = p.colour("sky.star");
  for (int k = 0; k < 520; ++k) {
    double y = 700 * std::pow(rnd.uniform(), 1.6), x = rnd.range(0, 640);
    double bright = (1 - y / 760) * rnd.range(0.35, 1.0);
    cv.fillRect(std::floor(x), std::floor(y), 1, 1, {star.r, star.g, star.b, bright});
    if (rnd.uniform() < 0.05) {  // a few bright ones with a cross of light
      cv.fillRect(std::floor(x) - 1, std::floor(y), 3, 1, {star.r, star.g, star.b, bright * 0.6});
      cv.fillRect(std::floor(x), std::floor(y) - 1, 1, 3, {star.r, star.g, star.b, bright * 0.6});
    }
  }

  // The moon: a crescent, the disc minus a disc beside it, then its halo.
  const double mx = 92, my = 300, mr = 24;
  Colour moon = p.colour("sky.moon");
  cairo_save(cr);
  cairo_arc(cr, mx, my, mr, 0, 2 * M_PI);
  cairo_clip(cr);
  cairo_rectangle(cr, mx - mr, my - mr, 2 * mr, 2 * mr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, mx + 11, my - 7, mr * 0.9, 0, 2 * M_PI);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cv.source(moon);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_arc(cr, mx, my, mr * 3, 0, 2 * M_PI);
  fillWith(cr, radial(mx, my, mr * 0.8, mr * 3,
                      {{0, {moon.r, moon.g, moon.b, 0.22}}, {1, {moon.r, moon.g, moon.b, 0}}}));

  // Far ranges in the dawn, then the snowy land.
  Random hills(77);
  mountains(cv, hills, 880, 70, 46, p.colour("land.far"), p.colour("land.farsnow"));
  mountains(cv, hills, 905, 45, 34, p.colour("land.near"), p.colour("land.nearsnow"));
  cairo_move_to(cr, 0, 912);
  cairo_curve_to(cr, 160, 896, 300, 918, 420, 906);
  cairo_curve_to(cr, 520, 897, 600, 904, 640, 900);
  cairo_line_to(cr, 640, 960);
  cairo_line_to(cr, 0, 960);
  cairo_close_path(cr);
  fillWith(cr,
           linear(0, 896, 0, 960, {{0, p.colour("land.snow")}, {1, p.colour("land.snowshade")}}));
  cairo_set_line_width(cr, 2);
  for (int k = 0; k < 5; ++k) {  // soft drifts
    double y = 925 + k * 7;
    cairo_move_to(cr, -10, y);
    cairo_curve_to(cr, 150, y - 6 + k, 330, y + 6, 660, y - 3);
    Colour s = p.colour("land.snowshade");
    cv.source({s.r, s.g, s.b, 0.5});
    cairo_stroke(cr);
  }
  for (double x : {18.0, 44.0, 70.0, 118.0, 540.0, 575.0, 604.0, 630.0})
    pine(cv, x, 918 + std::fmod(x, 7.0), 30 + std::fmod(x * 1.3, 14.0), p.colour("land.pine"),
         p.colour("land.snow"));

  Image out = cv.image();
  for (Rgba& px : out.pixels) px.a = 255;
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

  Canvas cv(640, 960);
  cairo_t* cr = cv.cr();

  // The roof first (its eaves lie behind the chamber's top), drawn with cairo.
  // The chamber reaches down behind the parapet, so its wall shows between the merlons.
  const double chamberTop = 54, chamberBottom = 100;
  const double chL = left(88) + 10, chR = 2 * centre - chL;
  cairo_move_to(cr, centre, 2);
  cairo_curve_to(cr, centre - 20, 30, chL - 8, chamberTop - 4, chL - 12, chamberTop + 4);
  cairo_line_to(cr, chR + 12, chamberTop + 4);
  cairo_curve_to(cr, chR + 8, chamberTop - 4, centre + 20, 30, centre, 2);
  cairo_close_path(cr);
  fillWith(cr, linear(chL - 12, 0, chR + 12, 0,
                      {{0, p.colour("roof.light")},
                       {0.45, p.colour("roof.mid")},
                       {1, p.colour("roof.dark")}}));
  // Tile courses and streaks of snow on the roof.
  cairo_save(cr);
  cairo_move_to(cr, centre, 2);
  cairo_curve_to(cr, centre - 20, 30, chL - 8, chamberTop - 4, chL - 12, chamberTop + 4);
  cairo_line_to(cr, chR + 12, chamberTop + 4);
  cairo_curve_to(cr, chR + 8, chamberTop - 4, centre + 20, 30, centre, 2);
  cairo_close_path(cr);
  cairo_clip(cr);
  cairo_set_line_width(cr, 1);
  for (double y = 8; y < chamberTop + 4; y += 5) {
    cairo_move_to(cr, chL - 20, y + 1.5);
    cairo_curve_to(cr, centre - 20, y + 4, centre + 20, y + 4, chR + 20, y + 1.5);
    Colour d = p.colour("roof.dark");
    cv.source({d.r * 0.7, d.g * 0.7, d.b * 0.7, 0.8});
    cairo_stroke(cr);
  }
  for (double x : {centre - 30.0, centre - 12.0, centre + 9.0}) {
    cairo_move_to(cr, centre, 4);
    cairo_line_to(cr, x - 4, chamberTop + 4);
    cairo_line_to(cr, x + 2, chamberTop + 4);
    cairo_close_path(cr);
    cv.source({snow.r, snow.g, snow.b, 0.35});
    cairo_fill(cr);
  }
  cairo_restore(cr);
  cv.fillRect(centre - 12, chamberTop + 2, 24, 2, snow);
  Image out = cv.image();
  hardenAlpha(out);

  auto stone = [&](int x, int y, double l, double r, int course0, double courseHeight) {
    double u = (x + 0.5 - l) / (r - l);
    double theta = std::asin(std::clamp(2 * u - 1, -1.0, 1.0));
    double shade = 0.28 + 0.72 * std::pow(std::max(0.0, std::cos(theta + 0.55)), 0.8);
    int course = int(std::floor((y - course0) / courseHeight));
    double inCourse = (y - course0) - course * courseHeight;
    double brick = theta / (M_PI / 16) + (course % 2) * 0.5;
    double frac = brick - std::floor(brick);
    double n = tileNoise(x / 3.0, y / 3.0, 256, 5);
    Colour c = mix(dark, light, std::clamp(shade * (0.85 + 0.3 * n), 0.0, 1.0));
    if (inCourse < 1)
      c = scaled(c, 0.62);  // bed joint
    else if (frac < 0.07 * (1.5 - std::abs(2 * u - 1)))
      c = scaled(c, 0.7);  // head joint
    else if (inCourse < 2 && n > 0.55)
      c = mix(c, frost, 0.55);  // frost on the course
    return c;
  };
  auto putPixel = [&](int x, int y, Colour c) {
    if (x >= 0 && x < 640 && y >= 0 && y < 960) out.at(x, y) = toRgba({c.r, c.g, c.b, 1});
  };

  // The chamber where the crystal waits, with three arches full of its light.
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
          c = mix(p.colour("tower.archglow"), p.colour("tower.archcore"), glow);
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
  Canvas drift(640, 960);
  cairo_t* dc = drift.cr();
  cairo_move_to(dc, left(ground) - 40, 920);
  cairo_curve_to(dc, left(ground) - 10, 896, centre - 60, 902, centre - 26, 900);
  cairo_line_to(dc, centre + 26, 900);
  cairo_curve_to(dc, centre + 60, 902, 2 * centre - left(ground) + 10, 896,
                 2 * centre - left(ground) + 40, 920);
  cairo_close_path(dc);
  fillWith(dc, linear(0, 896, 0, 920, {{0, snow}, {1, p.colour("land.snowshade")}}));
  Image snowDrift = drift.image();
  for (size_t i = 0; i < out.pixels.size(); ++i)
    if (snowDrift.pixels[i].a >= 128)
      out.pixels[i] = {snowDrift.pixels[i].r, snowDrift.pixels[i].g, snowDrift.pixels[i].b, 255};

  // The crystal's spark at the very tip.
  for (auto [x, y] : {std::pair{0, 0}, {0, 1}, {-1, 1}, {1, 1}, {0, 2}})
    putPixel(int(centre) + x, y, p.colour("tower.archcore"));
  return out;
}

Image paintCloud(const Params& p, int width, int height, uint32_t seed) {
  Canvas cv(width, height);
  cairo_t* cr = cv.cr();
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
  auto outline = [&] {
    cairo_new_path(cr);
    for (const Puff& f : puffs) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, f.x, f.y, f.r, 0, 2 * M_PI);
    }
    const double baseTop = bottom - height * 0.3, baseR = height * 0.15;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 4 + baseR, baseTop + baseR, baseR, M_PI / 2, 3 * M_PI / 2);
    cairo_arc(cr, width - 4 - baseR, baseTop + baseR, baseR, -M_PI / 2, M_PI / 2);
    cairo_close_path(cr);
  };
  outline();
  fillWith(cr, linear(0, 0, 0, height,
                      {{0, p.colour("cloud.light")},
                       {0.55, p.colour("cloud.mid")},
                       {1, p.colour("cloud.dark")}}));
  // Moonlight on the top of each puff.
  cairo_save(cr);
  outline();
  cairo_clip(cr);
  Colour light = p.colour("cloud.light");
  for (const Puff& f : puffs) {
    cairo_arc(cr, f.x - f.r * 0.25, f.y - f.r * 0.3, f.r * 0.8, 0, 2 * M_PI);
    fillWith(cr,
             radial(f.x - f.r * 0.25, f.y - f.r * 0.3, 0, f.r * 0.8,
                    {{0, {light.r, light.g, light.b, 0.7}}, {1, {light.r, light.g, light.b, 0}}}));
  }
  cairo_restore(cr);
  Image out = cv.image();
  hardenAlpha(out);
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
