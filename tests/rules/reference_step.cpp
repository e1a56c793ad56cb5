// The floor rules restated plainly, one rule after the other in the order a step applies them,
// with nothing of the game's own step reused: the second reading that the step is checked
// against.
#include "reference_step.h"

namespace reference {
namespace {

struct Way {
  int dx;
  int dy;
};

constexpr Way kNoWay{0, 0};
// By random index: left, right, up, down.
constexpr Way kRandomWays[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

bool none(Way w) { return w.dx == 0 && w.dy == 0; }

// Arrow cells: up, down, left, right.
Way arrowWay(int32_t v) {
  switch (v) {
    case ArrowUp:
      return {0, -1};
    case ArrowDown:
      return {0, 1};
    case ArrowLeft:
      return {-1, 0};
    case ArrowRight:
      return {1, 0};
    default:
      return kNoWay;
  }
}

int facingCode(Way w) {
  if (w.dx == 0 && w.dy == 1) return 0;
  if (w.dx == -1 && w.dy == 0) return 1;
  if (w.dx == 0 && w.dy == -1) return 2;
  return 3;
}

// The answer is taken as one of the five directions: each part by its sign, and a diagonal
// as none.
Way asked(WantedDirection wanted) {
  const Direction d = wanted();
  const Way w{d.dx < 0 ? -1 : d.dx > 0 ? 1 : 0, d.dy < 0 ? -1 : d.dy > 0 ? 1 : 0};
  return w.dx != 0 && w.dy != 0 ? kNoWay : w;
}

bool inside(int x, int y) { return x >= 0 && x < kFloorWidth && y >= 0 && y < kFloorHeight; }

// Outside the grid there is wall and never a block.
int32_t valueOf(const Board& b, int x, int y) { return inside(x, y) ? b.cell[y][x] : Wall; }
int32_t slotIn(const Board& b, int x, int y) { return inside(x, y) ? b.occupancy[y][x] : -1; }

bool aligned(int32_t px, int32_t py) { return px % 32 == 0 && py % 32 == 0; }

bool generatorValue(int32_t v) { return v >= 800 && v <= 899; }
bool absorberValue(int32_t v) { return v >= 900 && v <= 999; }

// Closed to blocks: a registered block, a wall, a generator, the mage's cell.
bool closed(const Board& b, int x, int y) {
  if (!inside(x, y)) return true;
  return b.occupancy[y][x] != -1 || b.cell[y][x] == Wall || generatorValue(b.cell[y][x]) ||
         (x == b.mage.cellX && y == b.mage.cellY);
}

void dirty(Board& b, int x, int y) {
  if (inside(x, y)) b.dirty[y][x] = 1;
}

// The four cells that a thing standing at pixel (px, py) covers, all marked.
void dirtyAround(Board& b, int32_t px, int32_t py) {
  dirty(b, px / 32, py / 32);
  dirty(b, (px + 31) / 32, py / 32);
  dirty(b, px / 32, (py + 31) / 32);
  dirty(b, (px + 31) / 32, (py + 31) / 32);
}

void clear(Block& k) { k = Block{}; }

// The mage standing between moves. Returns true when he touches the crystal; `kicked` is the
// slot he kicks.
bool mageDecides(Board& b, WantedDirection wanted, int& kicked) {
  Mage& m = b.mage;
  Way w = arrowWay(valueOf(b, m.cellX, m.cellY));
  bool carried = !none(w);
  for (;;) {
    if (!carried) {
      w = asked(wanted);
      if (!none(w)) m.facing = facingCode(w);  // he turns even when he cannot go
    }
    const int x = m.cellX + w.dx;
    const int y = m.cellY + w.dy;
    const int32_t slot = slotIn(b, x, y);
    const int32_t v = valueOf(b, x, y);
    if (slot != -1) {
      if (carried) {
        carried = false;  // an arrow never makes him kick
        continue;
      }
      Block& k = b.blocks[slot];
      if (aligned(k.pixelX, k.pixelY)) {
        k.dx = w.dx;
        k.dy = w.dy;
        kicked = slot;
      }
      return false;
    }
    if (v == Crystal) {
      m.dx = w.dx;
      m.dy = w.dy;
      return true;
    }
    if (closed(b, x, y) || v == Fire || v >= 800) {
      if (carried) {
        carried = false;
        continue;
      }
      return false;
    }
    m.dx = w.dx;
    m.dy = w.dy;
    m.cellX = x;
    m.cellY = y;
    return false;
  }
}

void mageMoves(Board& b) {
  Mage& m = b.mage;
  if (m.dx == 0 && m.dy == 0) return;  // a standing mage marks nothing
  dirtyAround(b, m.pixelX, m.pixelY);
  m.pixelX += 2 * m.dx;
  m.pixelY += 2 * m.dy;
  if (aligned(m.pixelX, m.pixelY)) {
    m.dx = 0;
    m.dy = 0;
  }
}

// One block with a way.
void blockMoves(Board& b, int slot, bool isKicked) {
  Block& k = b.blocks[slot];
  if (aligned(k.pixelX, k.pixelY)) {
    const int x = k.cellX;
    const int y = k.cellY;
    if (b.cell[y][x] == Fire) {
      b.cell[y][x] = Empty;
      b.firesLeft -= 1;
      if (!k.gold) {
        clear(k);
        b.occupancy[y][x] = -1;
        dirty(b, x, y);
        return;
      }
    }
    const int32_t v = b.cell[y][x];
    Way f = arrowWay(v);
    bool waits = true;
    if (none(f)) {
      f = {k.dx, k.dy};
      waits = generatorValue(v);  // just out of a generator
    }
    if (closed(b, x + f.dx, y + f.dy)) {
      if (waits && !isKicked) return;
      if (waits) {
        f = {k.dx, k.dy};  // the kick's way
        if (closed(b, x + f.dx, y + f.dy)) return;
      } else {
        f = kNoWay;
      }
    }
    k.dx = f.dx;
    k.dy = f.dy;
    if (!none(f)) {
      b.occupancy[y][x] = -1;
      b.occupancy[y + f.dy][x + f.dx] = slot;
      k.cellX = x + f.dx;
      k.cellY = y + f.dy;
    }
  }
  dirtyAround(b, k.pixelX, k.pixelY);
  k.pixelX += 8 * k.dx;
  k.pixelY += 8 * k.dy;
}

bool hasWay(const Block& k) { return k.dx != 0 || k.dy != 0; }

void blocksMove(Board& b, int kicked) {
  for (int slot = 0; slot < kMaxBlocks; ++slot)
    if (slot != kicked && hasWay(b.blocks[slot])) blockMoves(b, slot, false);
  if (kicked != -1 && hasWay(b.blocks[kicked])) blockMoves(b, kicked, true);
}

// A new block's way: drawn until it leads to a cell open to blocks. A source that keeps
// drawing closed ways is given up on after 1000 draws for the first open way by index.
Way drawnWay(const Board& b, int x, int y, RandomSource random) {
  for (int draw = 0; draw < 1000; ++draw) {
    int index = random() % 4;
    if (index < 0) index += 4;
    const Way w = kRandomWays[index];
    if (!closed(b, x + w.dx, y + w.dy)) return w;
  }
  for (const Way w : kRandomWays)
    if (!closed(b, x + w.dx, y + w.dy)) return w;
  return kNoWay;
}

void generatorCounts(Board& b, int x, int y, RandomSource random) {
  int32_t& v = b.cell[y][x];
  dirty(b, x, y);
  const bool boxedIn =
      closed(b, x, y - 1) && closed(b, x, y + 1) && closed(b, x - 1, y) && closed(b, x + 1, y);
  if ((v == 800 || v == 832 || v == 833) && boxedIn) {
    if (v == 832) v = 833;
    return;
  }
  if (v != 800) {
    v -= 1;
    return;
  }
  for (int slot = 0; slot < kMaxBlocks; ++slot) {
    Block& k = b.blocks[slot];
    if (k.pixelX != 0) continue;
    const Way w = drawnWay(b, x, y, random);
    k = Block{};
    k.pixelX = 32 * x;
    k.pixelY = 32 * y;
    k.dx = w.dx;
    k.dy = w.dy;
    k.cellX = x;
    k.cellY = y;  // not registered: the wonder cell itself stays closed to blocks
    break;
  }
  v = 898;
}

void absorberCounts(Board& b, int x, int y) {
  int32_t& v = b.cell[y][x];
  const int32_t slot = b.occupancy[y][x];
  if (slot != -1) {
    Block& k = b.blocks[slot];
    if (aligned(k.pixelX, k.pixelY) && !k.gold) {
      clear(k);
      b.occupancy[y][x] = -1;
      v = 930;
      dirty(b, x, y);
      return;
    }
  }
  if (v > 900) {
    v -= 1;
    dirty(b, x, y);
  }
}

void wonderCellsWork(Board& b, RandomSource random) {
  for (int y = 0; y < kFloorHeight; ++y) {
    for (int x = 0; x < kFloorWidth; ++x) {
      if (generatorValue(b.cell[y][x]))
        generatorCounts(b, x, y, random);
      else if (absorberValue(b.cell[y][x]))
        absorberCounts(b, x, y);
    }
  }
}

}  // namespace

void setupFloor(Board& b, const FLOORDATA& floor) {
  b.firesLeft = 0;
  b.mage = Mage{};
  for (Block& k : b.blocks) clear(k);
  int next = 0;
  for (int y = 0; y < kFloorHeight; ++y) {
    for (int x = 0; x < kFloorWidth; ++x) {
      const uint8_t c = floor.tiles[y][x];
      b.cell[y][x] = c;
      b.occupancy[y][x] = -1;
      if (c == Ice || c == GoldIce) {
        b.cell[y][x] = Empty;
        if (next < kMaxBlocks) {  // blocks past the 200th are left out
          Block& k = b.blocks[next];
          k.pixelX = 32 * x;
          k.pixelY = 32 * y;
          k.cellX = x;
          k.cellY = y;
          k.gold = c == GoldIce ? 1 : 0;
          b.occupancy[y][x] = next;
          next += 1;
        }
      } else if (c == Fire || c == Crystal) {
        b.firesLeft += 1;
      } else if (c == Generator) {
        b.cell[y][x] = 899;
      } else if (c == Absorber) {
        b.cell[y][x] = 900;
      } else if (c == Start) {
        b.cell[y][x] = Empty;
        b.mage.cellX = x;
        b.mage.cellY = y;
      }
    }
  }
  b.mage.pixelX = 32 * b.mage.cellX;
  b.mage.pixelY = 32 * b.mage.cellY;
  for (auto& row : b.dirty)
    for (uint8_t& flag : row) flag = 1;
}

bool stepBoard(Board& b, WantedDirection wanted, RandomSource random, int* kicked) {
  int kickedSlot = -1;
  if (kicked) *kicked = -1;
  if (b.mage.dx == 0 && b.mage.dy == 0 && mageDecides(b, wanted, kickedSlot)) return true;
  if (kicked) *kicked = kickedSlot;
  mageMoves(b);
  blocksMove(b, kickedSlot);
  wonderCellsWork(b, random);
  return false;
}

}  // namespace reference
