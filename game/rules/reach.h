// Where the mage can go while nothing else moves, the way there, and when a board has come to
// rest: what the floor solver and the players plan with, read by the rules' own walking rule.
#pragma once

#include <cstdint>
#include <vector>

#include "game/rules/board.h"

constexpr int kCells = kFloorWidth * kFloorHeight;
inline int cellIndex(int x, int y) { return y * kFloorWidth + x; }

// Something the mage can do from a cell he can reach: kick the block next to it toward `way`,
// or (`touch`) touch the crystal that way.
struct MageAction {
  int cellX = 0;
  int cellY = 0;
  Direction way;
  bool touch = false;
};

// The cells the mage can reach from where he stands while nothing else moves, walking as the
// rules move him: an arrow carries him on (he is not asked) while it leads to an open cell or
// the crystal; a block is kicked, never passed; fires, walls and wonder cells stay closed.
struct MageReach {
  static constexpr int kUnreached = -2;
  static constexpr int kStart = -1;
  int from[kCells];       // by cellIndex: the cell he comes from, kStart, or kUnreached
  Direction via[kCells];  // the way he takes from there
  uint64_t cells[(kCells + 63) / 64];  // the cells reached, one bit each by cellIndex
  std::vector<MageAction> actions;     // every kick and touch, in the order found
  bool reaches(int x, int y) const { return inGrid(x, y) && from[cellIndex(x, y)] != kUnreached; }
};

// Breadth first from the mage's cell, the ways tried in facing order; the mage must stand
// inside the grid.
void findMageReach(const Board& board, MageReach& reach);

// The answers that walk the mage from where he stands to a cell: standing on a cell of the
// route he wants `toward` it (on an arrow he is carried that way without being asked).
struct MageRoute {
  Direction toward[kCells] = {};
  bool onRoute[kCells] = {};  // the cells he passes, not the goal
};

// False when the reach does not hold the cell.
bool routeTo(const MageReach& reach, int x, int y, MageRoute& route);

// Where the mage and every block slot stand, to tell whether a step moved anything.
struct BoardPositions {
  int32_t blocks[kMaxBlocks][2];
  int32_t mage[2];
  static BoardPositions of(const Board& board);
  friend bool operator==(const BoardPositions&, const BoardPositions&) = default;
};

// Everything at rest: the mage stands off the arrows, every block stands aligned without a
// way. Only the player or a generator can set anything going again.
bool atRest(const Board& board);

// Watches a board stepped without the player for the moment it comes to rest: `atRest`, or,
// for the blocks that keep their way while they wait on an arrow or a generator (and a mage
// left on an arrow whose way is closed), the mage standing and every block aligned with no
// position changed since the last look. Look once a step.
class RestWatch {
 public:
  bool look(const Board& board);
  void forget() { seen_ = false; }

 private:
  BoardPositions last_{};
  bool seen_ = false;
};
