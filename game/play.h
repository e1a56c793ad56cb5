// Playing one floor, and the pause menu.
#pragma once

// Plays the floor that setupFloor has just built. True when it was cleared, false when the
// player chose to retry. Does not return when the crystal is touched (the ending) or when the
// player goes back to the title.
bool playFloor();

// The pause menu over the frozen floor: true to go on playing, false to retry. May end the
// program or go back to the title.
bool pauseMenu();
