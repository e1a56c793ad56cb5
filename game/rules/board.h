// The live state of a floor (Board, Mage, Block) and the rules that advance it by one step.
#pragma once

#include <cstdint>

#include "game/rules/floor_set.h"
#include "game/rules/function_ref.h"

// A direction (dx, dy), each part -1, 0 or +1; none is (0, 0).
struct Direction {
  int dx = 0;
  int dy = 0;
  bool none() const { return dx == 0 && dy == 0; }
  friend bool operator==(const Direction&, const Direction&) = default;
};

constexpr Direction kNone{0, 0};
constexpr Direction kDown{0, 1};
constexpr Direction kLeft{-1, 0};
constexpr Direction kUp{0, -1};
constexpr Direction kRight{1, 0};
// The four directions by facing code (0 down, 1 left, 2 up, 3 right).
constexpr Direction kFacingWays[4] = {kDown, kLeft, kUp, kRight};

// Generator cells hold their counter, absorbers theirs.
constexpr int32_t kGeneratorFirst = 800;
constexpr int32_t kGeneratorLast = 899;
constexpr int32_t kAbsorberRest = 900;
constexpr int32_t kAbsorberSwallowed = 930;

struct Mage {
  int32_t pixelX = 0;  // relative to the board's top-left corner
  int32_t pixelY = 0;
  int32_t dx = 0;  // step direction; (0, 0) at rest
  int32_t dy = 0;
  int32_t cellX = 0;  // already the target cell while he moves
  int32_t cellY = 0;
  int32_t facing = 0;  // 0 down, 1 left, 2 up, 3 right
};

// A slot whose pixelX is 0 is free (column 0 is wall, so no live block stands there).
struct Block {
  int32_t pixelX = 0;
  int32_t pixelY = 0;
  int32_t dx = 0;  // (0, 0) at rest
  int32_t dy = 0;
  int32_t cellX = 0;  // the cell it is registered in; already the target while it moves
  int32_t cellY = 0;
  uint8_t gold = 0;  // 1 for gold ice
  bool live() const { return pixelX != 0; }
};

struct Board {
  // Indexed [y][x]. The tile code, except: ice, gold ice and start cells hold Empty, a
  // generator holds its counter (800..899), an absorber its counter (900..930, resting at 900).
  int32_t cell[kFloorHeight][kFloorWidth];
  int32_t occupancy[kFloorHeight][kFloorWidth];  // slot registered in the cell, or -1
  uint8_t dirty[kFloorHeight][kFloorWidth];      // background to repaint; the drawing clears it
  Mage mage;
  Block blocks[kMaxBlocks];
  int32_t firesLeft = 0;  // fires and crystals at the start, less each fire put out
};

// Answers the player's wanted direction: none, up, down, left or right.
using WantedDirection = FunctionRef<Direction()>;
// A pseudo-random number, non-negative (the C library's rand by default; the game passes its
// own GameRandom).
using RandomSource = FunctionRef<int()>;

int cRandom();

void setupFloor(Board& board, const FLOORDATA& floor);

// Grid readers for floors without a wall border too: outside the grid every cell reads as a
// wall and holds no block.
inline bool inGrid(int x, int y) { return x >= 0 && y >= 0 && x < kFloorWidth && y < kFloorHeight; }
inline int32_t cellAt(const Board& board, int x, int y) {
  return inGrid(x, y) ? board.cell[y][x] : int32_t(Wall);
}
inline int32_t occupantAt(const Board& board, int x, int y) {
  return inGrid(x, y) ? board.occupancy[y][x] : -1;
}
inline bool isGenerator(int32_t cellValue) {
  return cellValue >= kGeneratorFirst && cellValue <= kGeneratorLast;
}
inline bool isAbsorber(int32_t cellValue) { return cellValue >= kAbsorberRest && cellValue <= 999; }
// On a cell's corner: both pixel coordinates multiples of 32.
inline bool isAligned(int32_t pixelX, int32_t pixelY) { return ((pixelX | pixelY) & 31) == 0; }

// True when the cell is closed to blocks: a registered block, a wall, a generator, the
// mage's cell. Cells outside the grid count as walls.
bool isBlocked(const Board& board, int x, int y);
// The same with the mage standing in (mageX, mageY) instead of his own cell.
bool isBlocked(const Board& board, int x, int y, int mageX, int mageY);

// What the mage finds in the cell he turns to. He kicks a block registered there (if it
// stands aligned), touches the crystal, walks into an open cell; a wall, a fire, a wonder cell
// or a cell outside the grid is closed. Where he stands himself is not looked at.
enum class MageFinds { open, block, crystal, closed };
MageFinds mageFinds(const Board& board, int x, int y);

// The way the arrow under (x, y) carries the mage standing there: the arrow's way while it
// leads to an open cell or the crystal; none without an arrow, or when the arrow leads to a
// block or a closed cell (then the player steers him, and he never kicks by an arrow).
Direction carriedWay(const Board& board, int x, int y);

// One step of the rules, in four phases, each a function of its own in board.cpp:
//   1. the mage's decision (`decideMage`), only while he stands between moves: carried on by
//      an arrow, or `wanted` is asked (at most once, and only then) and he turns, walks, kicks
//      or touches the crystal; on touching it the step ends there;
//   2. the mage's motion (`moveMage`): 2 pixels along his way;
//   3. the block pass (`moveBlocks`): every block with a way, in slot order and the kicked
//      block last, decides when aligned (fires, arrows, waiting) and moves 8 pixels;
//   4. the wonder cells (`runWonderCells`), row by row: generators count and make blocks,
//      absorbers swallow them.
// Returns true when the mage touched the crystal; the crystal's cell is then his cell plus his
// step direction. `kicked`, when given, receives the slot of the block the mage kicked in this
// step, or -1.
bool stepBoard(Board& board, WantedDirection wanted, RandomSource random = cRandom,
               int* kicked = nullptr);

// The direction of an arrow tile (4..7); none for anything else.
Direction arrowDirection(int32_t cellValue);
// The facing code of one of the four directions (0 down, 1 left, 2 up, 3 right).
int facingOf(Direction d);
