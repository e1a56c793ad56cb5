// Test mode: the virtual clock, the scripted event source and the frame observer.
#include "dx/shell/testmode.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dx/core/state.h"
#include "dx/shell/driver.h"
#include "dx/shell/error.h"
#include "dx/shell/platform.h"
#include "dx/shell/shell.h"

namespace dx {
namespace {

// Runs the library from a list of timed events on a virtual clock instead of from a user. A
// script, parsed from text or handed in, sits in one shared state with an index to the next event.
// The pump has the headless driver deliver what is due, and dxhandleevent then treats it like a
// window event. Switching the mode on empties the script and the hook, so both are set afterwards.
// It does not pick the driver either: dxchoosedriver does, as part of dxinit, by asking whether
// the mode is on.
struct TestMode {
  bool on = false;
  VirtualClock clock;
  TestModeOptions options;
  // The virtual clock's reading when the mode was switched on; script times count from here.
  uint64_t startns = 0;
  std::vector<ScriptEvent> script;
  size_t next = 0;
  std::function<void(const uint32_t*, int, int)> hook;
  int refusals = 0;  // ways to the screen still to refuse (-1: all)
};
TestMode test;

// Turns a script event into the form the pump handles. The code is copied for every kind, but only
// a move carries a position.
ShellEvent toShell(const ScriptEvent& e) {
  ShellEvent out{ShellEventKind::pointer};
  auto at = [&](int x, int y) {
    out.at.x = x;
    out.at.y = y;
    // Script positions are taken as back-buffer coordinates, with no window scaling. At a width of
    // 640, x = 639 is inside and 640 is not.
    out.at.inside = x >= 0 && y >= 0 && x < dxstate.dxwidth && y < dxstate.dxheight;
    out.hasposition = true;
  };
  out.code = e.code;
  switch (e.kind) {
    case ScriptKind::keydown:
      out.kind = ShellEventKind::keydown;
      break;
    case ScriptKind::keyup:
      out.kind = ShellEventKind::keyup;
      break;
    case ScriptKind::mousemove:
      out.kind = ShellEventKind::pointer;
      at(e.x, e.y);
      break;
    // A button acts where the last move left the pointer. After a leave, a press is not kept for
    // the next poll until another move brings the pointer back.
    case ScriptKind::buttondown:
      out.kind = ShellEventKind::buttondown;
      break;
    case ScriptKind::buttonup:
      out.kind = ShellEventKind::buttonup;
      break;
    // The number goes through unscaled, while the SDL path multiplies notches by 120: a script
    // writes 120 for one notch, not 1.
    case ScriptKind::wheel:
      out.kind = ShellEventKind::wheel;
      break;
    case ScriptKind::leave:
      out.kind = ShellEventKind::leave;
      break;
    case ScriptKind::focuslost:
      out.kind = ShellEventKind::focuslost;
      break;
    case ScriptKind::focusgained:
      out.kind = ShellEventKind::focusgained;
      break;
    case ScriptKind::minimise:
      out.kind = ShellEventKind::minimise;
      break;
    case ScriptKind::restore:
      out.kind = ShellEventKind::restore;
      break;
    case ScriptKind::close:
      out.kind = ShellEventKind::close;
      break;
    case ScriptKind::expose:
      out.kind = ShellEventKind::expose;
      break;
  }
  return out;
}

struct Verb {
  const char* name;
  ScriptKind kind;
  // -1 means one word naming a button instead of numbers.
  int operands;  // numbers after the verb
};
// clang-format off
constexpr Verb verbs[] = {
    {"keydown", ScriptKind::keydown, 1}, {"keyup", ScriptKind::keyup, 1},
    {"move", ScriptKind::mousemove, 2},  {"down", ScriptKind::buttondown, -1},
    {"up", ScriptKind::buttonup, -1},    {"wheel", ScriptKind::wheel, 1},
    {"leave", ScriptKind::leave, 0},     {"focuslost", ScriptKind::focuslost, 0},
    {"focusgained", ScriptKind::focusgained, 0}, {"minimise", ScriptKind::minimise, 0},
    {"restore", ScriptKind::restore, 0}, {"close", ScriptKind::close, 0},
    {"expose", ScriptKind::expose, 0},
};
// clang-format on

bool readNumber(std::istringstream& in, long& value) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  // Base 0 reads 0x1E as 30 and 010 as 8. The end pointer must reach the end of the word, so
  // "12ms" is refused.
  value = std::strtol(word.c_str(), &end, 0);
  return end && *end == '\0' && !word.empty();
}

}  // namespace

void dxtestmode(const TestModeOptions& options) {
  test.on = true;
  test.options = options;
  test.clock.pumpcostns = options.pumpcostns;
  test.clock.presentcostns = options.presentcostns;
  dxsetclocksource(&test.clock);
  dxclockinit();
  // The virtual clock is not set back, so whatever it reads now becomes time 0 of the script.
  test.startns = test.clock.nanoseconds();
  test.script.clear();
  test.next = 0;
  test.hook = nullptr;
  dxpacerreset();
  dxclearending();
}

void dxtestmodeoff() {
  // Must be false before dxchoosedriver runs below, which reads it to return to the SDL driver.
  test.on = false;
  test.refusals = 0;
  test.script.clear();
  test.next = 0;
  test.hook = nullptr;
  dxsetclocksource(nullptr);
  dxclockinit();
  dxchoosedriver();  // the headless driver has ended
}

bool dxintestmode() { return test.on; }
VirtualClock& dxvirtualclock() { return test.clock; }
// Whole milliseconds, rounded down: 2,999,999 ns gives 2, so an event at 3 is not yet due.
uint32_t dxtestnow() {
  return static_cast<uint32_t>((test.clock.nanoseconds() - test.startns) / 1000000u);
}

void dxtestscript(std::vector<ScriptEvent> events) {
  // Delivery stops at the first event that is not due, so the list has to be in time order. The
  // stable sort keeps events of the same millisecond in the order given.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
  test.script = std::move(events);
  test.next = 0;
}

// Added at the end without sorting: an event timed before those ahead of it still waits for them.
void dxtestpush(const ScriptEvent& event) { test.script.push_back(event); }
bool dxtestscriptdone() { return test.next >= test.script.size(); }

namespace {

// The headless driver: the script is the only input, time is the virtual clock's, every
// presented frame goes to the observer, and nothing is shown in a box.
class HeadlessDriver final : public ShellDriver {
 public:
  bool takeswindowinput() const override { return false; }

  void deliverevents() override {
    // Read once, so virtual time that passes while events are handled makes nothing more due until
    // the next pass.
    const uint32_t now = dxtestnow();
    while (test.next < test.script.size() && test.script[test.next].at <= now) {
      // The index moves on before the event is handled, so handling that leads back here does not
      // deliver it twice.
      const ScriptEvent e = test.script[test.next++];
      dxhandleevent(toShell(e));
      if (dxstate.dxquit) break;
    }
  }

  bool waitforevents(uint32_t ms) override {
    dxclocksource().sleepfor(ms);
    return true;  // a script's events are delivered by the pump
  }

  // Advances to the next scripted event; none left: nothing will restore the window.
  bool waitwhileminimised() override {
    if (test.next >= test.script.size()) return false;
    const uint32_t now = dxtestnow(), at = test.script[test.next].at;
    // Jumps straight to the event, for the pump's next pass to deliver: from 200 to 500 is
    // 300,000,000 ns. The product is 64-bit because 32 bits overflow beyond 4294 ms.
    if (at > now) test.clock.advance(uint64_t{at - now} * 1000000u);
    return true;
  }

  // 0 forces nothing: dxmeasuredesktopbpp then goes on to DX_DESKTOP_BPP and the real display
  // mode.
  int desktopbpp() override { return test.on ? test.options.desktopbpp : 0; }
  bool readsrestingpointer() const override { return false; }

  bool refusesdisplay() override {
    if (!test.on || test.refusals == 0) return false;
    // With 2, two calls refuse and the third accepts. A negative count is not lowered, so it keeps
    // refusing until it is set anew.
    if (test.refusals > 0) --test.refusals;
    return true;
  }

  bool sendsframes() const override { return test.options.render; }
  bool checksrowmarks() const override { return test.options.checkrowmarks; }
  void presented(const uint32_t* xrgb, int width, int height) override {
    // Calling an empty std::function throws, and the hook is empty until a test sets one.
    if (test.hook) test.hook(xrgb, width, height);
  }

  void messagebox(const char*, const std::string&) override {}
};

HeadlessDriver headless;

}  // namespace

ShellDriver& dxheadlessdriver() { return headless; }

void dxtestrefusedisplay(int attempts) { test.refusals = attempts; }

void dxtestonpresent(std::function<void(const uint32_t*, int, int)> hook) {
  test.hook = std::move(hook);
}

// Refers to the platform's own frame, not a snapshot; copy it to compare it with a later one.
const std::vector<uint32_t>& dxlastframe() { return dxplatform.frame; }

// FNV-1a over the four bytes of each pixel, lowest first; the shifts make the result independent
// of the machine's byte order. The frame's shape does not enter, and an empty frame gives 0.
uint32_t dxframechecksum() {
  if (dxplatform.frame.empty()) return 0;
  uint32_t hash = 2166136261u;
  for (uint32_t pixel : dxplatform.frame) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (pixel >> shift) & 0xFFu;
      hash *= 16777619u;
    }
  }
  return hash;
}

// Reads one event a line: "100 down left" becomes at 100, buttondown, code 1. The first bad line
// ends the parse with false, and events is then left untouched.
bool dxparsescript(const std::string& text, std::vector<ScriptEvent>& events, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  std::vector<ScriptEvent> out;
  auto fail = [&](const char* why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so an error names the line as an editor
    // shows it.
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string first;
    if (!(in >> first)) continue;
    std::istringstream timeIn(first);
    long at = 0;
    if (!readNumber(timeIn, at) || at < 0 || at > 0x7FFFFFFFL)
      return fail("a time in milliseconds first");
    std::string verb;
    if (!(in >> verb)) return fail("an event after the time");
    const Verb* found = nullptr;
    for (const Verb& v : verbs)
      if (verb == v.name) found = &v;
    if (!found) return fail("unknown event");
    ScriptEvent e;
    e.at = static_cast<uint32_t>(at);
    e.kind = found->kind;
    long a = 0, b = 0;
    if (found->operands == -1) {
      std::string button;
      in >> button;
      if (button == "left")
        e.code = 1;
      else if (button == "middle")
        e.code = 2;
      else if (button == "right")
        e.code = 3;
      else
        return fail("left, middle or right");
    } else if (found->operands >= 1) {
      if (!readNumber(in, a)) return fail("a number");
      if (found->operands == 2) {
        if (!readNumber(in, b)) return fail("two numbers");
        e.x = static_cast<int>(a);
        e.y = static_cast<int>(b);
      } else {
        if ((e.kind == ScriptKind::keydown || e.kind == ScriptKind::keyup) && (a < 1 || a > 255))
          return fail("a scan code from 1 to 255");
        // Checked while still a long, which can be wider than the int it is cast to.
        if (a < -0x7FFFFFFFL || a > 0x7FFFFFFFL) return fail("a number in range");
        e.code = static_cast<int>(a);
      }
    }
    std::string extra;
    if (in >> extra) return fail("more than the event takes");
    // Equal times pass: 100 after 100 is accepted, 99 after 100 is not.
    if (!out.empty() && e.at < out.back().at) return fail("times must not go back");
    out.push_back(e);
  }
  events = std::move(out);
  return true;
}

void dxtestfromenvironment() {
  // dxinit comes here at every start. A mode already on wins, so a second start carries on with
  // the script instead of loading it again.
  if (test.on) return;
  const char* path = std::getenv("DX_TESTSCRIPT");
  if (!path || !*path) return;
  std::ifstream file(path, std::ios::binary);
  if (!file) dxerror("テストスクリプトを読めません: %s", path);
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<ScriptEvent> events;
  std::string why;
  if (!dxparsescript(text.str(), events, &why))
    dxerror("テストスクリプト %s: %s", path, why.c_str());
  TestModeOptions options;
  options.render = false;
  dxtestmode(options);
  dxtestscript(std::move(events));
}

}  // namespace dx
