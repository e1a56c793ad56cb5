// The mage's reach and routes, and the tests for a board at rest.
#include "game/rules/reach.h"

#include <algorithm>
#include <cstring>

// Works out where the mage can walk, what he can kick or touch on the way, the route to a cell,
// and whether a board has come to rest. findMageReach fills the `from` and `via` links breadth
// first, and routeTo follows them backward, so a reach must be filled before a route is asked of
// it. atRest judges one board by itself, while RestWatch also compares positions between looks.
void findMageReach(const Board& board, MageReach& reach) {
  std::fill(std::begin(reach.from), std::end(reach.from), MageReach::kUnreached);
  std::memset(reach.cells, 0, sizeof reach.cells);
  reach.actions.clear();
  int queue[kCells];
  int head = 0, tail = 0;
  const int start = cellIndex(board.mage.cellX, board.mage.cellY);
  reach.from[start] = MageReach::kStart;
  queue[tail++] = start;
  // A cell is marked when it is queued, so it enters the queue at most once and kCells slots are
  // enough. The first arrival wins, which makes the links shortest paths in cells.
  auto visit = [&](int from, int x, int y, Direction d) {
    const int i = cellIndex(x, y);
    if (reach.from[i] != MageReach::kUnreached) return;
    reach.from[i] = from;
    reach.via[i] = d;
    queue[tail++] = i;
  };
  while (head < tail) {
    const int c = queue[head++];
    reach.cells[c / 64] |= uint64_t(1) << (c % 64);
    const int x = c % kFloorWidth, y = c / kFloorWidth;
    const Direction carry = carriedWay(board, x, y);
    // A carrying arrow has a single exit, so the other ways are not tried and no kick is recorded
    // from it.
    if (!carry.none()) {
      if (mageFinds(board, x + carry.dx, y + carry.dy) == MageFinds::crystal)
        reach.actions.push_back({x, y, carry, true});
      else
        visit(c, x + carry.dx, y + carry.dy, carry);
      continue;
    }
    for (const Direction d : kFacingWays) {
      switch (mageFinds(board, x + d.dx, y + d.dy)) {
        case MageFinds::block:
          reach.actions.push_back({x, y, d, false});
          break;
        case MageFinds::crystal:
          reach.actions.push_back({x, y, d, true});
          break;
        case MageFinds::open:
          visit(c, x + d.dx, y + d.dy, d);
          break;
        case MageFinds::closed:
          break;
      }
    }
  }
}

bool routeTo(const MageReach& reach, int x, int y, MageRoute& route) {
  if (!reach.reaches(x, y)) return false;
  route = MageRoute{};
  // Walks back from the goal, noting at each earlier cell the way out of it. The start holds
  // kStart (-1), which ends the loop; a goal equal to the start gives an empty route.
  for (int c = cellIndex(x, y); reach.from[c] >= 0; c = reach.from[c]) {
    route.toward[reach.from[c]] = reach.via[c];
    route.onRoute[reach.from[c]] = true;
  }
  return true;
}

BoardPositions BoardPositions::of(const Board& board) {
  BoardPositions p;
  for (int i = 0; i < kMaxBlocks; ++i) {
    p.blocks[i][0] = board.blocks[i].pixelX;
    p.blocks[i][1] = board.blocks[i].pixelY;
  }
  p.mage[0] = board.mage.pixelX;
  p.mage[1] = board.mage.pixelY;
  return p;
}

namespace {

bool mageStanding(const Board& b) { return b.mage.dx == 0 && b.mage.dy == 0; }

bool blocksAligned(const Board& b) {
  for (const Block& k : b.blocks)
    if (k.live() && !isAligned(k.pixelX, k.pixelY)) return false;
  return true;
}

}  // namespace

bool atRest(const Board& board) {
  if (!mageStanding(board) ||
      !arrowDirection(cellAt(board, board.mage.cellX, board.mage.cellY)).none())
    return false;
  for (const Block& k : board.blocks)
    if (k.live() && (!isAligned(k.pixelX, k.pixelY) || k.dx != 0 || k.dy != 0)) return false;
  return true;
}

bool RestWatch::look(const Board& board) {
  if (!mageStanding(board) || !blocksAligned(board)) {
    // Any movement drops the remembered positions, so the next look cannot match an outdated one.
    seen_ = false;
    return false;
  }
  const BoardPositions now = BoardPositions::of(board);
  const bool same = seen_ && now == last_;
  last_ = now;
  seen_ = true;
  return same || atRest(board);
}
