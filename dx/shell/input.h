// Keyboard, mouse and joysticks, polled once per frame. Keys are indexed by keyboard scan
// code (the DIK numbering: 0x01 Esc, 0x1C Return, 0xC8 Up, 0xCB Left, 0xCD Right, 0xD0 Down...).
#pragma once

#include <cstdint>

namespace dx {

// Bit 7 set = true. dxkeystate: held now; dxkeyhit: went down since the last keyboard poll.
extern uint8_t dxkeystate[256];
extern uint8_t dxkeyhit[256];

// True when the key is held or went down since the last keyboard poll; a true result also
// hides the mouse cursor (dxkeyseen). Codes outside 0..255 read false.
bool dxkey(int scancode);

// True when the key went down at any keyboard poll since dxkeytake last took it, however many
// polls came between: the waits and fades poll at every pass and each poll clears dxkeyhit,
// so a tap made while nobody read the keys would be lost. Takes the press; the cursor is left
// alone (dxkey hides it). Presses made while the window was not in front are not kept.
bool dxkeytake(int scancode);

// The mouse, in back-buffer pixels (0..dxwidth-1, 0..dxheight-1 over the picture) whatever
// the window's scaling.
struct DxMouse {
  int x = 0, y = 0;  // updated every poll while the window has focus, even outside
  int wheel = 0;     // wheel units since the previous poll (120 a notch, + away from user)
  bool left = false, middle = false, right = false;                 // held
  bool leftclick = false, middleclick = false, rightclick = false;  // went down since last poll
  bool shown = false;  // the mouse is in use (moved or clicked); the cursor shows only then
};
extern DxMouse dxmouse;

// One joystick's state, in the 80-byte layout of a DIJOYSTATE record.
struct JoyState {
  int32_t x = 0, y = 0;    // -10000 (left / up) to 10000 (right / down), dead zone 500
  int32_t z = 0;           // left trigger (pads) or third axis
  int32_t rx = 0, ry = 0;  // right stick (pads) or rotation axes
  int32_t rz = 0;          // right trigger (pads) or sixth axis
  int32_t slider[2] = {0, 0};
  uint32_t pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                     0xFFFFFFFFu};  // 1/100 degree, centred = ~0
  // 0x80 pressed. Pads: 0 A, 1 B, 2 X, 3 Y, 4 and 5 the shoulders, 6 Back, 7 Start, 8 and 9
  // the stick presses, 10 Guide, 11 and 12 the triggers past half way, 13 and up the rest;
  // plain joysticks: their own numbering.
  uint8_t buttons[32] = {};
};
static_assert(sizeof(JoyState) == 80, "JoyState keeps the 80-byte layout");

// Reads joystick index (0..15, in the order the devices were found) into state (null = the
// library's own record). False when there is no such joystick: the record is then zero with
// the hats centred. Devices are enumerated on first use and picked up when plugged in.
bool dxjoystick(int index, JoyState* state);
// The library's own record, filled by dxjoystick(index, nullptr).
extern JoyState dxjoystate;

// Polls, called by dxpoll and dxwait after each pump pass.
void dxpollkeys();
void dxpollmouse();
// Opens / closes the input devices (parts of dxinit and dxterm).
bool dxopeninput();
void dxcloseinput();

// Windows virtual-key code of a scan code, 0 for codes without one.
int dxscantovk(int scancode);

}  // namespace dx
