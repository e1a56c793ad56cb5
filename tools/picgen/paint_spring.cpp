// The spring that comes after the tower: a green valley with a lake under a deep blue sky.
// The staff roll's white lettering runs over the middle of this picture, so the middle stays
// calm and mid-toned; the bright things (the sun, the clouds, the snowy peaks, the blossoming
// cherries) stand at the sides.
#include <algorithm>
#include <cmath>

#include "draw.h"
#include "paint.h"
#include "pixelart.h"

namespace picgen {
namespace {

constexpr int kWidth = 640, kHeight = 480;

Skyline hillLine(double base, double amp, double freq, double phase, double detail) {
  Skyline out(kWidth);
  for (int x = 0; x < kWidth; ++x)
    out[size_t(x)] =
        base - amp * std::sin(x * freq + phase) - detail * std::sin(x * 0.047 + phase * 3);
  return out;
}

void paintSkyAndSun(PixelPainter& pp, const Params& p) {
  const auto sky = rampOf(p, "spring.sky", 8);  // 1-4 the calm sky, 5-8 the light of the sun
  const double sx = p.number("spring.sun.x"), sy = p.number("spring.sun.y");
  const double sr = p.number("spring.sun.radius"), glowReach = p.number("spring.sun.glow");
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double d = std::hypot(x - sx, y - sy);
      const double band = 3.0 * std::min(1.0, y / 290.0) + 4.4 * std::max(0.0, 1 - d / glowReach);
      pp.put(x, y, rampAt(sky, band / 7.0, x, y, 0.5));
    }
  const Colour rim = forDisplay(p.colour("spring.sun")),
               core = forDisplay(p.colour("spring.suncore"));
  for (int y = int(sy - sr - 1); y <= int(sy + sr + 1); ++y)
    for (int x = int(sx - sr - 1); x <= int(sx + sr + 1); ++x) {
      const double d = std::hypot(x + 0.5 - sx, y + 0.5 - sy);
      if (d <= sr) pp.put(x, y, d > sr - 2.2 ? rim : core);
    }
  // Short rays between the glow's rings, each a dashed line of single pixels.
  for (int k = 0; k < 12; ++k) {
    const double a = k * M_PI / 6 + M_PI / 12;
    for (double r = sr + 5; r < sr + (k % 2 ? 11 : 17); r += 1)
      if (int(r) % 4 != 3)
        pp.put(int(std::lround(sx + r * std::cos(a))), int(std::lround(sy + r * std::sin(a))), rim);
  }
}

// A cumulus: overlapping round puffs on a flat base, bright on top, shaded underneath, lit
// from the right. `left` and `right` bound it.
void springCloud(PixelPainter& pp, const std::vector<Colour>& ramp, double left, double right,
                 double base, double height, uint32_t seed) {
  struct Puff {
    double x, y, r;
  };
  std::vector<Puff> puffs;
  Random rnd(seed);
  const int count = std::max(3, int((right - left) / (height * 0.75)));
  for (int k = 0; k < count; ++k) {
    const double t = (k + 0.5) / count, hump = std::sin(t * M_PI);
    const double r = height * (0.38 + 0.32 * hump) * rnd.range(0.9, 1.1);
    const double x = left + r + t * (right - left - 2 * r);
    puffs.push_back({x, base - r * 0.7 - hump * height * 0.12, r});
  }
  PixelMask mask(kWidth, kHeight, [&](cairo_t* cr) {
    for (const Puff& f : puffs) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, f.x, f.y, f.r, 0, 2 * M_PI);
    }
    const double r = height * 0.3;
    cairo_new_sub_path(cr);
    cairo_arc(cr, left + r, base - r, r, M_PI / 2, 3 * M_PI / 2);
    cairo_arc(cr, right - r, base - r, r, -M_PI / 2, M_PI / 2);
    cairo_close_path(cr);
  });
  pp.fill(mask, [&](int x, int y) {
    if (y > base) return pp.get(x, y);  // the base is flat
    double lit = 1.0;
    for (const Puff& f : puffs) {
      const double dx = (x + 0.5 - f.x) / f.r, dy = (y + 0.5 - f.y) / f.r;
      if (dx * dx + dy * dy <= 1) lit = std::min(lit, 0.45 * (dy - 0.5 * dx) + 0.25);
    }
    const double underside = std::clamp((y - (base - height * 0.4)) / (height * 0.4), 0.0, 1.0);
    return rampAt(ramp, std::max(lit, 0.25 + 0.75 * underside), x, y, 0.5);
  });
}

void paintMountains(PixelPainter& pp, const Params& p) {
  // Tall snowy peaks at both sides; a low ridge between them, under the lettering.
  const Skyline ridge =
      ridgeLine({{-20, 212}, {24, 160},  {58, 208},  {84, 190},  {106, 244}, {150, 252}, {186, 240},
                 {230, 254}, {284, 236}, {318, 250}, {346, 244}, {392, 256}, {440, 238}, {482, 252},
                 {516, 242}, {536, 250}, {568, 200}, {598, 166}, {630, 198}, {660, 184}},
                kWidth);
  const RangeLook look{forDisplay(p.colour("spring.range")),
                       forDisplay(p.colour("spring.rangeshade")),
                       forDisplay(p.colour("spring.rangesnow")),
                       forDisplay(p.colour("spring.rangesnowshade")),
                       p.number("spring.snowline"),
                       true};
  paintRange(pp, ridge, look, 300, 58);
}

// Patches of a lighter and a darker green, a few pixels across, give the grass its grain.
void paintHill(PixelPainter& pp, const Skyline& top, const std::vector<Colour>& ramp, double depth,
               Colour crest, uint32_t seed) {
  for (int x = 0; x < kWidth; ++x) {
    const int y0 = int(std::ceil(top[size_t(x)]));
    for (int y = std::max(0, y0); y < kHeight; ++y) {
      const double grain = tileNoise(x / 5.0, y / 3.0, 128, seed) - 0.5;
      pp.put(x, y, y == y0 ? crest : rampAt(ramp, (y - y0) / depth + 0.55 * grain, x, y, 0.5));
    }
  }
}

void paintLake(PixelPainter& pp, const Params& p) {
  const auto water = rampOf(p, "spring.lake", 3);
  const Colour glint = forDisplay(p.colour("spring.lakeglint"));
  const double cx = 322, cy = 318, rx = 150, ry = 20;
  Random rnd(7);
  for (int y = int(cy - ry); y <= int(cy + ry); ++y)
    for (int x = int(cx - rx); x <= int(cx + rx); ++x) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy > 1 || y < cy - ry * 0.55) continue;
      pp.put(x, y, rampAt(water, (y - (cy - ry * 0.55)) / (ry * 1.55), x, y, 0.5));
    }
  // Ripples: short bright dashes, sparse, shorter toward the far shore.
  for (int k = 0; k < 46; ++k) {
    const int y = int(rnd.range(cy - ry * 0.45, cy + ry * 0.9));
    const double half = rx * std::sqrt(std::max(0.0, 1 - std::pow((y + 0.5 - cy) / ry, 2))) - 6;
    const int x = int(cx + rnd.range(-half, half));
    const int length = 2 + int((y - (cy - ry)) / 8);
    for (int i = 0; i < length; ++i) pp.put(x + i, y, glint);
  }
}

// A small round tree far off: a short trunk and a canopy lit from the right.
void paintFarTree(PixelPainter& pp, const std::vector<Colour>& canopy, Colour trunk, int x,
                  int ground, int r) {
  for (int y = ground - r; y <= ground; ++y) pp.put(x, y, trunk), pp.put(x + 1, y, trunk);
  const double cx = x + 1, cy = ground - r - r * 0.6;
  for (int y = int(cy - r); y <= int(cy + r); ++y)
    for (int px = int(cx - r); px <= int(cx + r); ++px) {
      const double dx = (px + 0.5 - cx) / r, dy = (y + 0.5 - cy) / (r * 0.9);
      if (dx * dx + dy * dy > 1) continue;
      pp.put(px, y, rampAt(canopy, 0.55 + 0.45 * (0.6 * dx - 0.8 * dy), px, y, 0.6));
    }
}

// A big cherry in blossom at the picture's side: a dark trunk forking into limbs, and a
// crown of clumps, each lit from the upper right with a darker rim below, the whole crown
// darker on its lower left.
void paintCherry(PixelPainter& pp, const Params& p, double trunkX, double left, double right,
                 double top, double bottom, uint32_t seed) {
  const auto bark = rampOf(p, "spring.bark", 3);
  const auto blossom = rampOf(p, "spring.blossom", 5);
  Random rnd(seed);
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double ax = (right - left) / 2, ay = (bottom - top) / 2;
  PixelMask trunk(kWidth, kHeight, [&](cairo_t* cr) {
    cairo_move_to(cr, trunkX - 12, kHeight);
    cairo_curve_to(cr, trunkX - 6, 430, trunkX - 9, 360, trunkX - 4, cy + 30);
    cairo_line_to(cr, trunkX + 5, cy + 30);
    cairo_curve_to(cr, trunkX + 4, 360, trunkX + 7, 430, trunkX + 14, kHeight);
    cairo_close_path(cr);
    for (double reach : {-0.75, -0.2, 0.45, 0.8}) {  // limbs fanning into the crown
      const double ex = cx + reach * ax, ey = cy - ay * (0.55 - 0.25 * std::abs(reach));
      cairo_move_to(cr, trunkX - 4, cy + 44);
      cairo_curve_to(cr, trunkX + reach * 10, cy + 10, ex - 6, ey + 22, ex, ey);
      cairo_line_to(cr, ex + 3, ey + 2);
      cairo_curve_to(cr, ex - 2, ey + 24, trunkX + reach * 10 + 5, cy + 14, trunkX + 5, cy + 48);
      cairo_close_path(cr);
    }
  });
  pp.fill(trunk, [&](int x, int y) {
    if (!trunk(x - 1, y)) return bark[0];
    if (!trunk(x + 1, y) || !trunk(x + 2, y)) return bark[2];
    const double streak = tileNoise(x / 2.0, y / 9.0, 64, seed) - 0.5;
    return rampAt(bark, 0.4 + 0.9 * streak, x, y, 0.3);
  });

  struct Clump {
    double x, y, r;
  };
  std::vector<Clump> clumps;
  const size_t count = size_t(ax * ay / 60);
  while (clumps.size() < count) {
    const double ex = rnd.range(-1, 1), ey = rnd.range(-1, 1);
    const double d = ex * ex + ey * ey;
    if (d > 1) continue;
    const double r = rnd.range(11, 18) * (1.2 - 0.4 * d);
    const double x = std::clamp(cx + ex * (ax - r), left + r, right - r);
    clumps.push_back({x, cy + ey * (ay - r), r});
  }
  // Back to front: the upper right (nearest the light) last.
  std::sort(clumps.begin(), clumps.end(), [&](const Clump& a, const Clump& b) {
    return (a.x - cx) / ax - (a.y - cy) / ay < (b.x - cx) / ax - (b.y - cy) / ay;
  });
  for (const Clump& c : clumps)
    for (int y = int(c.y - c.r); y <= int(c.y + c.r); ++y)
      for (int x = int(c.x - c.r); x <= int(c.x + c.r); ++x) {
        const double dx = (x + 0.5 - c.x) / c.r, dy = (y + 0.5 - c.y) / c.r;
        const double d2 = dx * dx + dy * dy;
        if (d2 > 1) continue;
        // Ragged edges: near a clump's rim some pixels let the sky or the limbs through.
        const double grain = tileNoise(x / 2.2, y / 2.2, 64, seed + 7);
        if (d2 > 0.7 && grain > 0.72) continue;
        const double crown = 0.5 * (x - cx) / ax - 0.7 * (y - cy) / ay;
        const double light =
            0.5 + 0.12 * (0.55 * dx - 0.85 * dy) + 0.6 * crown + 0.5 * (grain - 0.5);
        const bool rim = d2 > 0.8 && dy - 0.4 * dx > 0.35 && (y - cy) / ay > -0.2;
        pp.put(x, y, rampAt(blossom, rim ? light - 0.3 : light, x, y, 0.45));
      }
  // Single flowers picked out on the lit side.
  const Colour flower = forDisplay(p.colour("spring.petal"));
  for (int k = 0; k < 90; ++k) {
    const Clump& c = clumps[size_t(k) % clumps.size()];
    const double a = rnd.range(-M_PI, 0.3), d = c.r * std::sqrt(rnd.uniform()) * 0.85;
    pp.put(int(c.x + d * std::cos(a)), int(c.y + d * std::sin(a)), flower);
  }
}

// A footpath winding down from the crest of the near hill, widening toward the viewer.
void paintPath(PixelPainter& pp, const Params& p, const Skyline& nearTop) {
  const auto earth = rampOf(p, "spring.path", 3);
  const Colour pebble = forDisplay(p.colour("spring.pebble"));
  const double start = nearTop[320] + 1, foot = kHeight + 4;
  auto centreAt = [&](double y) {
    const double t = (y - start) / (foot - start);
    return 322 + 26 * std::sin(t * 2.6 + 0.4) - 24 * t;
  };
  auto halfAt = [&](double y) { return 2 + 30 * std::pow((y - start) / (foot - start), 1.5); };
  Random rnd(21);
  for (int y = int(start); y < kHeight; ++y) {
    const double c = centreAt(y), half = halfAt(y);
    for (int x = int(std::floor(c - half)); x <= int(std::ceil(c + half)); ++x) {
      if (y <= nearTop[size_t(std::clamp(x, 0, kWidth - 1))]) continue;
      const double across = (x + 0.5 - c) / half;  // -1 left edge .. 1 right edge
      const double grain = tileNoise(x / 3.0, y / 2.0, 64, 9) - 0.5;
      pp.put(x, y, rampAt(earth, 0.45 - 0.45 * across + 0.25 * grain, x, y, 0.4));
    }
    if (y % 5 == 0 && half > 6) pp.put(int(c + rnd.range(-half * 0.7, half * 0.7)), y, pebble);
  }
}

// Round dark bushes sitting on a skyline, lit from the right.
void paintBushes(PixelPainter& pp, const std::vector<Colour>& ramp, const Skyline& ground,
                 std::initializer_list<std::pair<int, int>> placed) {
  for (auto [bx, r] : placed) {
    const double cy = ground[size_t(bx)] + 2;
    for (int y = int(cy - r); y <= int(cy + 1); ++y)
      for (int x = bx - r - 2; x <= bx + r + 2; ++x) {
        const double dx = (x + 0.5 - bx) / (r + 2), dy = (y + 0.5 - cy) / r;
        if (dx * dx + dy * dy > 1) continue;
        pp.put(x, y, rampAt(ramp, 0.45 + 0.5 * (0.6 * dx - 0.7 * dy), x, y, 0.5));
      }
  }
}

void paintMeadow(PixelPainter& pp, const Params& p, const Skyline& top) {
  const Colour tuftLight = forDisplay(p.colour("spring.tuft")),
               tuftDark = forDisplay(p.colour("spring.tuftdark"));
  const Colour quiet[] = {forDisplay(p.colour("spring.quietflower1")),
                          forDisplay(p.colour("spring.quietflower2"))};
  const Colour bright[] = {forDisplay(p.colour("spring.flower1")),
                           forDisplay(p.colour("spring.flower2")),
                           forDisplay(p.colour("spring.flower3"))};
  const Colour centre = forDisplay(p.colour("spring.flowercore"));
  const double calmLeft = p.number("spring.calm.left"), calmRight = p.number("spring.calm.right");
  Random rnd(88);
  for (int k = 0; k < 900; ++k) {  // grass tufts: a blade or two a few pixels tall
    const int x = int(rnd.range(0, kWidth));
    const int y = int(rnd.range(top[size_t(x)] + 3, kHeight + 2));
    const int tall = 1 + int((y - top[size_t(x)]) / 30);
    const Colour c = rnd.uniform() < 0.5 ? tuftLight : tuftDark;
    for (int i = 0; i < tall; ++i) pp.put(x, y - i, c);
    if (rnd.uniform() < 0.5) pp.put(x + 2, y - tall / 2, c);
  }
  for (int k = 0; k < 520; ++k) {
    const int x = int(rnd.range(0, kWidth));
    const int y = int(rnd.range(top[size_t(x)] + 4, kHeight));
    const bool calm = x > calmLeft - 12 && x < calmRight + 12;
    if (calm) {
      // Over the middle, now and then one quiet pixel.
      if (k % 3 == 0) pp.put(x, y, quiet[k % 2]);
      continue;
    }
    const Colour petal = bright[k % 3];
    const int size = y > 440 ? 2 : 1;
    pp.put(x, y - size, petal), pp.put(x - size, y, petal), pp.put(x + size, y, petal),
        pp.put(x, y + size, petal);
    pp.put(x, y, centre);
  }
}

}  // namespace

Image paintSpring(const Params& p) {
  PixelPainter pp(kWidth, kHeight);
  paintSkyAndSun(pp, p);

  const auto cloud = rampOf(p, "spring.cloud", 4);
  springCloud(pp, cloud, 552, 680, 176, 40, 3);
  springCloud(pp, cloud, 566, 660, 112, 20, 4);
  springCloud(pp, cloud, -40, 70, 226, 24, 1);

  // Birds high over the valley: dark, so they only help the lettering.
  const Colour bird = forDisplay(p.colour("spring.bird"));
  for (auto [bx, by] : {std::pair{262, 84}, {280, 97}, {247, 103}, {380, 58}})
    for (int i = -3; i <= 3; ++i)
      pp.put(bx + i, by - 1 + std::abs(i) / 2 - (std::abs(i) == 3), bird);

  paintMountains(pp, p);
  paintHill(pp, hillLine(270, 7, 0.015, 1.0, 3), rampOf(p, "spring.far", 2), 26,
            forDisplay(p.colour("spring.farcrest")), 1);
  paintLake(pp, p);
  Skyline middle(kWidth);
  for (int x = 0; x < kWidth; ++x)
    middle[size_t(x)] =
        334 - 46 * std::pow(std::abs(x - 322.0) / 322, 0.85) + 3 * std::sin(x * 0.05);
  paintHill(pp, middle, rampOf(p, "spring.mid", 3), 48, forDisplay(p.colour("spring.midcrest")), 2);

  const auto rose = rampOf(p, "spring.rose", 3);
  const auto leaf = rampOf(p, "spring.leaf", 3);
  const Colour trunk = forDisplay(p.colour("spring.farbark"));
  for (auto [x, r, roseTree] : {std::tuple{150, 6, true},
                                {178, 4, false},
                                {214, 7, true},
                                {452, 5, false},
                                {476, 7, true},
                                {512, 5, true}})
    paintFarTree(pp, roseTree ? rose : leaf, trunk, x, int(middle[size_t(x)]) + 2, r);

  const Skyline near = hillLine(384, 9, 0.009, 4.1, 4);
  paintHill(pp, near, rampOf(p, "spring.near", 3), 90, forDisplay(p.colour("spring.nearcrest")), 3);
  paintBushes(pp, leaf, middle, {{262, 4}, {270, 3}, {392, 5}, {402, 3}});
  paintMeadow(pp, p, near);
  paintPath(pp, p, near);
  paintBushes(pp, leaf, near, {{128, 7}, {142, 5}, {236, 6}, {430, 8}, {446, 5}, {520, 6}});

  // A near cherry frames the upper left; a further one stands on the right under the sun.
  paintCherry(pp, p, 14, -98, 98, 26, 236, 11);
  paintCherry(pp, p, 606, 550, 670, 214, 318, 12);
  // Petals drifting off the two trees, thinning toward the middle.
  const Colour petal = forDisplay(p.colour("spring.petal"));
  Random drift(5);
  for (int k = 0; k < 120; ++k) {
    const bool leftTree = k % 2 == 0;
    const double reach = 64 * std::pow(drift.uniform(), 2.5);
    const int x = int(leftTree ? 96 + reach - 30 : 550 - reach + 30);
    pp.put(x, int(drift.range(leftTree ? 120 : 260, 470)), petal);
  }
  return pp.take();
}

}  // namespace picgen
