// The tower climb: floor after floor from the one the title chose, with the record kept.
#pragma once

// Plays from floor currentFloor + 1 on; returns when the floor after the last one is due.
void climbTower();
