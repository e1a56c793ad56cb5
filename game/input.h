// What every screen shares: the frame routine, the five input routines, the joystick record,
// the cursors and the way back to the title.
#pragma once

#include "dx/shell/cursor.h"
#include "dx/shell/input.h"
#include "dx/shell/keys.h"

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

// Scan codes the game reads: the library's names.
namespace key = dx::key;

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
