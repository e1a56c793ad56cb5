// The staff roll scrolls white lettering over the spring picture. Every line, at every row it
// passes on its way up, must stand clear of the picture behind it at every depth: a contrast
// ratio of at least 4.5 (relative luminance, as for readable text) between the lettering and
// the mean light of the picture around each of its pixels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dx/core/translate.h"
#include "dx/data/resources.h"
#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"
#include "dx/text/text.h"
#include "game/dxapi.h"
#include "game/screen_logic.h"

namespace {

using dx::testsupport::Depth;

constexpr int kWidth = 640, kHeight = 480;
constexpr double kLeast = 4.5;
// The picture around a lettering pixel that the eye sets it against: a 5 x 5 square.
constexpr int kAround = 2;

double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(uint32_t colourref) {
  return 0.2126 * linear(colourref & 255) + 0.7152 * linear(colourref >> 8 & 255) +
         0.0722 * linear(colourref >> 16 & 255);
}
double contrast(double lighter, double darker) { return (lighter + 0.05) / (darker + 0.05); }

// Mean luminance of the picture over the square around each pixel (clipped to the screen),
// from a table of running sums.
class AroundLight {
 public:
  explicit AroundLight(const dx::Picture& picture) : sums_((kWidth + 1) * (kHeight + 1), 0.0) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        sum(x + 1, y + 1) = luminance(dx::dxcolorrgb(dx::dxreadpixel(picture, x, y))) +
                            sum(x, y + 1) + sum(x + 1, y) - sum(x, y);
  }
  double at(int x, int y) const {
    const int l = std::max(0, x - kAround), r = std::min(kWidth, x + kAround + 1);
    const int t = std::max(0, y - kAround), b = std::min(kHeight, y + kAround + 1);
    const double total = cell(r, b) - cell(l, b) - cell(r, t) + cell(l, t);
    return total / ((r - l) * (b - t));
  }

 private:
  double& sum(int x, int y) { return sums_[size_t(y) * (kWidth + 1) + x]; }
  double cell(int x, int y) const { return sums_[size_t(y) * (kWidth + 1) + x]; }
  std::vector<double> sums_;
};

// The lettering of one line as the roll draws it: its pixels relative to (0, line top).
struct Lettering {
  std::vector<std::pair<int, int>> pixels;
};
Lettering letteringOf(const char* text, uint32_t ink) {
  constexpr int top = 100;
  dx::dxclear(0);
  dx::dxtext(centredLeft(text), top, text, ink);
  Lettering out;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (dx::dxreadpixel(*dx::dxbackbuffer, x, y) == ink) out.pixels.push_back({x, y - top});
  return out;
}

struct Worst {
  double ratio = 1e9;
  int x = 0, y = 0, top = 0;
};

class RollOverSpring : public testing::TestWithParam<Depth> {
 protected:
  void SetUp() override {
    dx::testsupport::openDisplay(GetParam());
    dx::dxstate.dxinstance = &dx::dxprogramresources;
  }
  void TearDown() override {
    dx::dxclosefont();
    dx::testsupport::closeDisplay();
    dx::dxstate.dxinstance = nullptr;
  }
};

// Every line of the roll in the language in force, at every top it passes.
void expectEveryLineStandsClear() {
  dx::dxBitmap* spring = dx::dxloadbmp("BMP_SPRING");
  ASSERT_NE(spring, nullptr);
  const AroundLight around(*dx::dxsurfacepicture(spring));
  dx::dxfree(spring);

  dx::dxfont("ＭＳ ゴシック", 30, 0, false, false, 0);
  const uint32_t white = dx::dxrgb(255, 255, 255);
  const double inkLight = luminance(dx::dxcolorrgb(white));
  std::string report;
  double least = 1e9;
  for (int line = 0; line < rollLines; ++line) {
    const char* text = dx::dxtr(rollText[size_t(line)]);
    const Lettering lettering = letteringOf(text, white);
    if (lettering.pixels.empty()) continue;
    Worst worst;
    // The roll draws a line at every top from 479 up to -40, then no more.
    for (int top = kHeight - 1; top >= -40; --top)
      for (auto [x, dy] : lettering.pixels) {
        const int y = top + dy;
        if (y < 0 || y >= kHeight) continue;
        const double ratio = contrast(inkLight, around.at(x, y));
        if (ratio < worst.ratio) worst = {ratio, x, y, top};
      }
    least = std::min(least, worst.ratio);
    if (worst.ratio < kLeast) {
      char row[160];
      std::snprintf(row, sizeof row, "line %2d %-36s %.2f at (%d, %d), line top %d\n", line,
                    ("\"" + std::string(text) + "\"").c_str(), worst.ratio, worst.x, worst.y,
                    worst.top);
      report += row;
    }
  }
  EXPECT_GE(least, kLeast) << "lines that fall below " << kLeast << ":1\n" << report;
}

TEST_P(RollOverSpring, EveryLineStandsClearAtEveryRowItPasses) { expectEveryLineStandsClear(); }

TEST_P(RollOverSpring, EveryEnglishLineStandsClearAtEveryRowItPasses) {
  setenv("LANG", "en_US.UTF-8", 1);
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  ASSERT_FALSE(dx::dxtranslation("vardelin", {VARDELIN_BINARY_DIR "/locale"}).empty());
  expectEveryLineStandsClear();
  dx::dxtranslationoff();
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, RollOverSpring, testing::ValuesIn(dx::testsupport::allDepths),
                         [](const auto& info) {
                           return std::string("bits") + dx::testsupport::depthName(info.param);
                         });

}  // namespace
