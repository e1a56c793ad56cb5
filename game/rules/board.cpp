// The floor rules: building a board from a floor and advancing it by one step.
#include "game/rules/board.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Directions by random index: left, right, up, down.
constexpr Direction kRandomDirections[4] = {kLeft, kRight, kUp, kDown};

void markDirty(Board& b, int x, int y) {
  if (inGrid(x, y)) b.dirty[y][x] = 1;
}

// The four cells that a thing at this pixel position covers: the cell of its top-left
// corner, that of its bottom-right corner, and the other two corners' cells, which are the
// same two again unless it stands between both columns and rows (which no move makes). The
// mage and the blocks only ever move into cells inside the grid (outside counts as closed),
// so these stay inside.
inline void markCovered(Board& b, int32_t px, int32_t py) {
  uint8_t* dirty = &b.dirty[0][0];
  const int left = px >> 5, top = py >> 5, right = (px + 31) >> 5, bottom = (py + 31) >> 5;
  dirty[top * kFloorWidth + left] = 1;
  dirty[bottom * kFloorWidth + right] = 1;
  // One test, not two: whether a moving thing stands between columns or between rows
  // changes too often for a branch on each to be foreseen.
  if ((px & 31) * (py & 31) != 0) {
    dirty[top * kFloorWidth + right] = 1;
    dirty[bottom * kFloorWidth + left] = 1;
  }
}

// A caller's answer reduced to one of the five allowed directions.
Direction sanitized(Direction d) {
  const Direction c{d.dx > 0 ? 1 : d.dx < 0 ? -1 : 0, d.dy > 0 ? 1 : d.dy < 0 ? -1 : 0};
  return (c.dx != 0 && c.dy != 0) ? kNone : c;
}

void clearSlot(Board& b, int slot) { b.blocks[slot] = Block{}; }

// The arrow table and the block test, kept here so that the step can inline them.
inline Direction arrowOf(int32_t v) {
  static constexpr Direction kArrows[4] = {kUp, kDown, kLeft, kRight};  // codes 4..7
  return (v >= ArrowUp && v <= ArrowRight) ? kArrows[v - ArrowUp] : kNone;
}

inline bool closedWithMageAt(const Board& b, int x, int y, int mageX, int mageY) {
  if (!inGrid(x, y)) return true;
  const int32_t v = b.cell[y][x];
  return b.occupancy[y][x] != -1 || v == Wall || isGenerator(v) || (x == mageX && y == mageY);
}

inline bool closedToBlocks(const Board& b, int x, int y) {
  return closedWithMageAt(b, x, y, b.mage.cellX, b.mage.cellY);
}

// Phase 1, the mage's decision when he stands between moves. Returns true on touching the
// crystal; sets `kicked` to the slot he kicked, if any.
bool decideMage(Board& b, WantedDirection wanted, int& kicked) {
  Mage& m = b.mage;
  Direction d = carriedWay(b, m.cellX, m.cellY);
  const bool carried = !d.none();
  if (!carried) {
    d = sanitized(wanted());
    if (!d.none()) m.facing = facingOf(d);
  }
  const int tx = m.cellX + d.dx;
  const int ty = m.cellY + d.dy;
  MageFinds found = mageFinds(b, tx, ty);
  if (found == MageFinds::open && d.none()) found = MageFinds::closed;  // his own cell
  switch (found) {
    case MageFinds::block: {
      Block& block = b.blocks[b.occupancy[ty][tx]];
      if (isAligned(block.pixelX, block.pixelY)) {
        block.dx = d.dx;
        block.dy = d.dy;
        kicked = b.occupancy[ty][tx];
      }
      return false;
    }
    case MageFinds::crystal:
      m.dx = d.dx;
      m.dy = d.dy;
      return true;
    case MageFinds::closed:
      return false;
    case MageFinds::open:
      break;
  }
  m.dx = d.dx;
  m.dy = d.dy;
  m.cellX = tx;
  m.cellY = ty;
  return false;
}

// Phase 2, the mage's motion: 2 pixels a step. The cells he leaves are marked only when he
// moves; the drawing itself sees when his picture changes while he stands.
void moveMage(Board& b) {
  Mage& m = b.mage;
  if (m.dx == 0 && m.dy == 0) return;
  markCovered(b, m.pixelX, m.pixelY);
  m.pixelX += 2 * m.dx;
  m.pixelY += 2 * m.dy;
  if (isAligned(m.pixelX, m.pixelY)) m.dx = m.dy = 0;
}

// What the block pass reads over and over, worked out once per step: the grid as flat rows
// and the mage's cell as an index into them (-1 when he stands outside the grid). The mage
// does not move during the pass.
struct BlockPass {
  Board& board;
  int32_t* cells;
  int32_t* occupancy;
  int kicked;
  int mageCell;
};

BlockPass blockPassOf(Board& b, int kicked) {
  const Mage& m = b.mage;
  const int mageCell = inGrid(m.cellX, m.cellY) ? m.cellY * kFloorWidth + m.cellX : -1;
  return {b, &b.cell[0][0], &b.occupancy[0][0], kicked, mageCell};
}

// The block test of the pass: the same answer as closedToBlocks, read from the flat rows and
// against the mage's cell worked out once.
inline bool closedInPass(const BlockPass& pass, int x, int y) {
  if (unsigned(x) >= unsigned(kFloorWidth) || unsigned(y) >= unsigned(kFloorHeight)) return true;
  const int i = y * kFloorWidth + x;
  const int32_t v = pass.cells[i];
  return pass.occupancy[i] != -1 || v == Wall || isGenerator(v) || i == pass.mageCell;
}

// The block pass, for a block standing aligned in its cell: fires, arrows and waiting. Returns
// false when the block is gone or is left unchanged for this step. A live block always stands
// inside the grid, and a cell that is open to blocks is inside it too.
inline bool decideBlock(const BlockPass& pass, Block& k, int slot) {
  Board& b = pass.board;
  const int x = k.cellX;
  const int y = k.cellY;
  const int here = y * kFloorWidth + x;
  const int32_t under = pass.cells[here];
  if (under == Fire) {
    pass.cells[here] = Empty;
    --b.firesLeft;
    if (!k.gold) {
      k = Block{};
      pass.occupancy[here] = -1;
      b.dirty[y][x] = 1;
      return false;
    }
  }
  // An arrow turns the block and makes it wait while its way is closed; a block that has
  // just come out of a generator waits too.
  Direction f{k.dx, k.dy};
  bool waits = isGenerator(under);
  if (under >= ArrowUp && under <= ArrowRight) {
    f = arrowOf(under);
    waits = true;
  }
  if (closedInPass(pass, x + f.dx, y + f.dy)) {
    if (!waits) {
      f = kNone;
    } else if (slot != pass.kicked || closedInPass(pass, x + k.dx, y + k.dy)) {
      return false;  // waits, direction kept; a kicked block tries the kick's way first
    } else {
      f = {k.dx, k.dy};
    }
  }
  k.dx = f.dx;
  k.dy = f.dy;
  if (!f.none()) {
    pass.occupancy[here] = -1;
    pass.occupancy[here + f.dy * kFloorWidth + f.dx] = slot;
    k.cellX = x + f.dx;
    k.cellY = y + f.dy;
  }
  return true;
}

// The block pass, for one block with a direction: 8 pixels of motion, deciding first when aligned.
inline void moveBlock(const BlockPass& pass, Block& k, int slot) {
  if (isAligned(k.pixelX, k.pixelY) && !decideBlock(pass, k, slot)) return;
  const int32_t px = k.pixelX, py = k.pixelY, dx = k.dx, dy = k.dy;
  markCovered(pass.board, px, py);
  k.pixelX = px + 8 * dx;
  k.pixelY = py + 8 * dy;
}

// A block's direction as one word, nonzero exactly when it moves: the scan for moving blocks
// then reads one word a slot.
static_assert(offsetof(Block, dy) == offsetof(Block, dx) + sizeof(int32_t));
uint64_t wayWord(const Block& k) {
  uint64_t word;
  std::memcpy(&word, reinterpret_cast<const char*>(&k) + offsetof(Block, dx), sizeof word);
  return word;
}

bool moving(const Block& k) { return wayWord(k) != 0; }

// Phase 3, the block pass: every block with a direction, in slot order, the kicked one last. Most
// slots hold a resting block or none, so they are looked at eight at a time and a group in which
// nothing moves is passed over in one test. Handling a block changes no other block's direction, so
// a group's test stays true while its blocks are handled.
void moveBlocks(Board& b, int kicked) {
  static_assert(kMaxBlocks % 8 == 0);
  const BlockPass pass = blockPassOf(b, kicked);
  Block* k = b.blocks;
  for (int group = 0; group < kMaxBlocks; group += 8) {
    const Block* g = k + group;
    const uint64_t groupWays = wayWord(g[0]) | wayWord(g[1]) | wayWord(g[2]) | wayWord(g[3]) |
                               wayWord(g[4]) | wayWord(g[5]) | wayWord(g[6]) | wayWord(g[7]);
    if (groupWays == 0) continue;
    for (int slot = group; slot < group + 8; ++slot)
      if (moving(k[slot]) && slot != kicked) moveBlock(pass, k[slot], slot);
  }
  if (kicked >= 0 && moving(k[kicked])) moveBlock(pass, k[kicked], kicked);
}

int firstFreeSlot(const Board& b) {
  for (int i = 0; i < kMaxBlocks; ++i)
    if (!b.blocks[i].live()) return i;
  return -1;
}

// A new block's way, drawn among the open neighbours. The caller guarantees one is open; a
// source that keeps drawing closed ways is given up on after many draws, taking the first
// open way, so that no source can stall the step.
Direction drawDirection(const Board& b, int x, int y, RandomSource random) {
  for (int draw = 0; draw < 1000; ++draw) {
    const Direction d = kRandomDirections[((random() % 4) + 4) % 4];
    if (!closedToBlocks(b, x + d.dx, y + d.dy)) return d;
  }
  for (const Direction d : kRandomDirections)
    if (!closedToBlocks(b, x + d.dx, y + d.dy)) return d;
  return kNone;
}

// The wonder cells, for one generator cell.
void runGenerator(Board& b, int x, int y, RandomSource random) {
  int32_t& v = b.cell[y][x];
  markDirty(b, x, y);
  if (v == 800 || v == 832 || v == 833) {
    const bool boxedIn = closedToBlocks(b, x, y - 1) && closedToBlocks(b, x, y + 1) &&
                         closedToBlocks(b, x - 1, y) && closedToBlocks(b, x + 1, y);
    if (boxedIn) {
      if (v == 832) v = 833;
      return;
    }
  }
  if (v != 800) {
    --v;
    return;
  }
  const int slot = firstFreeSlot(b);
  if (slot >= 0) {
    // Not entered in the occupancy grid: the block registers when it first moves.
    const Direction d = drawDirection(b, x, y, random);
    Block& k = b.blocks[slot];
    k = Block{};
    k.pixelX = 32 * x;
    k.pixelY = 32 * y;
    k.dx = d.dx;
    k.dy = d.dy;
    k.cellX = x;
    k.cellY = y;
  }
  v = 898;
}

// The wonder cells, for one absorber cell.
void runAbsorber(Board& b, int x, int y) {
  int32_t& v = b.cell[y][x];
  const int32_t slot = b.occupancy[y][x];
  if (slot != -1) {
    const Block& k = b.blocks[slot];
    if (isAligned(k.pixelX, k.pixelY) && !k.gold) {
      clearSlot(b, slot);
      b.occupancy[y][x] = -1;
      v = kAbsorberSwallowed;
      markDirty(b, x, y);
      return;
    }
  }
  if (v > kAbsorberRest) {
    --v;
    markDirty(b, x, y);
  }
}

// Phase 4, the wonder cells. They are few, most rows hold none. Every tile code is below 512
// and every wonder cell above it, so one OR over a row (which the compiler does several cells
// at a time) tells when the row can be passed over; a negative value also sends it on to look.
// A wonder cell changes only its own value, and keeps it a wonder cell's.
void runWonderCells(Board& board, RandomSource random) {
  for (int y = 0; y < kFloorHeight; ++y) {
    const int32_t* row = board.cell[y];
    uint32_t bits = 0;
    for (int x = 0; x < kFloorWidth; ++x) bits |= uint32_t(row[x]);
    if (bits < 512) continue;
    for (int x = 0; x < kFloorWidth; ++x) {
      const int32_t v = row[x];
      if (v < kGeneratorFirst) continue;  // most cells, in one test
      if (isGenerator(v))
        runGenerator(board, x, y, random);
      else if (isAbsorber(v))
        runAbsorber(board, x, y);
    }
  }
}

}  // namespace

int cRandom() { return std::rand(); }

Direction arrowDirection(int32_t v) { return arrowOf(v); }

int facingOf(Direction d) {
  if (d.dy > 0) return 0;
  if (d.dx < 0) return 1;
  if (d.dy < 0) return 2;
  return 3;
}

void setupFloor(Board& board, const FLOORDATA& floor) {
  board.firesLeft = 0;
  board.mage = Mage{};
  for (Block& k : board.blocks) k = Block{};
  int nextSlot = 0;
  for (int y = 0; y < kFloorHeight; ++y) {
    for (int x = 0; x < kFloorWidth; ++x) {
      const uint8_t c = floor.tiles[y][x];
      int32_t& v = board.cell[y][x];
      v = c;
      board.occupancy[y][x] = -1;
      switch (c) {
        case Ice:
        case GoldIce:
          v = Empty;
          if (nextSlot < kMaxBlocks) {  // blocks past the 200th are left out
            Block& k = board.blocks[nextSlot];
            k.pixelX = 32 * x;
            k.pixelY = 32 * y;
            k.cellX = x;
            k.cellY = y;
            k.gold = c == GoldIce;
            board.occupancy[y][x] = nextSlot++;
          }
          break;
        case Fire:
        case Crystal:
          ++board.firesLeft;
          break;
        case Generator:
          v = kGeneratorLast;
          break;
        case Absorber:
          v = kAbsorberRest;
          break;
        case Start:
          v = Empty;
          board.mage.cellX = x;
          board.mage.cellY = y;
          break;
        default:
          break;
      }
    }
  }
  board.mage.pixelX = 32 * board.mage.cellX;
  board.mage.pixelY = 32 * board.mage.cellY;
  std::memset(board.dirty, 1, sizeof board.dirty);
}

bool isBlocked(const Board& board, int x, int y) { return closedToBlocks(board, x, y); }

bool isBlocked(const Board& board, int x, int y, int mageX, int mageY) {
  return closedWithMageAt(board, x, y, mageX, mageY);
}

MageFinds mageFinds(const Board& board, int x, int y) {
  if (occupantAt(board, x, y) != -1) return MageFinds::block;
  const int32_t v = cellAt(board, x, y);
  if (v == Crystal) return MageFinds::crystal;
  if (v == Wall || v == Fire || v >= kGeneratorFirst) return MageFinds::closed;
  return MageFinds::open;
}

Direction carriedWay(const Board& board, int x, int y) {
  const Direction a = arrowOf(cellAt(board, x, y));
  if (a.none()) return kNone;
  const MageFinds ahead = mageFinds(board, x + a.dx, y + a.dy);
  return ahead == MageFinds::open || ahead == MageFinds::crystal ? a : kNone;
}

bool stepBoard(Board& board, WantedDirection wanted, RandomSource random, int* kickedSlot) {
  int kicked = -1;
  if (kickedSlot) *kickedSlot = -1;
  if (board.mage.dx == 0 && board.mage.dy == 0) {
    if (decideMage(board, wanted, kicked)) return true;
  }
  if (kickedSlot) *kickedSlot = kicked;
  moveMage(board);
  moveBlocks(board, kicked);
  runWonderCells(board, random);
  return false;
}
