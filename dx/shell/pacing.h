// The frame pacer's decisions, free of clocks and windows: what dxtick does with a given
// state at a given time, and how a wait is cut into sleeps.
#pragma once

#include <cstdint>

#include "dx/shell/shell.h"

namespace dx {

enum class TickAction {
  draw,          // draw this step now
  waitthendraw,  // wait (pumping) until pacer.nextdue, then draw
  skip,          // pump once and skip drawing this step
};

// One dxtick(rate) decision for rate > 0 at microsecond time nowus and millisecond time nowms;
// updates the schedule in pacer as dxtick does.
TickAction dxtickdecide(PacerState& pacer, int rate, uint32_t nowus, uint32_t nowms);
// The same decision on the pacer's own state (dxtick).
TickAction dxpacertick(int rate, uint32_t nowus, uint32_t nowms);
// A step was skipped: the next dxtick expects the frame counter as it is now.
void dxpacerskipped();

// Signed distance from now to a due time on a wrapping 32-bit clock (positive = not yet due).
inline int32_t dxuntil(uint32_t due, uint32_t now) { return static_cast<int32_t>(due - now); }

// Time still to wait in dxtick for the step due at `due`: none once the schedule has been
// dropped (due 0, which a repaint sets while dxtick waits), whatever the clock reads; else the
// signed distance. As a distance, 0 would read as due in the future for half of every wrap.
inline int32_t dxwaitleft(uint32_t due, uint32_t now) { return due == 0 ? 0 : dxuntil(due, now); }

// How long to sleep before the next pump pass while waiting, with remaining = the time still
// to wait in the clock's units and slice = one sleep in the same units: one slice while more
// than two slices remain, else 0 (pump and yield, so the due time is met exactly).
inline uint32_t dxsleepslices(int64_t remaining, int64_t slice) {
  return remaining > 2 * slice ? 1u : 0u;
}

// How many whole slices to wait for the window system's events in one go (the wait ends early
// when an event arrives): while more than two slices remain, all of them but the last, so that
// the final stretch is met by a precise sleep; else 0.
inline uint32_t dxwaitslices(int64_t remaining, int64_t slice) {
  return dxsleepslices(remaining, slice) ? static_cast<uint32_t>(remaining / slice - 1) : 0u;
}

}  // namespace dx
