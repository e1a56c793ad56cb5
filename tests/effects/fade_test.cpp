// The whole-screen fades, headless on the virtual clock: frames run by the clock toward the
// colour or the picture, the end state, a duration of 0, and the palette fade at 8 bits that
// puts the palette back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dx/effects/effects.h"
#include "dx/gfx/surface.h"
#include "dx/shell/shell.h"
#include "dx/shell/testmode.h"

namespace dx {
namespace {

constexpr uint64_t ms = 1000000;  // nanoseconds

struct Display {
  int bpp;
  int desktopbpp;
  bool fullscreen;
};

class Fade : public testing::Test {
 protected:
  void start(Display d) {
    TestModeOptions o;
    o.desktopbpp = d.desktopbpp;
    o.presentcostns = 20 * ms;  // about 20 frames in a 400 ms fade
    dxtestmode(o);
    ASSERT_TRUE(dxinit("Vardelin", 640, 480, d.bpp, d.fullscreen));
    dxtestonpresent([this](const uint32_t* xrgb, int width, int) {
      probes.push_back(xrgb[100 * width + 100]);
      ++presents;
    });
  }
  void TearDown() override {
    dxtestonpresent(nullptr);
    dxterm();
    dxtestmodeoff();
  }
  // A picture on the whole screen: orange, with a blue band; shown once.
  void drawPicture() {
    dxfill(0, 0, 640, 480, dxrgb(255, 128, 64));
    dxfill(0, 200, 640, 40, dxrgb(0, 0, 255));
    dxpoll();
    picture = dxlastframe();
    probes.clear();
    presents = 0;
  }
  static int brightness(uint32_t xrgb) {
    return ((xrgb >> 16) & 0xFF) + ((xrgb >> 8) & 0xFF) + (xrgb & 0xFF);
  }
  bool frameIsAll(uint32_t xrgb) const {
    for (uint32_t v : dxlastframe())
      if (v != xrgb) return false;
    return true;
  }
  uint32_t now() const { return dxtestnow(); }

  std::vector<uint32_t> probes;
  int presents = 0;
  std::vector<uint32_t> picture;
};

TEST_F(Fade, OutRunsByTheClockAndEndsOnTheClearedColour) {
  for (Display d : {Display{16, 16, false}, Display{24, 24, false}, Display{32, 32, true},
                    Display{16, 15, false}}) {
    start(d);
    drawPicture();
    const uint32_t started = now();
    dxfadeout(0, 400);
    const uint32_t took = now() - started;
    EXPECT_GE(took, 400u) << d.bpp;
    EXPECT_LT(took, 400u + 3 * 20) << d.bpp;
    EXPECT_GE(presents, 18) << d.bpp;
    EXPECT_LE(presents, 22) << d.bpp;
    for (size_t i = 1; i < probes.size(); ++i)
      EXPECT_LE(brightness(probes[i]), brightness(probes[i - 1])) << d.bpp;
    EXPECT_GT(brightness(probes.front()), brightness(picture[100 * 640 + 100]) * 9 / 10) << d.bpp;
    EXPECT_TRUE(frameIsAll(0xFF000000u) || frameIsAll(0u)) << d.bpp;
    TearDown();
  }
}

// Every frame of a fade at 32 bits is the picture under black at some strength, and the
// strengths only grow.
TEST_F(Fade, EachFrameIsThePictureUnderTheColourAtAGrowingStrength) {
  start({32, 32, false});
  drawPicture();
  dxfadeout(0, 400);
  int last = -1;
  for (size_t i = 0; i + 1 < probes.size(); ++i) {  // the last frame is the cleared screen
    int strength = -1;
    for (int p = 0; p <= 100 && strength < 0; ++p) {
      const int a = p * 256 / 100;
      const uint32_t expected = ((255u * (256 - a) / 256) << 16) | ((128u * (256 - a) / 256) << 8) |
                                (64u * (256 - a) / 256);
      if ((probes[i] & 0xFFFFFF) == expected) strength = p;
    }
    ASSERT_GE(strength, 0) << "frame " << i;
    EXPECT_GE(strength, last) << "frame " << i;
    last = strength;
  }
  EXPECT_GT(last, 80);
}

TEST_F(Fade, InEndsOnThePictureInTheBackBuffer) {
  start({32, 32, false});
  drawPicture();
  dxfadein(dxrgb(255, 255, 255), 400);
  EXPECT_EQ(dxlastframe(), picture);
  for (size_t i = 1; i < probes.size(); ++i)
    EXPECT_LE(probes[i] & 0xFF, probes[i - 1] & 0xFF);  // blue falls from white
  EXPECT_GE(presents, 18);
}

TEST_F(Fade, ToAColourOtherThanBlack) {
  start({32, 32, false});
  drawPicture();
  dxfadeout(dxrgb(255, 255, 255), 200);
  EXPECT_EQ(dxlastframe()[0] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(dxlastframe()[640 * 480 - 1] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Fade, OfZeroMillisecondsShowsTheEndAtOnce) {
  start({16, 16, false});
  drawPicture();
  dxfadein(0, 0);
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(dxlastframe(), picture);
  dxfadeout(0, 0);
  EXPECT_EQ(presents, 2);
  EXPECT_EQ(dxlastframe()[100 * 640 + 100] & 0xFFFFFF, 0u);
  EXPECT_EQ(dxreadpixel(*dxbackbuffer, 100, 210), 0u);
}

TEST_F(Fade, PaletteFadeAt8BitsFullScreenPutsThePaletteBack) {
  start({8, 32, true});
  drawPicture();
  PaletteEntry before[256];
  std::memcpy(before, dxpalette, sizeof before);
  dxfadeout(0, 400);
  EXPECT_EQ(std::memcmp(before, dxpalette, sizeof before), 0);
  EXPECT_TRUE(dxpalettepristine);
  for (size_t i = 1; i < probes.size(); ++i)
    EXPECT_LE(brightness(probes[i]), brightness(probes[i - 1]));
  EXPECT_GE(presents, 18);
  EXPECT_EQ(dxreadpixel(*dxbackbuffer, 100, 100), 0u);  // the pixels were cleared, not faded

  // A changed palette comes back changed, not pristine.
  dxsetpalette(7, 10, 20, 30);
  std::memcpy(before, dxpalette, sizeof before);
  drawPicture();
  dxfadein(0, 400);
  EXPECT_EQ(std::memcmp(before, dxpalette, sizeof before), 0);
  EXPECT_FALSE(dxpalettepristine);
  EXPECT_EQ(dxlastframe(), picture);
  for (size_t i = 1; i < probes.size(); ++i)
    EXPECT_GE(brightness(probes[i]), brightness(probes[i - 1]));
}

// A window closed during a fade ends the program from inside dxpoll: the fade gives back its
// copy of the screen and puts the palette back on the way out.
TEST_F(Fade, LeftByExceptionItCleansUp) {
  for (Display d : {Display{8, 32, true}, Display{32, 32, false}}) {
    start(d);
    drawPicture();
    PaletteEntry before[256];
    std::memcpy(before, dxpalette, sizeof before);
    const size_t bitmaps = dxsurfaces.size();
    dxtestpush({dxtestnow() + 100, ScriptKind::close});
    EXPECT_THROW(dxfadeout(0, 400), dx_terminate_exception) << d.bpp;
    EXPECT_EQ(dxsurfaces.size(), bitmaps) << d.bpp;
    EXPECT_EQ(std::memcmp(before, dxpalette, sizeof before), 0) << d.bpp;
    EXPECT_TRUE(dxpalettepristine) << d.bpp;
    TearDown();
  }
}

// An 8-bit window on an 8-bit desktop leaves the palette alone: the picture is covered by a
// growing screen door instead.
TEST_F(Fade, At8BitsInAWindowOnAn8BitDesktopTheScreenDoorCloses) {
  start({8, 8, false});
  drawPicture();
  PaletteEntry before[256];
  std::memcpy(before, dxpalette, sizeof before);
  int darkFramesSeen = 0;
  dxtestonpresent([&](const uint32_t* xrgb, int width, int) {
    int black = 0;
    for (int x = 0; x < 16; ++x) black += (xrgb[100 * width + x] & 0xFFFFFF) == 0;
    if (black > 0 && black < 16) ++darkFramesSeen;  // part of the row covered
  });
  dxfadeout(0, 400);
  EXPECT_GT(darkFramesSeen, 5);
  EXPECT_EQ(std::memcmp(before, dxpalette, sizeof before), 0);
  EXPECT_TRUE(frameIsAll(0xFF000000u) || frameIsAll(0u));
}

}  // namespace
}  // namespace dx
