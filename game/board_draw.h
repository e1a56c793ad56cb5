// The game's pictures and the drawing of the board into the back buffer.
#pragma once

#include "dx/core/state.h"
#include "game/rules/board.h"

// Indices into pictureTable, in loading order.
enum Pic : int {
  picMage1 = 0,  // 0-7: two frames per facing (down, left, up, right)
  picFloor = 8,
  picWall,
  picFire1,
  picFire2,
  picIce,
  picUp,
  picDown,
  picLeft,
  picRight,
  picWonder1,
  picWonder2,
  picWonder3,
  picGoldIce,
  picCrystal1,  // glow, drawn translucent
  picCrystal2,
  picTowerBg1,
  picTowerBg2,
  picTower1,
  picTower2,
  picSpring,
  picCloud1,
  picCloud2,
  picTowerArrow,
  picTitle,
  picTitleF,
  pictureCount
};
static_assert(pictureCount == 33);

// The resource name of each picture, in index order.
extern const char* const pictureNames[pictureCount];
// The pictures; loaded once by loadPictures, alive until the program ends.
extern dx::dxBitmap* pictureTable[pictureCount];
inline dx::dxBitmap* picture(int index) { return pictureTable[index]; }

// Loads every picture in index order (a missing picture ends the program).
void loadPictures();

// The animation phases for a millisecond time t.
struct BoardPhases {
  int fire;    // 0, 1: every 80 ms
  int wonder;  // 0, 1, 2: every 300 ms
  int mage;    // 0, 1: every 250 ms
};
BoardPhases boardPhases(uint32_t t);

// Paints the cells that are out of date (dirty, under a block or the mage that moved or changed
// its picture since the last call, or animated cells whose phase changed, and every crystal),
// then, with the lowest row they reach, the blocks and the mage that changed or lie over a cell
// or thing painted in this call; clears the dirty flags it used. The screen is the same as if
// every block and the mage were put every call. The board fills the screen from y = 32.
void drawBoard(Board& board);
// Forgets the phases and the things of the previous call, so the next call repaints every
// animated cell and puts every block and the mage.
void resetBoardPhases();
// Draws the crystal of cell (cx, cy) with its glow at strength (0..100) over a fresh copy of
// everything under its pictures, as drawBoard last showed it: the cell above (which they reach
// into), the crystal's floor, and the blocks and the mage over those cells. Drawn frame after
// frame, the translucent glow therefore never piles up.
void drawCrystalGlow(const Board& board, int cx, int cy, int strength);
