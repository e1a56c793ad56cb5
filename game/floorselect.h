// The floor select: pick a floor already reached; Escape or the right button goes back.
#pragma once

// Leaves the chosen floor minus one in currentFloor, or goes back to the title.
void floorSelect();
