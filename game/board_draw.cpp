// Board drawing: repaints the out-of-date cells, then the blocks and the mage row by row.
#include "game/board_draw.h"

#include "game/dxapi.h"
#include "game/screen_logic.h"

const char* const pictureNames[pictureCount] = {
    "BMP_MAGE1",      "BMP_MAGE2",   "BMP_MAGE3",   "BMP_MAGE4",    "BMP_MAGE5",    "BMP_MAGE6",
    "BMP_MAGE7",      "BMP_MAGE8",   "BMP_FLOOR",   "BMP_WALL",     "BMP_FIRE1",    "BMP_FIRE2",
    "BMP_ICE",        "BMP_UP",      "BMP_DOWN",    "BMP_LEFT",     "BMP_RIGHT",    "BMP_WONDER1",
    "BMP_WONDER2",    "BMP_WONDER3", "BMP_GOLDICE", "BMP_CRYSTAL1", "BMP_CRYSTAL2", "BMP_TOWERBG1",
    "BMP_TOWERBG2",   "BMP_TOWER1",  "BMP_TOWER2",  "BMP_SPRING",   "BMP_CLOUD1",   "BMP_CLOUD2",
    "BMP_TOWERARROW", "BMP_TITLE",   "BMP_TITLEF",
};

dx::dxBitmap* pictureTable[pictureCount] = {};

namespace {

int previousFirePhase = -1;
int previousWonderPhase = -1;

constexpr int boardTop = 32;
constexpr int cellSize = 32;

// The row a moving thing is drawn with: the lowest row it reaches.
int drawRow(int pixelY) { return (pixelY + 31) / 32; }

void paintCell(int value, int X, int Y, const BoardPhases& phases, uint32_t t) {
  using namespace dx;
  if (value == Empty) {
    dxput(picture(picFloor), X, Y);
  } else if (value == Wall) {
    dxput(picture(picWall), X, Y);
  } else if (value == Fire) {
    dxput(picture(picFloor), X, Y);
    dxput(picture(phases.fire == 0 ? picFire1 : picFire2), X, Y);
  } else if (value >= ArrowUp && value <= ArrowRight) {
    dxput(picture(picUp + (value - ArrowUp)), X, Y);
  } else if (value == Crystal) {
    dxput(picture(picFloor), X, Y);
    dxput(picture(picCrystal2), X, Y - 16);
    dxputalpha(picture(picCrystal1), X, Y - 16, glowStrength(static_cast<int>(t % 2000)));
  } else if (value >= 800 && value <= 899) {
    static constexpr int turn[3] = {picWonder3, picWonder2, picWonder1};
    dxput(picture(turn[phases.wonder]), X, Y);
    if (value < 832) {
      int k = (832 - value) / 2;
      dxputstretch(picture(picIce), X + 16 - k, Y + 16 - k, 2 * k, 2 * k);
    }
  } else if (value >= 900 && value <= 999) {
    static constexpr int turn[3] = {picWonder1, picWonder2, picWonder3};
    dxput(picture(turn[phases.wonder]), X, Y);
    if (value >= 901 && value < 932) {
      int k = (value - 900) / 2;
      dxputstretch(picture(picIce), X + 16 - k, Y + 16 - k, 2 * k, 2 * k);
    }
  }
  // Any other value has no picture: the cell keeps what the back buffer held.
}

}  // namespace

void loadPictures() {
  for (int i = 0; i < pictureCount; ++i) pictureTable[i] = dx::dxloadbmp(pictureNames[i]);
}

BoardPhases boardPhases(uint32_t t) {
  return {static_cast<int>((t % 160) / 80), static_cast<int>((t % 900) / 300),
          static_cast<int>((t % 500) / 250)};
}

void resetBoardPhases() {
  previousFirePhase = -1;
  previousWonderPhase = -1;
}

void drawBoard(Board& board) {
  const uint32_t t = dx::dxtimems();
  const BoardPhases phases = boardPhases(t);
  const bool fireTurned = phases.fire != previousFirePhase;
  const bool wonderTurned = phases.wonder != previousWonderPhase;
  for (int y = 0; y < kFloorHeight; ++y) {
    for (int x = 0; x < kFloorWidth; ++x) {
      const int32_t v = board.cell[y][x];
      bool repaint = board.dirty[y][x] != 0 || (v == Fire && fireTurned) ||
                     (v >= 800 && wonderTurned) || v == Crystal;
      if (!repaint) continue;
      board.dirty[y][x] = 0;
      // The crystal's strength is read again when its cell is painted.
      paintCell(v, cellSize * x, boardTop + cellSize * y, phases,
                v == Crystal ? dx::dxtimems() : t);
    }
    for (const Block& block : board.blocks) {
      if (!block.live() || drawRow(block.pixelY) != y) continue;
      dx::dxput(picture(block.gold ? picGoldIce : picIce), block.pixelX, block.pixelY + boardTop);
    }
    const Mage& mage = board.mage;
    if (drawRow(mage.pixelY) == y)
      dx::dxput(picture(picMage1 + 2 * (mage.facing & 3) + phases.mage), mage.pixelX,
                mage.pixelY + boardTop);
  }
  previousFirePhase = phases.fire;
  previousWonderPhase = phases.wonder;
}
