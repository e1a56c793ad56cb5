// The shell itself, headless on SDL's dummy video driver, on the virtual clock with scripted
// input: start-up and its refusals, the pacer's cases, present at every depth, keyboard,
// mouse and cursor rules, minimising, closing, errors and the screen-mode switch.
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "dx/dx.h"
#include "dx/gfx/rowmarks.h"
#include "dx/shell/pixels.h"
#include "dx/shell/platform.h"

// fontconfig keeps its default configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace dx {
namespace {

constexpr uint64_t ms = 1000000;  // nanoseconds
constexpr uint64_t us = 1000;

class Shell : public testing::Test {
 protected:
  void SetUp() override { dxtestmode(options()); }
  void TearDown() override {
    dxterm();
    dxtestmodeoff();
  }
  virtual TestModeOptions options() {
    TestModeOptions o;
    o.desktopbpp = 32;
    return o;
  }
  void start(int bpp = 32, bool fullscreen = false) {
    ASSERT_TRUE(dxinit("Vardelin", 640, 480, bpp, fullscreen));
  }
  VirtualClock& clock() { return dxvirtualclock(); }
};

// ---- start-up ----

TEST_F(Shell, StartsWithItsStateAndABlackBackBuffer) {
  start(16);
  EXPECT_STREQ(dxstate.dxcaption, "Vardelin");
  EXPECT_EQ(dxstate.dxwidth, 640);
  EXPECT_EQ(dxstate.dxheight, 480);
  EXPECT_EQ(dxstate.dxbpp, 16);
  EXPECT_EQ(dxstate.dxdesktopbpp, 32);
  EXPECT_FALSE(dxstate.dxquit);
  EXPECT_NE(dxstate.dxwindow, nullptr);
  EXPECT_EQ(dxstate.dxcliprect, (Rect{0, 0, 640, 480}));
  ASSERT_NE(dxbackbuffer, nullptr);
  EXPECT_EQ(dxbackbuffer->bytesperpixel, 2);
  EXPECT_EQ(dxformat.lowmask, 0x08210821u);
  EXPECT_TRUE(dxpalettepristine);
  EXPECT_EQ(dxcurrentcursor(), dxsystemcursor(DxSystemCursor::arrow));  // windowed
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640 * 2; ++x)
      ASSERT_EQ(dxbackbuffer->pixels[y * dxbackbuffer->pitch + x], 0);
}

TEST_F(Shell, NullCaptionFullScreenAndTearDownTwice) {
  ASSERT_TRUE(dxinit(nullptr, 640, 480, 8, true));
  EXPECT_STREQ(dxstate.dxcaption, "dx");
  EXPECT_TRUE(dxstate.dxfullscreen);
  EXPECT_EQ(dxcurrentcursor(), nullptr);  // full screen starts without a cursor
  EXPECT_EQ(dxstartpalette[255].flags, 0x41);
  dxterm();
  EXPECT_EQ(dxbackbuffer, nullptr);
  EXPECT_EQ(dxstate.dxwindow, nullptr);
  EXPECT_TRUE(dxstate.dxquit);
  dxterm();  // nothing left: nothing happens
  EXPECT_EQ(dxbackbuffer, nullptr);
}

TEST_F(Shell, ALongCaptionIsCutAtACharacter) {
  std::string caption;
  for (int i = 0; i < 100; ++i) caption += "塔";  // 300 bytes
  ASSERT_TRUE(dxinit(caption.c_str(), 640, 480, 32, false));
  EXPECT_EQ(std::strlen(dxstate.dxcaption), 255u);  // 85 whole characters
  EXPECT_EQ(std::string(dxstate.dxcaption), caption.substr(0, 255));
}

TEST_F(Shell, RefusedDepthsEndWithTheirMessages) {
  try {
    dxinit("Vardelin", 640, 480, 15, false);
    FAIL() << "a depth of 15 was accepted";
  } catch (const dx_runtime_error& e) {
    EXPECT_STREQ(e.what(), "色数の設定が正しくありません。");
    EXPECT_EQ(dxpendingmessage(), "色数の設定が正しくありません。");
  }
  dxterm();
  dxtestmode([] {
    TestModeOptions o;
    o.desktopbpp = 4;
    return o;
  }());
  try {
    dxinit("Vardelin", 640, 480, 0, false);
    FAIL() << "a 4-bit desktop was accepted";
  } catch (const dx_runtime_error& e) {
    EXPECT_STREQ(e.what(), "このカラーモードでは動作しません。");
  }
}

class OnDesktop : public Shell, public testing::WithParamInterface<int> {
  TestModeOptions options() override {
    TestModeOptions o;
    o.desktopbpp = GetParam();
    return o;
  }
};

TEST_P(OnDesktop, DepthZeroTakesTheDesktops) {
  start(0);
  const int desktop = GetParam();
  EXPECT_EQ(dxstate.dxbpp, desktop == 15 ? 16 : desktop);
  EXPECT_EQ(dxformat.bytesperpixel, dxstate.dxbpp / 8);
  if (desktop == 15) {
    EXPECT_EQ(dxformat.rmask, 0x7C007C00u);
  }
  if (desktop == 16) {
    EXPECT_EQ(dxformat.rmask, 0xF800F800u);
  }
}
INSTANTIATE_TEST_SUITE_P(Depths, OnDesktop, testing::Values(8, 15, 16, 24, 32));

// ---- the pacer on the virtual clock ----

// Runs a game loop for `steps` iterations: each drawn step takes frameUs to draw and present.
struct LoopRecord {
  std::vector<bool> results;
  std::vector<uint32_t> drawnAt;  // dxclock when a drawn step started
};
LoopRecord runLoop(int steps, uint64_t frameUs, int rate = 60) {
  LoopRecord r;
  for (int i = 0; i < steps; ++i) {
    const bool draw = dxtick(rate);
    r.results.push_back(draw);
    if (draw) {
      r.drawnAt.push_back(dxclock());
      dxvirtualclock().advanceus(frameUs);
      dxpoll();
    }
  }
  return r;
}

TEST_F(Shell, PacerFirstTickIsAtOnce) {
  start();
  const uint64_t before = clock().nanoseconds();
  EXPECT_TRUE(dxtick(60));
  EXPECT_EQ(clock().nanoseconds(), before);
}

TEST_F(Shell, PacerFastFramesDrawOncePerBudgetAndNeverSkip) {
  start();
  const LoopRecord r = runLoop(120, 5000);
  for (bool b : r.results) ASSERT_TRUE(b);
  // Every step starts on its due time, the pump's 0.1 ms being the only slack.
  for (size_t i = 1; i < r.drawnAt.size(); ++i) {
    const int64_t late = static_cast<int32_t>(r.drawnAt[i] - (r.drawnAt[0] + i * 16666));
    EXPECT_GE(late, 0) << i;
    EXPECT_LE(late, 100) << i;
  }
}

TEST_F(Shell, PacerAcrossTheWrapOfTheMicrosecondClock) {
  start();
  // Bring the 32-bit microsecond count to 30 ms before it wraps.
  const uint32_t now = dxclock();
  clock().advanceus(uint64_t{0xFFFFFFFFu - now} - 30000);
  dxclock();
  dxpacerdropschedule();
  const uint64_t before = clock().nanoseconds();
  const LoopRecord r = runLoop(12, 5000);
  for (bool b : r.results) ASSERT_TRUE(b);
  // Twelve steps take eleven budgets: the wrap neither stalls nor hurries the loop.
  const uint64_t took = (clock().nanoseconds() - before) / 1000;
  EXPECT_GE(took, 11u * 16666u);
  EXPECT_LE(took, 11u * 16666u + 5000u + 2000u);
}

TEST_F(Shell, PacerARepaintWhileWaitingEndsTheWaitAtAnyClockValue) {
  start();
  // One scheduled step, then a wait for the next in which the window is exposed: the repaint
  // drops the schedule, and the wait must end at once whatever the microsecond count reads.
  uint32_t repaintedAt = 0;
  bool watching = false;
  dxtestonpresent([&](const uint32_t*, int, int) {
    if (watching) repaintedAt = dxclock();
  });
  auto waitWithRepaint = [&](uint32_t startTotal) {
    dxpacerdropschedule();
    clock().advanceus(static_cast<uint32_t>(startTotal - dxclock()));
    EXPECT_TRUE(dxtick(60));
    dxpoll();
    dxtestscript({{dxtestnow() + 5, ScriptKind::expose}});
    watching = true;
    const uint64_t before = clock().nanoseconds();
    EXPECT_TRUE(dxtick(60));
    watching = false;
    return (clock().nanoseconds() - before) / us;
  };
  // Where the repaint comes, counted from the start of a step.
  const uint32_t base = 1000000;
  waitWithRepaint(base);
  ASSERT_NE(repaintedAt, 0u) << "the expose repainted the window";
  const uint32_t offset = repaintedAt - base;
  for (uint32_t total : {0u, 0x7FFFFFFFu, 0x80000000u, 0x801EC0A8u, 0xFFFFFFFFu}) {
    const uint64_t waited = waitWithRepaint(total - offset);
    EXPECT_EQ(repaintedAt, total) << "the repaint came at the count under test";
    EXPECT_LE(waited, 16666u) << std::hex << total;
    EXPECT_EQ(dxpacer.nextdue, 0u);
  }
}

TEST_F(Shell, PacerSlowFramesSkipTwoOfThreeAndKeepSixtyStepsASecond) {
  start();
  const uint64_t begin = clock().nanoseconds();
  int steps = 0, drawn = 0;
  while (clock().nanoseconds() - begin < 3000 * ms) {
    if (dxtick(60)) {
      ++drawn;
      clock().advanceus(40000);
      dxpoll();
    }
    ++steps;
  }
  EXPECT_NEAR(steps, 180, 4);
  EXPECT_NEAR(drawn, 75, 4);  // one frame every 40 ms
}

TEST_F(Shell, PacerAfterALongWaitNoBurstOfSkips) {
  start();
  runLoop(10, 5000);
  dxwait(2000);
  EXPECT_EQ(dxpacer.nextdue, 0u);
  const uint64_t before = clock().nanoseconds();
  EXPECT_TRUE(dxtick(60));
  EXPECT_EQ(clock().nanoseconds(), before);  // true at once
  const LoopRecord r = runLoop(30, 5000);
  for (bool b : r.results) EXPECT_TRUE(b);
}

TEST_F(Shell, PacerALoopThatPresentsTwiceRunsUnpaced) {
  start();
  for (int i = 0; i < 20; ++i) {
    const uint64_t before = clock().nanoseconds();
    EXPECT_TRUE(dxtick(60));
    EXPECT_EQ(clock().nanoseconds(), before) << i;  // restarted, never waited
    dxpoll();
    dxpoll();
  }
}

TEST_F(Shell, PacerRateZeroTouchesNothing) {
  start();
  dxtick(60);
  dxpoll();
  const PacerState before = dxpacer;
  const uint64_t t = clock().nanoseconds();
  EXPECT_TRUE(dxtick(0));
  EXPECT_EQ(dxpacer.nextdue, before.nextdue);
  EXPECT_EQ(dxpacer.tickmark, before.tickmark);
  EXPECT_EQ(clock().nanoseconds(), t);
}

TEST_F(Shell, WaitsOfZeroOrLessMakeOnePass) {
  start();
  for (int wait : {0, -5}) {
    dxtestscript({{dxtestnow(), ScriptKind::keydown, 0x1C}});
    const uint64_t t = clock().nanoseconds();
    dxwait(wait);
    EXPECT_EQ(clock().nanoseconds() - t, 100000u) << wait;  // exactly one pump pass
    EXPECT_TRUE(dxkey(0x1C)) << wait;                       // and one keyboard poll
    dxtestscript({{dxtestnow(), ScriptKind::keyup, 0x1C}});
    dxwait(0);
  }
}

TEST_F(Shell, APressDuringAWaitIsKeptUntilTaken) {
  start();
  const uint32_t t = dxtestnow();
  dxtestscript({{t + 10, ScriptKind::keydown, 0x42}, {t + 20, ScriptKind::keyup, 0x42}});
  dxwait(100);
  EXPECT_FALSE(dxkey(0x42));  // the wait's later passes cleared the hit
  EXPECT_TRUE(dxkeytake(0x42));
  EXPECT_FALSE(dxkeytake(0x42));  // taken once
  EXPECT_FALSE(dxkeytake(0x3D));  // never pressed
  EXPECT_FALSE(dxkeytake(300));
  // Pressed, then another window comes to the front before the press is taken: dropped.
  dxtestscript({{dxtestnow(), ScriptKind::keydown, 0x3C}, {dxtestnow(), ScriptKind::keyup, 0x3C}});
  dxpoll();
  dxtestscript({{dxtestnow(), ScriptKind::focuslost}});
  dxpoll();
  dxtestscript({{dxtestnow(), ScriptKind::focusgained}});
  dxpoll();
  EXPECT_FALSE(dxkeytake(0x3C));
  // A press seen by a plain poll is kept the same way, beside dxkey.
  dxtestscript({{dxtestnow(), ScriptKind::keydown, 0x3E}});
  dxpoll();
  EXPECT_TRUE(dxkey(0x3E));
  EXPECT_TRUE(dxkeytake(0x3E));
  dxpoll();
  EXPECT_TRUE(dxkey(0x3E));  // still held
  EXPECT_FALSE(dxkeytake(0x3E));
}

TEST_F(Shell, WaitsEndWhenTheMillisecondClockReachesTheDeadline) {
  start();
  // From a whole millisecond and from inside one: the deadline is counted on the millisecond
  // clock, so the wait ends as it reaches start + 250, never before and at most a pump later.
  for (uint64_t into : {uint64_t{0}, 700 * us}) {
    clock().advance(ms - clock().nanoseconds() % ms + into);
    const uint64_t t = clock().nanoseconds();
    const uint32_t startms = dxtimems();
    dxwait(250);
    EXPECT_EQ(dxtimems() - startms, 250u) << into;
    const uint64_t took = clock().nanoseconds() - t;
    EXPECT_GE(took, 250 * ms - into) << into;
    EXPECT_LE(took, 250 * ms - into + 100 * us) << into;
  }
}

// The test clock, counting the pump passes (each yields once) and the sleeps.
class CountingClock final : public ClockSource {
 public:
  explicit CountingClock(VirtualClock& inner) : inner_(inner) {}
  uint64_t nanoseconds() override { return inner_.nanoseconds(); }
  void sleepfor(uint32_t ms) override {
    ++sleeps;
    inner_.sleepfor(ms);
  }
  void sleepformicroseconds(uint32_t us) override {
    ++sleeps;
    inner_.sleepformicroseconds(us);
  }
  void yield() override {
    ++pumps;
    inner_.yield();
  }
  void presented() override { inner_.presented(); }
  int pumps = 0, sleeps = 0;

 private:
  VirtualClock& inner_;
};

TEST_F(Shell, AnIdlePacedLoopPumpsAFewTimesAStepAndStaysOnTime) {
  start();
  CountingClock counting(clock());
  dxsetclocksource(&counting);
  dxtick(60);
  dxpoll();
  const uint64_t begin = clock().nanoseconds();
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(dxtick(60));
    dxpoll();
  }
  const uint64_t took = clock().nanoseconds() - begin;
  dxsetclocksource(&clock());
  // Every step drawn on its due time (a pump's 0.1 ms of slack each)...
  EXPECT_GE(took, 60u * 16666u * us);
  EXPECT_LE(took, 60u * 16666u * us + 300 * us);
  // ...with one wait for events, one last short sleep and the pumps after them and in the
  // poll: not one wake-up per millisecond.
  EXPECT_LE(counting.pumps, 60 * 4);  // a pump every millisecond would be over 900
  EXPECT_LE(counting.sleeps, 60 * 2);
}

TEST(ShellWaits, AWindowSystemEventEndsTheWaitEarly) {
  dxtestmodeoff();  // the real clock and SDL's own queue
  ASSERT_TRUE(dxinit("Vardelin", 640, 480, 32, false));
  dxwait(0);
  std::thread poke([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
  });
  const auto begin = std::chrono::steady_clock::now();
  dxwaitforevents(5000);
  const auto took = std::chrono::steady_clock::now() - begin;
  poke.join();
  EXPECT_LT(took, std::chrono::milliseconds(2500));  // woken by the event, not the timeout
  dxterm();
}

// ---- present ----

// Fills the back buffer through a lock of the whole picture, which marks every row written.
void fillBackBuffer(uint32_t value) {
  dxlock(dxbackbuffer);
  for (int y = 0; y < dxbackbuffer->height; ++y)
    for (int x = 0; x < dxbackbuffer->width; ++x)
      std::memcpy(dxbackbuffer->pixels + y * dxbackbuffer->pitch + x * dxbackbuffer->bytesperpixel,
                  &value, dxbackbuffer->bytesperpixel);
}

class PresentAt : public Shell, public testing::WithParamInterface<int> {
  TestModeOptions options() override {
    TestModeOptions o;
    o.desktopbpp = GetParam();
    return o;
  }
};

TEST_P(PresentAt, TheFrameShowsTheBackBuffersColours) {
  start(0);
  // Pure red and a mid grey in each layout.
  struct Colour {
    uint32_t red, grey, greyShown;
  };
  const Colour colours = [] {
    switch (GetParam()) {
      case 8:
        return Colour{0xE0, 0x92, 0x9191AA};  // levels 4, 4, 2: 145, 145, 170
      case 15:
        return Colour{0x7C00, 0x4210, 0x848484};
      case 16:
        return Colour{0xF800, 0x8410, 0x848284};
      default:
        return Colour{0xFF0000, 0x808080, 0x808080};
    }
  }();
  fillBackBuffer(colours.red);
  std::memcpy(dxbackbuffer->pixels + 5 * dxbackbuffer->pitch + 7 * dxbackbuffer->bytesperpixel,
              &colours.grey, dxbackbuffer->bytesperpixel);
  const int frames = dxpacer.framecounter;
  dxpresent();
  EXPECT_EQ(dxpacer.framecounter, frames + 1);
  EXPECT_EQ(dxpacer.lastpresent, dxtimems());
  const std::vector<uint32_t>& frame = dxlastframe();
  ASSERT_EQ(frame.size(), 640u * 480u);
  EXPECT_EQ(frame[0], 0xFF0000u);
  EXPECT_EQ(frame[639 + 479 * 640], 0xFF0000u);
  EXPECT_EQ(frame[7 + 5 * 640], colours.greyShown);
}
INSTANTIATE_TEST_SUITE_P(Depths, PresentAt, testing::Values(8, 15, 16, 24, 32));

TEST_F(Shell, At8BitsEveryPresentReadsThePalette) {
  start(8);
  fillBackBuffer(5);
  dxpresent();
  const uint32_t before = dxlastframe()[0];
  dxpalette[5] = {10, 20, 30, dxpalette[5].flags};
  dxpalettedirty = true;
  dxpresent();
  EXPECT_NE(dxlastframe()[0], before);
  EXPECT_EQ(dxlastframe()[0], 0x0A141Eu);
  EXPECT_FALSE(dxpalettedirty);
}

// Random rows of the back buffer change between presents (a few, many, none, and the palette
// alone at 8 bits): after every present the frame is the whole back buffer converted, and the
// window's own pixels hold that frame.
TEST_P(PresentAt, OnlyChangedRowsAreSentAndTheScreenAlwaysHoldsTheWholePicture) {
  start(GetParam() == 15 ? 16 : GetParam());
  ASSERT_NE(dxplatform.windowsurface, nullptr);  // a window at scale 1 shows its own pixels
  const Picture& b = *dxbackbuffer;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  std::vector<uint32_t> expected(static_cast<size_t>(b.width) * static_cast<size_t>(b.height));
  uint32_t xrgb[256];
  for (int round = 0; round < 24; ++round) {
    const int rows = round % 4 == 0 ? 0 : round % 4 == 1 ? 1 : round % 4 == 2 ? 7 : 200;
    for (int i = 0; i < rows; ++i) {
      const int y = static_cast<int>(next() % static_cast<uint32_t>(b.height));
      uint8_t* row = dxlock(dxbackbuffer, Rect{0, y, b.width, y + 1}).pixels;  // marks the row
      const int x = static_cast<int>(next() % static_cast<uint32_t>(b.width * b.bytesperpixel));
      row[x] = static_cast<uint8_t>(next());
    }
    if (b.bytesperpixel == 1 && round % 6 == 5) dxpalette[next() % 256].red ^= 0x5A;  // a fade step
    dxpoll();
    dxpalettetoxrgb(dxpalette, xrgb);
    for (int y = 0; y < b.height; ++y)
      dxconvertrow(b.pixels + static_cast<ptrdiff_t>(y) * b.pitch,
                   expected.data() + static_cast<size_t>(y) * static_cast<size_t>(b.width), b.width,
                   dxformat, xrgb);
    ASSERT_EQ(dxlastframe(), expected) << "round " << round;
    const SDL_Surface* surface = SDL_GetWindowSurface(dxplatform.window);
    for (int y = 0; y < b.height; ++y)
      ASSERT_EQ(std::memcmp(static_cast<const uint8_t*>(surface->pixels) +
                                static_cast<ptrdiff_t>(y) * surface->pitch,
                            expected.data() + static_cast<size_t>(y) * static_cast<size_t>(b.width),
                            static_cast<size_t>(b.width) * 4),
                0)
          << "round " << round << " row " << y;
  }
}

// The present compares only the rows written since the last one: through a lock, a put (clipped
// or not) or text. A row changed behind the marks' back is not sent, and in test mode the
// present says so and ends the program.
TEST_F(Shell, ThePresentComparesOnlyTheRowsMarkedWritten) {
  start(32);
  fillBackBuffer(0x102030);
  dxpresent();
  EXPECT_EQ(dxwrittenrows(dxbackbuffer)[0], 0);
  dxBitmap* tile = dxcreate(32, 32);
  dxput(tile, 64, 100);  // the unclipped put: rows 100..131
  dxstate.dxcliprect = {0, 0, 640, 120};
  dxput(tile, 600, 110);  // clipped: rows 110..119
  dxstate.dxcliprect = {0, 0, 640, 480};
  dxfill(0, 300, 10, 2, 0);  // rows 300, 301
  const uint8_t* written = dxwrittenrows(dxbackbuffer);
  ASSERT_NE(written, nullptr);
  std::vector<int> rows;
  for (int y = 0; y < 480; ++y)
    if (written[y]) rows.push_back(y);
  std::vector<int> expected;
  for (int y = 100; y < 132; ++y) expected.push_back(y);
  expected.push_back(300);
  expected.push_back(301);
  EXPECT_EQ(rows, expected);
  dxpresent();
  EXPECT_EQ(dxlastframe()[5 + 300 * 640], 0u);
  EXPECT_EQ(dxlastframe()[5 + 299 * 640], 0x102030u);
  dxfree(tile);

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        dxbackbuffer->pixels[200 * dxbackbuffer->pitch] ^= 0xFF;  // behind the marks' back
        dxpresent();
      },
      "row 200 of the back buffer changed without being marked written");
}

TEST_F(Shell, FrameHookAndChecksumFollowThePresents) {
  start(32);
  int seen = 0;
  dxtestonpresent([&](const uint32_t* xrgb, int w, int h) {
    ++seen;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(xrgb[0], 0x0000FFu);
  });
  fillBackBuffer(0xFF);
  dxpresent();
  const uint32_t blue = dxframechecksum();
  dxpresent();
  EXPECT_EQ(dxframechecksum(), blue);
  EXPECT_EQ(seen, 2);
  dxtestonpresent(nullptr);
  fillBackBuffer(0xFF00);
  dxpresent();
  EXPECT_NE(dxframechecksum(), blue);
}

// ---- keyboard ----

TEST_F(Shell, APressSeenOnlyByAPollAfterAFrame) {
  start();
  const uint32_t t = dxtestnow();
  dxtestscript({{t + 2, ScriptKind::keydown, 0x39}, {t + 3, ScriptKind::keyup, 0x39}});
  clock().advance(5 * ms);
  EXPECT_FALSE(dxkey(0x39));  // not polled yet
  dxpoll();
  EXPECT_TRUE(dxkey(0x39));
  EXPECT_EQ(dxkeyhit[0x39], 0x80);
  EXPECT_EQ(dxkeystate[0x39], 0);
  dxpoll();
  EXPECT_FALSE(dxkey(0x39));
}

TEST_F(Shell, SixteenEventsBetweenPollsTakeTheHeldKeysFromTheState) {
  start();
  const uint32_t t = dxtestnow() + 1;
  std::vector<ScriptEvent> script = {{t, ScriptKind::keydown, 0xC8}};
  for (int i = 0; i < 7; ++i) {
    script.push_back({t, ScriptKind::keydown, 0x10 + i});
    script.push_back({t, ScriptKind::keyup, 0x10 + i});
  }
  script.push_back({t, ScriptKind::keydown, 0x1C});
  dxtestscript(script);
  clock().advance(2 * ms);
  dxpoll();
  EXPECT_EQ(dxkeyhit[0xC8], 0);
  EXPECT_EQ(dxkeyhit[0x10], 0);
  EXPECT_TRUE(dxkey(0xC8));  // held, from the whole state
  EXPECT_TRUE(dxkey(0x1C));
  EXPECT_FALSE(dxkey(0x10));
}

TEST_F(Shell, WithoutFocusNoKeyButtonOrWheel) {
  start();
  const uint32_t t = dxtestnow() + 1;
  dxtestscript({{t, ScriptKind::mousemove, 0, 200, 150},
                {t, ScriptKind::keydown, 0x2C},
                {t, ScriptKind::buttondown, 1},
                {t + 5, ScriptKind::focuslost},
                {t + 5, ScriptKind::wheel, 120},
                {t + 10, ScriptKind::focusgained}});
  clock().advance(2 * ms);
  dxpoll();
  EXPECT_TRUE(dxkey(0x2C));
  EXPECT_TRUE(dxmouse.left);
  clock().advance(4 * ms);
  dxpoll();
  EXPECT_FALSE(dxkey(0x2C));
  EXPECT_FALSE(dxmouse.left);
  EXPECT_EQ(dxmouse.wheel, 0);
  EXPECT_EQ(dxmouse.x, 200);
  EXPECT_EQ(dxmouse.y, 150);
  EXPECT_EQ(dxplatform.appliedcursor, dxsystemcursor(DxSystemCursor::arrow));
  clock().advance(5 * ms);
  dxpoll();
  EXPECT_FALSE(dxkey(0x2C));  // released while away: the device forgot it
}

// ---- mouse and cursor ----

TEST_F(Shell, PressOutsideIsNoClickAndADragOutEndsAtTheRelease) {
  start();
  const uint32_t t = dxtestnow() + 1;
  dxtestscript({{t, ScriptKind::mousemove, 0, 700, 100},  // over the bars
                {t, ScriptKind::buttondown, 1},
                {t + 10, ScriptKind::buttonup, 1},
                {t + 10, ScriptKind::mousemove, 0, 300, 200},
                {t + 20, ScriptKind::buttondown, 1},
                {t + 30, ScriptKind::mousemove, 0, -20, 200},
                {t + 40, ScriptKind::buttonup, 1}});
  clock().advance(2 * ms);
  dxpoll();
  EXPECT_FALSE(dxmouse.leftclick);
  EXPECT_FALSE(dxmouse.left);
  EXPECT_EQ(dxstate.dxhittest, 0);
  clock().advance(10 * ms);
  dxpoll();
  EXPECT_FALSE(dxmouse.left);  // a press that began outside never counts inside
  clock().advance(10 * ms);
  dxpoll();
  EXPECT_TRUE(dxmouse.leftclick);
  EXPECT_TRUE(dxmouse.left);
  EXPECT_EQ(dxstate.dxhittest, 1);
  clock().advance(10 * ms);
  dxpoll();
  EXPECT_TRUE(dxmouse.left);
  EXPECT_FALSE(dxmouse.leftclick);
  EXPECT_EQ(dxmouse.x, -20);
  clock().advance(10 * ms);
  dxpoll();
  EXPECT_FALSE(dxmouse.left);
}

TEST_F(Shell, ATapBetweenTwoPollsIsSeenByTheNextPollOnly) {
  start();
  const uint32_t t = dxtestnow() + 1;
  dxtestscript({{t, ScriptKind::mousemove, 0, 300, 200},
                {t + 5, ScriptKind::buttondown, 1},
                {t + 5, ScriptKind::buttonup, 1},  // a touchpad tap: down and up in one pass
                {t + 20, ScriptKind::mousemove, 0, 700, 100},
                {t + 25, ScriptKind::buttondown, 3},  // over the black bars: no click
                {t + 25, ScriptKind::buttonup, 3}});
  clock().advance(2 * ms);
  dxpoll();
  EXPECT_FALSE(dxmouse.left);
  clock().advance(10 * ms);
  dxpoll();
  EXPECT_TRUE(dxmouse.left);
  EXPECT_TRUE(dxmouse.leftclick);
  dxpoll();
  EXPECT_FALSE(dxmouse.left);
  EXPECT_FALSE(dxmouse.leftclick);
  clock().advance(20 * ms);
  dxpoll();
  EXPECT_FALSE(dxmouse.right);
  EXPECT_FALSE(dxmouse.rightclick);
}

TEST_F(Shell, WheelNotchesAddUpBetweenPolls) {
  start();
  const uint32_t t = dxtestnow() + 1;
  dxtestscript({{t, ScriptKind::mousemove, 0, 10, 10},
                {t, ScriptKind::wheel, 120},
                {t, ScriptKind::wheel, 120},
                {t, ScriptKind::wheel, -120}});
  clock().advance(2 * ms);
  dxpoll();
  EXPECT_EQ(dxmouse.wheel, 120);
  dxpoll();
  EXPECT_EQ(dxmouse.wheel, 0);
}

TEST_F(Shell, CursorShowsOnlyWhileTheMouseIsInUse) {
  start(32, false);
  DxCursor* wait = dxsystemcursor(DxSystemCursor::wait);
  dxcursor(wait);  // not in use yet: nothing visible changes
  EXPECT_NE(dxplatform.appliedcursor, wait);
  const uint32_t t = dxtestnow() + 1;
  dxtestscript({{t, ScriptKind::mousemove, 0, 100, 100},
                {t + 10, ScriptKind::keydown, 0x1C},
                {t + 10, ScriptKind::keyup, 0x1C},
                {t + 20, ScriptKind::mousemove, 0, 101, 100}});
  clock().advance(2 * ms);
  dxpoll();
  EXPECT_TRUE(dxmouse.shown);
  EXPECT_EQ(dxplatform.appliedcursor, wait);
  EXPECT_TRUE(dxplatform.cursorvisible);

  clock().advance(10 * ms);
  dxpoll();
  EXPECT_TRUE(dxkey(0x1C));  // the key hides the mouse
  EXPECT_FALSE(dxmouse.shown);
  dxpoll();
  EXPECT_FALSE(dxplatform.cursorvisible);  // the next poll takes the arrow away too

  clock().advance(10 * ms);
  dxpoll();  // one pixel of movement brings back the selected cursor, not the arrow
  EXPECT_TRUE(dxmouse.shown);
  EXPECT_EQ(dxplatform.appliedcursor, wait);

  dxcursor(nullptr);  // no cursor hides it even while the mouse is in use
  EXPECT_FALSE(dxplatform.cursorvisible);
}

TEST_F(Shell, AClickPutsTheMouseInUse) {
  start();
  const uint32_t t = dxtestnow() + 1;
  dxtestscript({{t, ScriptKind::mousemove, 0, 0, 0}, {t + 1, ScriptKind::buttondown, 3}});
  clock().advance(2 * ms);
  dxpoll();
  EXPECT_TRUE(dxmouse.shown);
  EXPECT_TRUE(dxmouse.rightclick);
}

TEST_F(Shell, CursorResources) {
  start();
  EXPECT_EQ(dxloadcursor("CUR_NOSUCH"), nullptr);
  const unsigned char junk[] = {0, 0, 1, 0, 1, 0};
  EXPECT_EQ(dxloadcursorbytes(junk, sizeof junk), nullptr);
}

// ---- joysticks: SDL's virtual devices ----

// The library started with one of SDL's virtual devices attached: one with every button and
// axis of a game controller (SDL maps it as one, its buttons numbered as SDL's), or a plain
// joystick with twelve buttons and no mapping.
class VirtualJoystick : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    // SDL drops joystick input while none of its windows has the keyboard focus, which a
    // window of the dummy video driver never gets.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  }
  void TearDown() override {
    if (device_ >= 0) {
      SDL_JoystickClose(joystick_);
      SDL_JoystickDetachVirtual(device_);
      SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    Shell::TearDown();
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
  }
  // Starts the library and attaches the device; null (with a failed check) if SDL refuses.
  SDL_Joystick* attach(bool controller) {
    start();
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = controller ? SDL_CONTROLLER_AXIS_MAX : 2;
    desc.nbuttons = controller ? SDL_CONTROLLER_BUTTON_MAX : 12;
    if (controller) {
      desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
      desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    }
    desc.name = controller ? "test pad" : "test stick";
    device_ = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(device_, 0) << SDL_GetError();
    if (device_ < 0) return nullptr;
    EXPECT_EQ(SDL_IsGameController(device_), controller ? SDL_TRUE : SDL_FALSE);
    joystick_ = SDL_JoystickOpen(device_);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    return joystick_;
  }

 private:
  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(Shell, JoysticksOutOfRangeReadAsNone) {
  start();
  for (int index : {-1, 16, 0}) {
    JoyState s;
    s.x = 5;
    s.buttons[3] = 0x80;
    s.pov[2] = 0;
    EXPECT_FALSE(dxjoystick(index, &s)) << index;  // no device attached
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.buttons[3], 0);
    for (uint32_t hat : s.pov) EXPECT_EQ(hat, 0xFFFFFFFFu);
  }
}

TEST_F(VirtualJoystick, ControllerShouldersAndFaceButtonsLandOnTheConfirmButtons) {
  SDL_Joystick* pad = attach(true);
  ASSERT_NE(pad, nullptr);
  struct Press {
    SDL_GameControllerButton button;
    int slot;
  };
  const Press presses[] = {
      {SDL_CONTROLLER_BUTTON_A, 0},
      {SDL_CONTROLLER_BUTTON_Y, 3},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
      {SDL_CONTROLLER_BUTTON_START, 7},
      {SDL_CONTROLLER_BUTTON_GUIDE, 10},
  };
  for (const Press& p : presses) {
    SDL_JoystickSetVirtualButton(pad, p.button, 1);
    JoyState s;
    ASSERT_TRUE(dxjoystick(0, &s));
    for (int b = 0; b < 32; ++b)
      EXPECT_EQ(s.buttons[b], b == p.slot ? 0x80 : 0) << p.slot << " " << b;
    SDL_JoystickSetVirtualButton(pad, p.button, 0);
  }
  // The D-pad steers; the triggers count past half way (the device's axis runs -32768..32767).
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 10000);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -10000);
  JoyState s;
  ASSERT_TRUE(dxjoystick(0, &s));
  EXPECT_EQ(s.x, -10000);
  EXPECT_EQ(s.pov[0], 27000u);
  EXPECT_EQ(s.buttons[dxrighttriggerslot], 0x80);
  EXPECT_EQ(s.buttons[dxlefttriggerslot], 0);
  for (int b = 0; b < 10; ++b) EXPECT_EQ(s.buttons[b], 0) << b;
}

TEST_F(VirtualJoystick, APlainJoystickKeepsItsOwnButtonNumbers) {
  SDL_Joystick* stick = attach(false);
  ASSERT_NE(stick, nullptr);
  SDL_JoystickSetVirtualButton(stick, 10, 1);
  JoyState s;
  ASSERT_TRUE(dxjoystick(0, &s));
  EXPECT_EQ(s.buttons[10], 0x80);
  EXPECT_EQ(s.buttons[5], 0);
}

// ---- the real event path: SDL events at a window scale of 2 ----

TEST(ShellEvents, PointerInWindowPixelsMapsToBackBufferPixels) {
  dxtestmodeoff();
  ASSERT_TRUE(dxinit("Vardelin", 640, 480, 32, false));
  SDL_SetWindowSize(dxplatform.window, 1280, 960);
  auto motion = [](int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(dxplatform.window);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    dxpoll();
  };
  motion(641, 481);
  EXPECT_EQ(dxmouse.x, 320);
  EXPECT_EQ(dxmouse.y, 240);
  EXPECT_EQ(dxstate.dxhittest, 1);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_LEFT;
  SDL_PushEvent(&key);
  dxpoll();
  EXPECT_TRUE(dxkey(0xCB));
  dxterm();
}

// ---- minimising, closing, errors ----

TEST_F(Shell, MinimisedThePumpWaitsUntilRestored) {
  start();
  const uint32_t t = dxtestnow();
  dxtestscript({{t + 10, ScriptKind::minimise}, {t + 3000, ScriptKind::restore}});
  clock().advance(10 * ms);
  dxpoll();
  EXPECT_GE(dxtestnow(), t + 3000);  // no frames while minimised
  EXPECT_FALSE(dxplatform.minimised);
}

TEST_F(Shell, ACloseRequestEndsAtTheNextPumpWithStatusZero) {
  start();
  dxtestscript({{dxtestnow() + 5, ScriptKind::close}});
  dxpoll();  // not yet
  clock().advance(5 * ms);
  EXPECT_THROW(dxpoll(), dx_terminate_exception);
  EXPECT_TRUE(dxexitrequested());
  EXPECT_EQ(dxexitcode(), 0);
  EXPECT_EQ(dxstate.dxwindow, nullptr);  // torn down before the stack unwinds
  EXPECT_EQ(dxbackbuffer, nullptr);
}

TEST_F(Shell, AltF4ClosesLikeTheCloseButton) {
  start();
  const uint32_t t = dxtestnow() + 1;
  dxtestscript({{t, ScriptKind::keydown, 0xB8}, {t, ScriptKind::keydown, 0x3E}});
  clock().advance(2 * ms);
  EXPECT_THROW(dxpoll(), dx_terminate_exception);
  EXPECT_EQ(dxexitcode(), 0);
}

TEST(ShellScriptFile, TheEnvironmentTurnsTestModeOnAtStart) {
  dxtestmodeoff();
  const std::string path = testing::TempDir() + "shell_script.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("# Return pressed at 200 ms\n200 keydown 0x1C\n", f);
  std::fclose(f);
  setenv("DX_TESTSCRIPT", path.c_str(), 1);
  const bool started = dxinit("Vardelin", 640, 480, 32, false);
  unsetenv("DX_TESTSCRIPT");
  ASSERT_TRUE(started);
  EXPECT_TRUE(dxintestmode());
  EXPECT_FALSE(dxkey(0x1C));
  dxwait(250);  // virtual time: at once
  EXPECT_TRUE(dxkey(0x1C));
  EXPECT_TRUE(dxtestscriptdone());
  dxterm();
  dxtestmodeoff();
  std::remove(path.c_str());
}

TEST_F(Shell, ErrorWithoutFormatIsApplicationError) {
  start();
  try {
    dxerror(nullptr);
  } catch (const dx_runtime_error& e) {
    EXPECT_STREQ(e.what(), "Application Error.");
  }
  EXPECT_EQ(dxpendingmessage(), "Application Error.");
}

void endThroughTerminate(void (*body)()) {
  // As in the game: nothing catches what the library throws.
  std::set_terminate(dxonterminate);
  [body]() noexcept { body(); }();
}

TEST(ShellEnding, AnErrorShowsItsMessageTitledWithTheCaptionAndExitsOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(endThroughTerminate([] {
                dxtestmode();
                dxinit("Vardelin", 640, 480, 32, false);
                dxerror(nullptr);
              }),
              testing::ExitedWithCode(1), "Vardelin: Application Error\\.");
  EXPECT_EXIT(endThroughTerminate([] {
                dxtestmode();
                dxinit("Vardelin", 640, 480, 15, false);
              }),
              testing::ExitedWithCode(1), "色数の設定が正しくありません。");
}

TEST(ShellEnding, AClosedWindowEndsWithStatusZeroAndNoMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(endThroughTerminate([] {
                dxtestmode();
                dxinit("Vardelin", 640, 480, 32, false);
                dxtestscript({{dxtestnow(), ScriptKind::close}});
                for (;;) dxpoll();
              }),
              testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("Vardelin")));
}

TEST(ShellEnding, FatalWithoutFormatEndsSilently) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dxfatal(nullptr), testing::ExitedWithCode(1), testing::Not(testing::HasSubstr(":")));
  EXPECT_EXIT(dxfatal("%s の形式が正しくありません。", "a.flr"), testing::ExitedWithCode(1),
              "a\\.flr の形式");
}

// The library started headless, as the death tests' children start it.
void startHeadless() {
  dxtestmode();
  dxinit("Vardelin", 640, 480, 32, false);
}

int caseNumber = 0;  // set before each death test: its child runs the test again up to there

TEST(ShellEnding, RunningOutOfMemoryShowsApplicationErrorAndExitsOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No room for an object or for a thread's stack: the box's default text. Any other escaped
  // exception still ends silently, its text on standard error only.
  const std::function<void()> throwers[] = {
      [] { throw std::bad_alloc(); },
      [] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      },
      [] { throw std::system_error(std::make_error_code(std::errc::permission_denied)); },
  };
  static const std::function<void()>* thrower = nullptr;
  for (caseNumber = 0; caseNumber < 3; ++caseNumber) {
    thrower = &throwers[caseNumber];
    using Said = testing::Matcher<const std::string&>;
    const Said said = caseNumber < 2
                          ? Said(testing::ContainsRegex("Vardelin: Application Error\\."))
                          : Said(testing::Not(testing::HasSubstr("Application Error")));
    EXPECT_EXIT(endThroughTerminate([] {
                  startHeadless();
                  (*thrower)();
                }),
                testing::ExitedWithCode(1), said)
        << caseNumber;
  }
}

// SIGINT and SIGTERM: the next pump ends the program as a close request does; when nothing can
// react (video down, a second signal, a loop that does not pump), the process ends by the signal.
TEST(ShellEnding, AQuitSignalEndsAtTheNextPumpAsACloseDoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal : {SIGINT, SIGTERM}) {
    caseNumber = signal;
    EXPECT_EXIT(endThroughTerminate([] {
                  startHeadless();
                  std::raise(caseNumber);
                  for (;;) dxpoll();
                }),
                testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("Vardelin")))
        << signal;
  }
}

TEST(ShellEnding, AQuitSignalNobodyCanAnswerEndsTheProcessByTheSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool tornDown;
    int signals;
  };
  const Case cases[] = {
      {"after the tear-down: at once", true, 1},
      {"a second signal: at once", false, 2},
      {"a loop that never pumps: two seconds later", false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          startHeadless();
          if (c.tornDown) dxterm();
          for (int i = 0; i < c.signals; ++i) std::raise(SIGTERM);
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // no pump
        },
        testing::KilledBySignal(SIGTERM), "")
        << c.name;
  }
}

// ---- environment settings ----

TEST(ShellKnobs, OnlyTheListedValuesCountAndAnyOtherIsSaidOnce) {
  dxtestmode();  // the desktop depth is the knob's, else the dummy driver's (32)
  struct Case {
    const char* windowed;
    const char* depth;
    bool fullscreen;
    int desktop;
  };
  const Case cases[] = {
      {"1", "16", false, 16}, {"yes", "8", false, 8},    {"no", "24", true, 24},
      {"0", "32", true, 32},  {"false", "15", true, 15}, {"maybe", "16abc", true, 32},
      {"", "", true, 32},     {"nope", "x", true, 32},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    setenv("DX_WINDOWED", c.windowed, 1);
    setenv("DX_DESKTOP_BPP", c.depth, 1);
    ASSERT_TRUE(dxinit("Vardelin", 640, 480, 16, true));
    EXPECT_EQ(dxstate.dxfullscreen, c.fullscreen) << "DX_WINDOWED=" << c.windowed;
    EXPECT_EQ(dxstate.dxdesktopbpp, c.desktop) << "DX_DESKTOP_BPP=" << c.depth;
    dxterm();
  }
  // The library's own lines (a display library may add its own).
  std::string said;
  std::istringstream lines(testing::internal::GetCapturedStderr());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("dx: ", 0) == 0) said += line + "\n";
  unsetenv("DX_WINDOWED");
  unsetenv("DX_DESKTOP_BPP");
  dxtestmodeoff();
  // Values nobody understands: one line each, once a run.
  EXPECT_EQ(said,
            "dx: DX_DESKTOP_BPP=\"16abc\" is ignored (use 8, 15, 16, 24 or 32)\n"
            "dx: DX_WINDOWED=\"maybe\" is ignored (use 1 or 0, yes or no, true or false)\n");
}

// ---- screen mode ----

TEST_F(Shell, ScreenModeKeepsThePictureAndSetsTheCursor) {
  start(16, false);
  fillBackBuffer(0xF800);
  dxcursor(dxsystemcursor(DxSystemCursor::wait));
  const int frames = dxpacer.framecounter;
  EXPECT_TRUE(dxscreenmode(false));  // already windowed: nothing at all
  EXPECT_EQ(dxpacer.framecounter, frames);

  EXPECT_TRUE(dxscreenmode(true));
  EXPECT_TRUE(dxstate.dxfullscreen);
  EXPECT_EQ(dxcurrentcursor(), nullptr);
  EXPECT_EQ(dxpacer.framecounter, frames + 1);
  EXPECT_EQ(dxlastframe()[0], 0xFF0000u);  // the back buffer kept its pixels

  EXPECT_TRUE(dxscreenmode(false));
  EXPECT_FALSE(dxstate.dxfullscreen);
  EXPECT_EQ(dxcurrentcursor(), dxsystemcursor(DxSystemCursor::arrow));
  EXPECT_EQ(dxlastframe()[640 * 480 - 1], 0xFF0000u);
}

TEST_F(Shell, RendererResetIsRepairedAtThePumpAndThePictureStays) {
  for (bool fullscreen : {false, true}) {
    start(24, fullscreen);
    fillBackBuffer(0x00FF00);
    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&reset);
    dxpoll();
    if (fullscreen) {
      EXPECT_NE(dxplatform.renderer, nullptr);
      EXPECT_NE(dxplatform.texture, nullptr);
    } else {  // a window at scale 1 takes its own pixels again
      EXPECT_NE(dxplatform.windowsurface, nullptr);
      EXPECT_EQ(dxplatform.renderer, nullptr);
    }
    dxpoll();
    EXPECT_EQ(dxlastframe()[12345], 0x00FF00u) << fullscreen;
    dxterm();
  }
}

// The message a failed call ended with (the error is thrown, and the program ends through the
// terminate handler when nothing catches it).
template <typename Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const dx_runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(Shell, AModeSwitchWhoseDisplayIsRefusedEndsWithTheReinitialisationMessage) {
  for (bool fullscreen : {false, true}) {
    start(32, fullscreen);
    dxtestrefusedisplay(-1);
    EXPECT_EQ(errorOf([&] { dxscreenmode(!fullscreen); }), "DirectDraw の再初期化に失敗しました。")
        << fullscreen;
    dxtestrefusedisplay(0);
    dxterm();
  }
}

// A lost display is made again every 100 ms until it works; 5 s after the first refusal the
// program ends with the restore message.
TEST_F(Shell, ALostDisplayIsTriedAgainEvery100MillisecondsForFiveSeconds) {
  struct Case {
    const char* what;
    bool fullscreen;
    Uint32 event;
    int refusals;  // -1: every try
  };
  const Case cases[] = {
      {"renderer, one refusal", true, SDL_RENDER_DEVICE_RESET, 1},
      {"renderer, 30 refusals", true, SDL_RENDER_DEVICE_RESET, 30},
      {"texture, 3 refusals", true, SDL_RENDER_TARGETS_RESET, 3},
      {"window pixels, 10 refusals", false, SDL_RENDER_DEVICE_RESET, 10},
      {"renderer, never again", true, SDL_RENDER_DEVICE_RESET, -1},
      {"window pixels, never again", false, SDL_RENDER_DEVICE_RESET, -1},
  };
  for (const Case& c : cases) {
    start(24, c.fullscreen);
    fillBackBuffer(0x00FF00);
    SDL_Event reset{};
    reset.type = c.event;
    SDL_PushEvent(&reset);
    dxtestrefusedisplay(c.refusals);
    const uint32_t before = dxtimems();  // the clock the waits and the 5 s are counted on
    const std::string error = errorOf([] { dxpoll(); });
    const uint32_t waited = dxtimems() - before;
    if (c.refusals < 0) {
      EXPECT_EQ(error, "DirectDraw の復帰に失敗しました。") << c.what;
      EXPECT_GE(waited, 5000u) << c.what;
      EXPECT_LT(waited, 5200u) << c.what;
    } else {
      EXPECT_EQ(error, "(no error)") << c.what;
      EXPECT_GE(waited, 100u * c.refusals) << c.what;
      EXPECT_LT(waited, 100u * c.refusals + 100) << c.what;
      dxpoll();
      EXPECT_EQ(dxlastframe()[12345], 0x00FF00u) << c.what;
    }
    dxtestrefusedisplay(0);
    dxterm();
  }
}

}  // namespace
}  // namespace dx
