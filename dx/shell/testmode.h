// Test mode: a virtual clock (time passes only when the program waits, pumps or presents)
// and a scripted event source (keys and mouse at given virtual times), so that a loop, a
// whole screen or the whole game runs headless (SDL_VIDEODRIVER=dummy), deterministic and
// faster than real time.
//
// From a test:
//   dx::dxtestmode();                               // before dxinit
//   dx::dxtestscript({{100, dx::ScriptKind::keydown, 0x1C}, {150, dx::ScriptKind::keyup, 0x1C}});
//   dx::dxinit("t", 640, 480, 16, false);
//   ... run the loop; dx::dxframechecksum() after each present, or dx::dxtestonpresent(hook).
// From a headless run of the real program: DX_TESTSCRIPT=replay.txt SDL_VIDEODRIVER=dummy
// (the file in the text form of dxparsescript) turns test mode on at dxinit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dx/core/clock.h"

namespace dx {

enum class ScriptKind {
  keydown,      // code = scan code (0x01 Esc, 0x1C Return, 0xCB Left...)
  keyup,        // code = scan code
  mousemove,    // x, y = back-buffer pixels (outside 0..639 / 0..479: over the black bars)
  buttondown,   // code = 1 left, 2 middle, 3 right
  buttonup,     // code = 1 left, 2 middle, 3 right
  wheel,        // code = wheel units (120 a notch, positive away from the user)
  leave,        // the pointer left the window
  focuslost,    // another window came to the front
  focusgained,  // the window is in front again
  minimise,     // the window was minimised
  restore,      // the window was restored
  close,        // a close request (the window's close button, Alt+F4)
  expose,       // the window system asks for a repaint (uncovered, restored, workspace back)
};

struct ScriptEvent {
  uint32_t at = 0;  // virtual milliseconds since dxtestmode
  ScriptKind kind = ScriptKind::keydown;
  int code = 0;
  int x = 0, y = 0;
};

// A clock that moves only when told: by sleeps (the waits), by yields (one pump pass) and
// by presents, each by a fixed cost. The time is atomic: the music's player thread reads it
// while the main thread moves it.
class VirtualClock final : public ClockSource {
 public:
  uint64_t nanoseconds() override { return now_.load(std::memory_order_relaxed); }
  void sleepfor(uint32_t ms) override { advance(uint64_t{ms} * 1000000u); }
  void sleepformicroseconds(uint32_t us) override { advance(uint64_t{us} * 1000u); }
  void yield() override { advance(pumpcostns); }
  void presented() override { advance(presentcostns); }
  void advance(uint64_t ns) { now_.fetch_add(ns, std::memory_order_relaxed); }
  void advanceus(uint64_t us) { advance(us * 1000u); }
  void set(uint64_t ns) { now_.store(ns, std::memory_order_relaxed); }

  uint64_t pumpcostns = 100000;  // one pump pass: 0.1 ms
  uint64_t presentcostns = 0;    // one present

 private:
  std::atomic<uint64_t> now_{1000000000ull};  // starts at 1 s, so that no clock reads 0
};

struct TestModeOptions {
  uint64_t pumpcostns = 100000;  // virtual time of one pump pass
  uint64_t presentcostns = 0;    // virtual time of one present
  int desktopbpp = 0;  // the desktop depth reported to dxinit; 0 = DX_DESKTOP_BPP or SDL's.
                       // Any value is taken (4 shows how a refused desktop depth ends).
  bool render = true;  // also draw each frame through SDL (false: only keep the frame)
  // Each present also compares the rows nobody marked as written, and ends the program with
  // a message when one of them changed (a writer that bypasses the marks).
  bool checkrowmarks = true;
};

// Installs the virtual clock and an empty script (time 0 = now). Call before dxinit.
void dxtestmode(const TestModeOptions& options = {});
// Back to the real clock and the real event source.
void dxtestmodeoff();
bool dxintestmode();
// The virtual clock in force (valid while test mode is on).
VirtualClock& dxvirtualclock();
// Virtual milliseconds since dxtestmode.
uint32_t dxtestnow();

// Replaces the script; events are delivered in time order (equal times in the given order)
// by the first pump pass at or after their time.
void dxtestscript(std::vector<ScriptEvent> events);
// Appends one event (at a time not before the last one's).
void dxtestpush(const ScriptEvent& event);
// True when every scripted event has been delivered.
bool dxtestscriptdone();

// The text form, one event a line, '#' comments:
//   <ms> keydown <code>     <ms> keyup <code>       (code decimal or 0x hex)
//   <ms> move <x> <y>       <ms> down left|middle|right    <ms> up left|middle|right
//   <ms> wheel <units>      <ms> leave | focuslost | focusgained | minimise | restore | close
//   <ms> expose
// False with a message naming the line when the text is not of this form.
bool dxparsescript(const std::string& text, std::vector<ScriptEvent>& events, std::string* error);

// The next `attempts` ways to the screen the display makes (the window's pixels, a renderer,
// its texture) are refused, as a lost or missing graphics driver refuses them; -1: every one
// from now on, 0: none again. Ends with dxtestmodeoff.
void dxtestrefusedisplay(int attempts);

// Called after every present with the frame as shown (XRGB8888, dxwidth x dxheight).
void dxtestonpresent(std::function<void(const uint32_t* xrgb, int width, int height)> hook);
// The last presented frame (XRGB8888, row after row); empty before the first present.
const std::vector<uint32_t>& dxlastframe();
// FNV-1a (32 bits) of the last presented frame's pixels; 0 before the first present.
uint32_t dxframechecksum();

}  // namespace dx
