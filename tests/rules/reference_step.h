// The floor step as it stood before its speed work: the reference the current step must match.
#pragma once

#include "game/rules/board.h"

namespace reference {
bool stepBoard(Board& board, WantedDirection wanted, RandomSource random);
}  // namespace reference
