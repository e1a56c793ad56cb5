// What every screen shares: the frame routine, the five input routines, the joystick record,
// the cursors and the way back to the title.
#pragma once

#include "dx/shell/cursor.h"
#include "dx/shell/input.h"

// Thrown to abandon whatever the game is doing; the entry point shows the title again.
struct reboot_exception {};

// Joystick 0, refreshed by every serviceFrame; zero without a joystick.
extern dx::JoyState joyState;

// The cursors, loaded at start-up.
extern dx::DxCursor* cursorArrow;
extern dx::DxCursor* cursorWait;
extern dx::DxCursor* cursorUp;
extern dx::DxCursor* cursorDown;
extern dx::DxCursor* cursorLeft;
extern dx::DxCursor* cursorRight;
void loadCursors();

// Scan codes the game reads.
namespace key {
inline constexpr int escape = 1, backspace = 14, y = 21, u = 22, returnKey = 28, leftShift = 42,
                     rightShift = 54, leftAlt = 56, space = 57, f2 = 60, f3 = 61, f4 = 62, f8 = 66,
                     pad8 = 72, pad4 = 75, pad6 = 77, pad2 = 80, padEnter = 156, rightAlt = 184,
                     up = 200, left = 203, right = 205, down = 208;
}

// Called after each drawn frame: shows it, polls, and handles F2 (end), F8 (title), F4 or
// Alt+Return (full screen / window), held now or pressed since the previous call (during a
// wait or a fade); then reads joystick 0.
void serviceFrame();

// True while the input is held; a true result also marks the mouse as not in use.
bool inputUp();
bool inputDown();
bool inputLeft();
bool inputRight();
bool inputConfirm();
