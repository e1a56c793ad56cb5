// The game's shared state besides the floor set and the board: the floor being played.
#pragma once

#include <cstdint>

#include "game/floorset.h"

// The floor being played, 1-based; the title leaves it one below the first floor to play.
extern int32_t currentFloor;

// The floors loaded (those the set's header counts and the data holds).
inline int floorCount() { return static_cast<int>(floorSet.floors.size()); }
// True when the built-in set is being played (no floor-set file was given).
inline bool builtinSetLoaded() { return recordKey[0] == '\0'; }
