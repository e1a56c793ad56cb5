// The ending: the crystal's glow, the white flash, the tower's rays, spring and the staff roll.
#pragma once

// Starts from the floor being played when the mage touched the crystal; ends the program.
[[noreturn]] void endingScreen();
