// Playing one floor, and the pause menu.
#pragma once

#include "dx/shell/input.h"
#include "game/kick_history.h"

// Plays the floor that setupFloor has just built. True when it was cleared, false when the
// player chose to retry. Does not return when the crystal is touched (the ending) or when the
// player goes back to the title. Backspace or U undoes the latest kick, Shift+Backspace or Y
// redoes it (the controller's triggers likewise), four times a second while held.
bool playFloor();

// The kicks of the floor in play; empty outside playFloor.
const KickHistory& kickHistory();
// Undo or redo as the keys and the controller state `joy` hold them now.
HistoryMove historyMoveHeld(const dx::JoyState& joy);

// The pause menu over the frozen floor: true to go on playing, false to retry. May end the
// program or go back to the title.
bool pauseMenu();
