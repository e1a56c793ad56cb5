// The frame pacer's decisions: fresh schedules, due steps, the clock's wrap, the waits' slices.
#include "dx/shell/pacing.h"

#include <gtest/gtest.h>

namespace dx {
namespace {

PacerState scheduled(uint32_t nextdue, int frames, uint32_t lastpresent = 0) {
  PacerState p;
  p.nextdue = nextdue;
  p.framecounter = frames;
  p.tickmark = frames;
  p.lastpresent = lastpresent;
  return p;
}

TEST(Pacing, FreshScheduleWhenNoneOrWhenPresentsDoNotMatch) {
  PacerState none;
  EXPECT_EQ(dxtickdecide(none, 60, 5000, 5), TickAction::draw);
  EXPECT_EQ(none.nextdue, 5000u);
  EXPECT_EQ(none.tickmark, 1);

  PacerState twice = scheduled(10000, 7);
  twice.tickmark = 5;  // two presents since the last due step
  EXPECT_EQ(dxtickdecide(twice, 60, 12000, 12), TickAction::draw);
  EXPECT_EQ(twice.nextdue, 12000u);
  EXPECT_EQ(twice.tickmark, 8);
}

TEST(Pacing, EachCaseOfADueStep) {
  struct Case {
    const char* what;
    uint32_t now, nowms, lastpresent;
    TickAction action;
    uint32_t nextdue;
  };
  // Schedule: last due at 100000 us, budget 16666, so the next step is due at 116666.
  const Case cases[] = {
      {"early within a step: wait", 110000, 110, 100, TickAction::waitthendraw, 116666},
      {"more than a step early: restart", 99000, 99, 90, TickAction::draw, 99000},
      {"exactly due", 116666, 116, 100, TickAction::draw, 116666},
      {"late by one budget", 133332, 133, 110, TickAction::draw, 116666},
      {"later, recent present: skip", 133333, 133, 120, TickAction::skip, 116666},
      {"later, present 500 ms ago: skip", 133333, 600, 100, TickAction::skip, 116666},
      {"later, present 501 ms ago: restart", 133333, 601, 100, TickAction::draw, 133333},
  };
  for (const Case& c : cases) {
    PacerState p = scheduled(100000, 3, c.lastpresent);
    EXPECT_EQ(dxtickdecide(p, 60, c.now, c.nowms), c.action) << c.what;
    EXPECT_EQ(p.nextdue, c.nextdue) << c.what;
    EXPECT_EQ(p.tickmark, c.action == TickAction::skip ? 3 : 4) << c.what;
  }
}

TEST(Pacing, DueTimesAcrossTheClockWrap) {
  PacerState p = scheduled(0xFFFFF000u, 1, 0);
  // Due at 0xFFFFF000 + 16666, past the wrap; 1000 us before the wrap is early, not late.
  EXPECT_EQ(dxtickdecide(p, 60, 0xFFFFFC18u, 0), TickAction::waitthendraw);
  EXPECT_GT(dxuntil(p.nextdue, 0xFFFFFC18u), 0);
  EXPECT_LE(dxuntil(p.nextdue, p.nextdue + 1), 0);
}

TEST(Pacing, ADroppedScheduleEndsTheWaitAtAnyClockValue) {
  // A repaint sets the due time to 0 while dxtick waits; read as a signed distance, 0 lies in
  // the future for clock values past 2^31, which would hold the wait until the clock wraps.
  for (uint32_t now : {0u, 0x7FFFFFFFu, 0x80000000u, 0x801EC0A8u, 0xFFFFFFFFu})
    EXPECT_EQ(dxwaitleft(0, now), 0) << std::hex << now;
  // A real due time still waits its distance, across the wrap too.
  EXPECT_EQ(dxwaitleft(0x80000100u, 0x80000000u), 0x100);
  EXPECT_EQ(dxwaitleft(0x00000010u, 0xFFFFFFF0u), 0x20);
  EXPECT_EQ(dxwaitleft(0x80000000u, 0x80000100u), -0x100);
}

TEST(Pacing, SleepsOnlyWhileMoreThanTwoSlicesRemain) {
  EXPECT_EQ(dxsleepslices(5000, 1000), 1u);
  EXPECT_EQ(dxsleepslices(2001, 1000), 1u);
  EXPECT_EQ(dxsleepslices(2000, 1000), 0u);
  EXPECT_EQ(dxsleepslices(0, 1000), 0u);
  EXPECT_EQ(dxsleepslices(-40, 1000), 0u);
}

TEST(Pacing, WaitsForEventsUntilOneSliceBeforeTheDueTime) {
  // clang-format off
  const std::tuple<int64_t, int64_t, uint32_t> cases[] = {
      {16666, 1000, 15},  // a whole step: 15 ms of waiting, the last 1.7 ms slept exactly
      {3000, 1000, 2},    {2001, 1000, 1}, {2000, 1000, 0},
      {0, 1000, 0},       {-40, 1000, 0},  {250, 1, 249},  // dxwait counts whole milliseconds
  };
  // clang-format on
  for (const auto& [remaining, slice, slices] : cases) {
    EXPECT_EQ(dxwaitslices(remaining, slice), slices) << remaining;
    EXPECT_LT(static_cast<int64_t>(slices) * slice, remaining > 0 ? remaining : 1) << remaining;
  }
}

}  // namespace
}  // namespace dx
