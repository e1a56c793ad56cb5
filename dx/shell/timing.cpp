// The microsecond clock, the frame pacer and the waits, which sleep until an event or the due time.
#include "dx/shell/display.h"
#include "dx/shell/input.h"
#include "dx/shell/pacing.h"
#include "dx/shell/platform.h"
#include "dx/shell/shell.h"
#include "dx/shell/xwait.h"

namespace dx {

namespace {

struct MicrosecondClock {
  uint64_t base = 0;   // nanoseconds up to which time has been handed out
  uint32_t total = 0;  // microseconds so far, wrapping
};
MicrosecondClock microseconds;

// Started at program load, before anything asks for the time.
const bool clockStarted = (dxclockinit(), true);

constexpr uint32_t sliceMs = 1;

}  // namespace

void dxclockinit() { microseconds.base = dxclocksource().nanoseconds(); }

uint32_t dxclock() {
  (void)clockStarted;
  const uint64_t now = dxclocksource().nanoseconds();
  // Whole microseconds only: the base advances by what was handed out, so the fraction is
  // carried into the next call and the clock never drifts.
  const uint64_t us = (now - microseconds.base) / 1000u;
  microseconds.base += us * 1000u;
  microseconds.total += static_cast<uint32_t>(us);
  return microseconds.total;
}

bool dxtick(int rate) {
  if (rate <= 0) return true;
  const uint32_t now = dxclock();
  switch (dxpacertick(rate, now, dxtimems())) {
    case TickAction::draw:
      return true;
    case TickAction::waitthendraw:
      // The due time compares as a signed distance, so a wrap of the clock never stalls; a
      // repaint during the wait drops the schedule, which ends the wait at once.
      for (int32_t left = dxwaitleft(dxpacer.nextdue, dxclock()); left > 0;
           left = dxwaitleft(dxpacer.nextdue, dxclock())) {
        // On X11 one sleep on the connection to the due time: an event ends it and is pumped
        // at once (input stays live), and otherwise SDL is pumped only by the frame's own poll.
        const XWait waited = dxplatform.videoup
                                 ? dxxwaitfor(dxplatform.window, static_cast<uint32_t>(left))
                                 : XWait::unavailable;
        if (waited == XWait::event) {
          dxpump();
          continue;
        }
        if (waited == XWait::timeout) break;
        // Elsewhere: wait for events until just before the due time, then sleep the rest in
        // one go: waking every millisecond to pump, or spinning on the pump for the last
        // stretch, cost a tenth of a core at 60 frames.
        if (const uint32_t slices = dxwaitslices(left, sliceMs * 1000)) {
          if (dxwaitforevents(slices * sliceMs)) dxpump();
        } else {
          // Due now: the frame's own poll pumps right after the drawing.
          dxclocksource().sleepformicroseconds(static_cast<uint32_t>(left));
          break;
        }
      }
      return true;
    case TickAction::skip:
      dxpump();
      dxpacerskipped();
      return false;
  }
  return true;
}

void dxpoll() {
  dxpresent();
  dxpump();
  dxpollkeys();
  dxpollmouse();
}

void dxwait(int ms) {
  const uint32_t deadline = dxtimems() + static_cast<uint32_t>(ms);
  for (;;) {
    dxpump();
    dxpollkeys();
    dxpollmouse();
    const int32_t left = dxuntil(deadline, dxtimems());
    if (left <= 0 || dxstate.dxquit) break;
    if (const uint32_t slices = dxwaitslices(left, sliceMs)) dxwaitforevents(slices * sliceMs);
  }
  dxpacerdropschedule();  // a wait never counts as lateness
}

}  // namespace dx
