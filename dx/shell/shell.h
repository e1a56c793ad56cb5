// The application shell: start-up and tear-down, the window and its message pump, frame
// pacing, and the switch between full screen and a window.
#pragma once

#include <cstdint>

#include "dx/core/clock.h"
#include "dx/core/state.h"
#include "dx/shell/error.h"

namespace dx {

// Starts the library: caption (UTF-8, null = "dx"), back-buffer size, depth (0 = the
// desktop's; 8, 16, 24 or 32), full screen or windowed (DX_WINDOWED=1 forces a window).
// True when window, display and input are ready; false when the display was refused
// (everything is torn down again). A bad depth ends the program with its message.
bool dxinit(const char* caption, int width, int height, int bpp, bool fullscreen);
// Releases everything the library made: music, input, display, named data, window, font.
// Safe to call repeatedly and before anything exists.
void dxterm();

// Opens the window (part of dxinit).
void dxopenwindow();
// One pass of the message pump; does not return when a quit is pending (dxexit(0)).
void dxpump();

// Microseconds, 32 bits, wrapping; the fraction of a microsecond is carried between calls.
uint32_t dxclock();
// Re-bases the microsecond clock on the clock source in force (done at load and whenever
// a test installs another clock source).
void dxclockinit();

// Paces a loop at rate steps per second: true = draw this step (after waiting for its due
// time if early), false = skip drawing it. dxtick(0) is always true and touches nothing.
bool dxtick(int rate);
// Presents the back buffer, pumps, polls keyboard and mouse.
void dxpoll();
// Pumps and polls until ms milliseconds have passed (at least one pass), then drops the
// pacing schedule so that the wait never counts as lateness.
void dxwait(int ms);

// The frame pacer's state (the pure decisions live in dx/shell/pacing.h).
struct PacerState {
  uint32_t nextdue = 0;      // microseconds; 0 = no schedule
  int tickmark = -1;         // frame counter expected at the next dxtick
  int framecounter = 0;      // presents so far
  uint32_t lastpresent = 0;  // millisecond clock at the end of the last present
};
// Owned by the pacer (pacing.cpp) and changed through its functions only.
extern const PacerState& dxpacer;
// A frame was presented; the millisecond clock read at its end.
void dxpacerpresented(uint32_t nowms);
// Drops the schedule: a wait never counts as lateness, a repaint ends a wait for the due time.
void dxpacerdropschedule();
// Everything anew, as at program start (test mode).
void dxpacerreset();

// Switches between desktop full screen and a window; the back buffer and every picture keep
// their pixels. True when the mode is (now) the requested one; the current mode: true at once.
bool dxscreenmode(bool fullscreen);

}  // namespace dx
