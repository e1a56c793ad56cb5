// The frame routine that every screen calls, the input routines and the cursors.
#include "game/input.h"

#include "game/dxapi.h"

dx::JoyState joyState;

dx::DxCursor* cursorArrow = nullptr;
dx::DxCursor* cursorWait = nullptr;
dx::DxCursor* cursorUp = nullptr;
dx::DxCursor* cursorDown = nullptr;
dx::DxCursor* cursorLeft = nullptr;
dx::DxCursor* cursorRight = nullptr;

namespace {

constexpr int joyThreshold = 5000;

bool anyKey(std::initializer_list<int> codes) {
  bool held = false;
  for (int code : codes) held = dx::dxkey(code) || held;  // ask every key, as each hides the mouse
  return held;
}

bool reported(bool held) {
  if (held) dx::dxmouse.shown = false;
  return held;
}

bool screenSwitchHeld() {
  if (dx::dxkey(key::f4)) return true;
  bool alt = dx::dxkey(key::leftAlt) || dx::dxkey(key::rightAlt);
  return alt && (dx::dxkey(key::returnKey) || dx::dxkey(key::padEnter));
}

// What the frame routine acts on: its keys held now, or pressed since its last call while
// nobody looked (in the waits and fades between two frames, which poll the keyboard too).
struct FrameKeys {
  bool title, end, screenSwitch;
};

FrameKeys frameKeys() {
  // Every key is taken on every call, so a press never waits for a later frame than the next.
  const bool f8 = dx::dxkeytake(key::f8);
  const bool f2 = dx::dxkeytake(key::f2);
  const bool f4 = dx::dxkeytake(key::f4);
  const bool altPressed = dx::dxkeytake(key::leftAlt) | dx::dxkeytake(key::rightAlt);
  const bool enterPressed = dx::dxkeytake(key::returnKey) | dx::dxkeytake(key::padEnter);
  const bool alt = altPressed || dx::dxkey(key::leftAlt) || dx::dxkey(key::rightAlt);
  FrameKeys keys;
  keys.title = f8 || dx::dxkey(key::f8);
  keys.end = f2 || dx::dxkey(key::f2);
  keys.screenSwitch = f4 || (alt && enterPressed) || screenSwitchHeld();
  return keys;
}

}  // namespace

void loadCursors() {
  cursorArrow = dx::dxsystemcursor(dx::DxSystemCursor::arrow);
  cursorWait = dx::dxsystemcursor(dx::DxSystemCursor::wait);
  // A missing direction cursor falls back to the arrow: the pointer still shows.
  auto load = [](const char* name) {
    dx::DxCursor* cursor = dx::dxloadcursor(name);
    return cursor ? cursor : cursorArrow;
  };
  cursorUp = load("CUR_UP");
  cursorDown = load("CUR_DOWN");
  cursorLeft = load("CUR_LEFT");
  cursorRight = load("CUR_RIGHT");
}

void serviceFrame() {
  dx::dxpoll();
  const FrameKeys keys = frameKeys();
  if (keys.title) {
    while (dx::dxkey(key::f8)) dx::dxpoll();
    dx::dxmidistop();
    dx::dxclear(0);
    dx::dxpoll();
    throw reboot_exception();
  }
  if (keys.end) dx::dxexit(0);
  if (keys.screenSwitch) {
    {
      HeldBitmap copy(dx::dxgrab(0, 0, 640, 480, true));
      dx::dxscreenmode(!dx::dxstate.dxfullscreen);
      dx::dxputsolid(copy.get(), 0, 0);
    }
    dx::dxpoll();
    while (screenSwitchHeld()) dx::dxpoll();
  }
  dx::dxjoystick(0, &joyState);
}

bool inputUp() { return reported(anyKey({key::up, key::pad8}) || joyState.y < -joyThreshold); }
bool inputDown() { return reported(anyKey({key::down, key::pad2}) || joyState.y > joyThreshold); }
bool inputLeft() { return reported(anyKey({key::left, key::pad4}) || joyState.x < -joyThreshold); }
bool inputRight() { return reported(anyKey({key::right, key::pad6}) || joyState.x > joyThreshold); }

bool inputConfirm() {
  bool held = anyKey({key::returnKey, key::padEnter, key::space});
  for (int button = 0; button < 10; ++button) held = held || joyState.buttons[button] != 0;
  return reported(held);
}
