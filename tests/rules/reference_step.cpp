// The floor step as it stood before its speed work, kept only to check the current step
// against: both must leave every board exactly alike.
#include "reference_step.h"

namespace reference {
namespace {

// Directions by random index: left, right, up, down.
constexpr Direction kRandomDirections[4] = {kLeft, kRight, kUp, kDown};

int facingCode(Direction d) {
  if (d.dy > 0) return 0;
  if (d.dx < 0) return 1;
  if (d.dy < 0) return 2;
  return 3;
}

bool inGrid(int x, int y) { return x >= 0 && y >= 0 && x < kFloorWidth && y < kFloorHeight; }

// The rules rely on a wall border; reading through these keeps a floor without one safe.
int32_t cellValue(const Board& b, int x, int y) { return inGrid(x, y) ? b.cell[y][x] : Wall; }
int32_t occupant(const Board& b, int x, int y) { return inGrid(x, y) ? b.occupancy[y][x] : -1; }
void setOccupant(Board& b, int x, int y, int32_t slot) {
  if (inGrid(x, y)) b.occupancy[y][x] = slot;
}
void markDirty(Board& b, int x, int y) {
  if (inGrid(x, y)) b.dirty[y][x] = 1;
}

// The four cells that a thing at this pixel position covers. The mage and the blocks only
// ever move into cells inside the grid (outside counts as closed), so these stay inside.
void markCovered(Board& b, int32_t px, int32_t py) {
  const int x0 = px >> 5, y0 = py >> 5, x1 = (px + 31) >> 5, y1 = (py + 31) >> 5;
  b.dirty[y0][x0] = 1;
  b.dirty[y0][x1] = 1;
  b.dirty[y1][x0] = 1;
  b.dirty[y1][x1] = 1;
}

bool aligned(int32_t px, int32_t py) { return ((px | py) & 31) == 0; }
bool isGenerator(int32_t v) { return v >= kGeneratorFirst && v <= kGeneratorLast; }
bool isAbsorber(int32_t v) { return v >= kAbsorberRest && v <= 999; }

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

inline bool closedToBlocks(const Board& b, int x, int y) {
  if (!inGrid(x, y)) return true;
  const int32_t v = b.cell[y][x];
  return b.occupancy[y][x] != -1 || v == Wall || isGenerator(v) ||
         (x == b.mage.cellX && y == b.mage.cellY);
}

// A: what the mage does when he stands between moves. Returns true on touching the crystal;
// sets `kicked` to the slot he kicked, if any.
bool decideMage(Board& b, WantedDirection wanted, int& kicked) {
  Mage& m = b.mage;
  Direction d = arrowOf(cellValue(b, m.cellX, m.cellY));
  bool carried = !d.none();
  for (;;) {
    if (!carried) {
      d = sanitized(wanted());
      if (!d.none()) m.facing = facingCode(d);
    }
    const int tx = m.cellX + d.dx;
    const int ty = m.cellY + d.dy;
    const int32_t slot = occupant(b, tx, ty);
    const int32_t v = cellValue(b, tx, ty);
    if (slot != -1) {
      if (carried) {
        carried = false;
        continue;
      }
      Block& block = b.blocks[slot];
      if (aligned(block.pixelX, block.pixelY)) {
        block.dx = d.dx;
        block.dy = d.dy;
        kicked = slot;
      }
      return false;
    }
    if (v == Crystal) {
      m.dx = d.dx;
      m.dy = d.dy;
      return true;
    }
    if (closedToBlocks(b, tx, ty) || v == Fire || v >= kGeneratorFirst) {
      if (carried) {
        carried = false;
        continue;
      }
      return false;
    }
    m.dx = d.dx;
    m.dy = d.dy;
    m.cellX = tx;
    m.cellY = ty;
    return false;
  }
}

// B: the mage moves 2 pixels a step.
void moveMage(Board& b) {
  Mage& m = b.mage;
  markCovered(b, m.pixelX, m.pixelY);
  m.pixelX += 2 * m.dx;
  m.pixelY += 2 * m.dy;
  if (aligned(m.pixelX, m.pixelY)) m.dx = m.dy = 0;
}

// C, for a block standing aligned in its cell: fires, arrows and waiting. Returns false when
// the block is gone or is left unchanged for this step.
bool decideBlock(Board& b, int slot, bool isKicked) {
  Block& k = b.blocks[slot];
  const int x = k.cellX;
  const int y = k.cellY;
  int32_t& v = b.cell[y][x];  // a live block always stands inside the grid
  if (v == Fire) {
    v = Empty;
    --b.firesLeft;
    if (!k.gold) {
      clearSlot(b, slot);
      setOccupant(b, x, y, -1);
      markDirty(b, x, y);
      return false;
    }
  }
  Direction f = arrowOf(v);
  bool waits = !f.none();
  if (!waits) {
    f = {k.dx, k.dy};
    waits = isGenerator(v);
  }
  if (closedToBlocks(b, x + f.dx, y + f.dy)) {
    if (waits && !isKicked) return false;
    if (waits) {
      f = {k.dx, k.dy};
      if (closedToBlocks(b, x + f.dx, y + f.dy)) return false;
    } else {
      f = kNone;
    }
  }
  k.dx = f.dx;
  k.dy = f.dy;
  if (!f.none()) {
    setOccupant(b, x, y, -1);
    setOccupant(b, x + f.dx, y + f.dy, slot);
    k.cellX = x + f.dx;
    k.cellY = y + f.dy;
  }
  return true;
}

// C, for one block with a direction: 8 pixels of motion, deciding first when aligned.
inline void moveBlock(Board& b, int slot, bool isKicked) {
  Block& k = b.blocks[slot];
  if (aligned(k.pixelX, k.pixelY) && !decideBlock(b, slot, isKicked)) return;
  markCovered(b, k.pixelX, k.pixelY);
  k.pixelX += 8 * k.dx;
  k.pixelY += 8 * k.dy;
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

// D, for one generator cell.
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

// D, for one absorber cell.
void runAbsorber(Board& b, int x, int y) {
  int32_t& v = b.cell[y][x];
  const int32_t slot = b.occupancy[y][x];
  if (slot != -1) {
    const Block& k = b.blocks[slot];
    if (aligned(k.pixelX, k.pixelY) && !k.gold) {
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

}  // namespace

bool stepBoard(Board& board, WantedDirection wanted, RandomSource random) {
  int kicked = -1;
  if (board.mage.dx == 0 && board.mage.dy == 0) {
    if (decideMage(board, wanted, kicked)) return true;
  }
  moveMage(board);
  for (int slot = 0; slot < kMaxBlocks; ++slot) {
    const Block& k = board.blocks[slot];
    if ((k.dx | k.dy) != 0 && slot != kicked) moveBlock(board, slot, false);
  }
  if (kicked >= 0 && (board.blocks[kicked].dx | board.blocks[kicked].dy) != 0)
    moveBlock(board, kicked, true);
  // Most floors hold few wonder cells or none; a quick count over the grid (which the
  // compiler does several cells at a time) skips the rest of D when there are none.
  const int32_t* cells = &board.cell[0][0];
  int32_t highest = 0;
  for (int i = 0; i < kFloorWidth * kFloorHeight; ++i)
    highest = cells[i] > highest ? cells[i] : highest;
  if (highest < kGeneratorFirst) return false;
  for (int y = 0; y < kFloorHeight; ++y) {
    for (int x = 0; x < kFloorWidth; ++x) {
      const int32_t v = board.cell[y][x];
      if (isGenerator(v)) runGenerator(board, x, y, random);
      else if (isAbsorber(v)) runAbsorber(board, x, y);
    }
  }
  return false;
}

}  // namespace reference
