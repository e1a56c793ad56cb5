// Keyboard, mouse and joysticks on SDL2, with the key buffer and mouse rules of inputrules.h.
#include "dx/shell/input.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "dx/core/state.h"
#include "dx/shell/cursor.h"
#include "dx/shell/inputrules.h"
#include "dx/shell/platform.h"
#include "dx/shell/shell.h"

namespace dx {

uint8_t dxkeystate[256];
uint8_t dxkeyhit[256];
DxMouse dxmouse;
JoyState dxjoystate;

// The controller's buttons are numbered as SDL numbers them.
static_assert(SDL_CONTROLLER_BUTTON_A == static_cast<int>(PadButton::a));
static_assert(SDL_CONTROLLER_BUTTON_BACK == static_cast<int>(PadButton::back));
static_assert(SDL_CONTROLLER_BUTTON_LEFTSHOULDER == static_cast<int>(PadButton::leftshoulder));
static_assert(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER == static_cast<int>(PadButton::rightshoulder));
static_assert(SDL_CONTROLLER_BUTTON_DPAD_UP == static_cast<int>(PadButton::dpadup));
static_assert(SDL_CONTROLLER_BUTTON_MISC1 == static_cast<int>(PadButton::misc1));
static_assert(SDL_CONTROLLER_BUTTON_TOUCHPAD == static_cast<int>(PadButton::touchpad));
// readController casts each SDL button number below this bound straight to PadButton, so the build
// has to stop if the two enumerations drift apart.
static_assert(SDL_CONTROLLER_BUTTON_MAX == static_cast<int>(PadButton::count));

namespace {

// Presses not yet taken by dxkeytake (bit 7).
uint8_t untakenPresses[256];

// One open device. Its place in joySlots is the index a caller passes to dxjoystick, so a device
// keeps its number while others come and go.
struct JoySlot {
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;  // the device; owned by the controller when there is one
  // The id SDL keeps for a device while it stays connected; device indices shift as devices are
  // added and removed, so they are not stored.
  SDL_JoystickID instance = -1;
  bool used() const { return joystick != nullptr; }
};
JoySlot joySlots[16];
// Set at the first dxjoystick call, even when SDL's subsystem fails to start, so that the start is
// not tried again at every poll; dxcloseinput clears it.
bool joysticksEnumerated = false;

// Puts the device into the first free slot, which may be one left by a removed device. With all 16
// slots taken the device is ignored.
void openDevice(int deviceIndex) {
  const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  // SDL also queues an added event for devices that were present at start-up, so a device opened
  // by the enumeration can arrive here a second time.
  for (const JoySlot& s : joySlots)
    if (s.used() && s.instance == instance) return;  // already open
  for (JoySlot& s : joySlots) {
    if (s.used()) continue;
    if (SDL_IsGameController(deviceIndex)) {
      s.controller = SDL_GameControllerOpen(deviceIndex);
      s.joystick = s.controller ? SDL_GameControllerGetJoystick(s.controller) : nullptr;
    }
    // Reached for a device SDL has no controller mapping for, and for a controller that would not
    // open: both are read as plain joysticks.
    if (!s.joystick) {
      s.controller = nullptr;
      s.joystick = SDL_JoystickOpen(deviceIndex);
    }
    // If this open failed too, joystick is still null and the slot stays free.
    if (s.joystick) s.instance = SDL_JoystickInstanceID(s.joystick);
    return;
  }
}

// Closing the controller also closes the joystick it owns, so only one of the two is closed here.
// The reset marks the slot as free.
void closeSlot(JoySlot& s) {
  if (s.controller)
    SDL_GameControllerClose(s.controller);
  else if (s.joystick)
    SDL_JoystickClose(s.joystick);
  s = JoySlot{};
}

void enumerateJoysticks() {
  joysticksEnumerated = true;
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) openDevice(i);
}

// Expects s zeroed, as dxjoystick does: only pressed buttons are written, and released ones keep
// their 0.
void readController(SDL_GameController* c, JoyState& s) {
  s.x = dxjoyaxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
  s.y = dxjoyaxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  s.rx = dxjoyaxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
  s.ry = dxjoyaxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  s.z = dxjoyaxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  s.rz = dxjoyaxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
    // A negative slot means the button has no place in the button array.
    const int slot = dxpadbuttonslot(static_cast<PadButton>(b));
    if (slot >= 0 && SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)))
      s.buttons[slot] = 0x80;
  }
  if (dxtriggerpressed(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT)))
    s.buttons[dxlefttriggerslot] = 0x80;
  if (dxtriggerpressed(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)))
    s.buttons[dxrighttriggerslot] = 0x80;
  // The D-pad is gathered into SDL's hat bits so that dxjoyhat converts it just as it does a real
  // joystick's hat.
  unsigned hat = 0;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
  s.pov[0] = dxjoyhat(hat);
  // Players steer with the D-pad: it moves the stick axes while the stick is centred.
  if (s.x == 0 && s.y == 0) {
    // Up and right together give x = 10000, y = -10000. If opposite directions are both reported,
    // the later line wins: right over left, down over up.
    if (hat & SDL_HAT_LEFT) s.x = -10000;
    if (hat & SDL_HAT_RIGHT) s.x = 10000;
    if (hat & SDL_HAT_UP) s.y = -10000;
    if (hat & SDL_HAT_DOWN) s.y = 10000;
  }
}

void readJoystick(SDL_Joystick* j, JoyState& s) {
  // The order fixes which SDL axis lands in which field: axis 2 goes to z, axis 6 to the first
  // slider. Axes beyond the eighth are dropped.
  int32_t* axes[] = {&s.x, &s.y, &s.z, &s.rx, &s.ry, &s.rz, &s.slider[0], &s.slider[1]};
  const int axisCount = SDL_JoystickNumAxes(j);
  for (int a = 0; a < axisCount && a < 8; ++a) *axes[a] = dxjoyaxis(SDL_JoystickGetAxis(j, a));
  const int hats = SDL_JoystickNumHats(j);
  for (int h = 0; h < hats && h < 4; ++h) s.pov[h] = dxjoyhat(SDL_JoystickGetHat(j, h));
  const int buttons = SDL_JoystickNumButtons(j);
  for (int b = 0; b < buttons && b < 32; ++b) s.buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
}

}  // namespace

// Before the first enumeration there is nothing to do, because enumerateJoysticks opens whatever
// is connected by then.
void dxjoystickadded(int deviceIndex) {
  if (joysticksEnumerated) openDevice(deviceIndex);
}

void dxjoystickremoved(int instance) {
  for (JoySlot& s : joySlots)
    if (s.used() && s.instance == instance) closeSlot(s);
}

// True when bit 7 is set in either table. Only a reported key calls dxkeyseen, so asking about a
// key that is up does not hide the cursor.
bool dxkey(int scancode) {
  if (scancode < 0 || scancode > 255) return false;
  const bool result = ((dxkeystate[scancode] | dxkeyhit[scancode]) & 0x80) != 0;
  if (result) dxkeyseen();
  return result;
}

// Taking a press uses it up: a second call returns false until dxpollkeys records another hit.
// Unlike dxkey it leaves the cursor alone.
bool dxkeytake(int scancode) {
  if (scancode < 0 || scancode > 255) return false;
  const bool pressed = (untakenPresses[scancode] & 0x80) != 0;
  untakenPresses[scancode] = 0;
  return pressed;
}

bool dxopeninput() {
  // One pass of pump and polls, not a wait: the window system needs no time to settle before
  // the keyboard is read, and a wait here would hold back the first frame by as much.
  dxwait(0);
  // Cleared after the pass above, which may itself have polled keys, so that no earlier press
  // reaches the program.
  std::memset(dxkeystate, 0, sizeof dxkeystate);
  std::memset(dxkeyhit, 0, sizeof dxkeyhit);
  std::memset(untakenPresses, 0, sizeof untakenPresses);
  return true;
}

namespace {
// A started library reads a fresh mouse: nothing held, not in use.
void forgetPointer() {
  dxmouse = DxMouse{};
  dxplatform.pointer = BufferPoint{};
  dxplatform.pointerinwindow = false;
  std::memset(dxplatform.buttons, 0, sizeof dxplatform.buttons);
  std::memset(dxplatform.pressed, 0, sizeof dxplatform.pressed);
  dxplatform.wheelaccumulator = 0;
}
}  // namespace

void dxcloseinput() {
  // The devices are closed while their subsystem still runs.
  for (JoySlot& s : joySlots)
    if (s.used()) closeSlot(s);
  if (joysticksEnumerated) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  joysticksEnumerated = false;
  dxplatform.keys.count = 0;
  std::memset(dxplatform.devicekeys, 0, sizeof dxplatform.devicekeys);
  std::memset(dxkeystate, 0, sizeof dxkeystate);
  std::memset(dxkeyhit, 0, sizeof dxkeyhit);
  std::memset(untakenPresses, 0, sizeof untakenPresses);
  forgetPointer();
}

void dxpollkeys() {
  ShellPlatform& p = dxplatform;
  // Without focus a release may never be seen, so everything held or pending is dropped rather
  // than left stuck down. Queued key events are discarded as well.
  if (!p.focus) {
    std::memset(dxkeyhit, 0, sizeof dxkeyhit);
    std::memset(dxkeystate, 0, sizeof dxkeystate);
    std::memset(untakenPresses, 0, sizeof untakenPresses);
    p.keys.count = 0;
    return;
  }
  dxapplykeys(p.keys, p.devicekeys, dxkeystate, dxkeyhit);
  // Hits are ORed in, so a press survives any number of polls until dxkeytake collects it or the
  // focus is lost.
  for (int i = 0; i < 256; ++i) untakenPresses[i] |= dxkeyhit[i];
}

void dxpollmouse() {
  ShellPlatform& p = dxplatform;
  PointerSample sample;
  sample.x = p.pointer.x;
  sample.y = p.pointer.y;
  // The pointer can be in the window yet over the black bars; inside means over the picture
  // itself.
  sample.inside = p.pointerinwindow && p.pointer.inside;
  sample.left = p.buttons[0];
  sample.middle = p.buttons[1];
  sample.right = p.buttons[2];
  sample.leftpressed = p.pressed[0];
  sample.middlepressed = p.pressed[1];
  sample.rightpressed = p.pressed[2];
  // Cleared once copied into the sample, so each press is handed to dxmousestep a single time.
  std::memset(p.pressed, 0, sizeof p.pressed);
  dxmousestep(dxmouse, sample, p.focus, p.wheelaccumulator);
  // The mouse step above runs even without focus; only the choice of cursor is skipped. Over the
  // picture with dxhittest other than 1, neither branch below touches the cursor.
  if (!p.focus || !p.pointerinwindow) return;
  if (sample.inside && dxstate.dxhittest == 1)
    dxapplycursor(dxmouse.shown ? dxcurrentcursor() : nullptr);
  else if (!sample.inside)
    dxapplysystemarrow();  // over the black bars: the platform's arrow
}

bool dxjoystick(int index, JoyState* state) {
  if (!joysticksEnumerated) enumerateJoysticks();
  JoyState& s = state ? *state : dxjoystate;
  // Zeroed before the checks, so a bad index or an absent device leaves a neutral state along with
  // the false result.
  s = JoyState{};
  if (index < 0 || index > 15 || !joySlots[index].used()) return false;
  const JoySlot& slot = joySlots[index];
  if (!SDL_JoystickGetAttached(slot.joystick)) return false;
  // Refreshes SDL's stored device values, which the getters in both readers return.
  SDL_JoystickUpdate();
  if (slot.controller)
    readController(slot.controller, s);
  else
    readJoystick(slot.joystick, s);
  return true;
}

}  // namespace dx
