// The frame pacer's decisions (dxtick without its waiting).
#include "dx/shell/pacing.h"

namespace dx {

TickAction dxtickdecide(PacerState& pacer, int rate, uint32_t nowus, uint32_t nowms) {
  // A fresh schedule when there is none, or when the caller did not present exactly once
  // since the last due step.
  if (pacer.nextdue == 0 || pacer.tickmark != pacer.framecounter) {
    pacer.tickmark = pacer.framecounter + 1;
    pacer.nextdue = nowus;
    return TickAction::draw;
  }
  pacer.tickmark += 1;
  const int32_t budget = static_cast<int32_t>(1000000 / rate);
  pacer.nextdue += static_cast<uint32_t>(budget);
  const int32_t late = static_cast<int32_t>(nowus - pacer.nextdue);
  if (late < 0) {
    if (late < -budget) {  // more than a whole step early: the schedule is off
      pacer.nextdue = nowus;
      return TickAction::draw;
    }
    return TickAction::waitthendraw;
  }
  if (late <= budget) return TickAction::draw;
  // More than one step late: restart after a stall rather than skip a burst of frames.
  if (nowms - pacer.lastpresent > 500u) {
    pacer.nextdue = nowus;
    return TickAction::draw;
  }
  pacer.tickmark = pacer.framecounter;
  return TickAction::skip;
}

}  // namespace dx

// The pacer's own state: the one the shell paces by.
namespace dx {
namespace {
PacerState pacer;
}  // namespace

const PacerState& dxpacer = pacer;

TickAction dxpacertick(int rate, uint32_t nowus, uint32_t nowms) {
  return dxtickdecide(pacer, rate, nowus, nowms);
}
void dxpacerskipped() { pacer.tickmark = pacer.framecounter; }
void dxpacerpresented(uint32_t nowms) {
  pacer.lastpresent = nowms;
  pacer.framecounter += 1;
}
void dxpacerdropschedule() { pacer.nextdue = 0; }
void dxpacerreset() { pacer = PacerState{}; }

}  // namespace dx
