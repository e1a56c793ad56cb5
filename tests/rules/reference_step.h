// The floor rules restated plainly, apart from the game's step: the second reading that the
// step and the floor set-up are compared with.
#pragma once

#include "game/rules/board.h"

namespace reference {
void setupFloor(Board& board, const FLOORDATA& floor);
bool stepBoard(Board& board, WantedDirection wanted, RandomSource random, int* kicked);
}  // namespace reference
