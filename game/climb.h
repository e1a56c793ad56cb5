// The tower climb: floor after floor from the one the title chose, with the record kept.
#pragma once

#include <string>

// The intro and loop songs of floor n; the last floor of the built-in set has its own.
struct FloorMusic {
  std::string intro, loop;
};
FloorMusic floorMusic(int floor, int floorCount, bool builtinSet);

// Plays from floor currentFloor + 1 on; returns when the floor after the last one is due.
void climbTower();
