// Board drawing: repaints the out-of-date cells, then the blocks and the mage row by row where
// the screen does not already show them; the crystal's glow over a fresh copy of what lies
// under it.
#include "game/board_draw.h"

#include <algorithm>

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

// The phases of the last drawBoard (-1 before the first), which the screen shows.
BoardPhases shownPhases = {-1, -1, -1};

constexpr int boardTop = 32;
constexpr int cellSize = 32;
constexpr int crystalRise = 16;  // the crystal's pictures reach this far into the cell above

// The row a moving thing is drawn with: the lowest row it reaches.
int drawRow(int pixelY) { return (pixelY + 31) / 32; }

// The crystal's floor, the crystal, and its glow at a strength (0..100) over both.
void paintCrystal(int X, int Y, int strength) {
  using namespace dx;
  dxput(picture(picFloor), X, Y);
  dxput(picture(picCrystal2), X, Y - crystalRise);
  dxputalpha(picture(picCrystal1), X, Y - crystalRise, strength);
}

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
    paintCrystal(X, Y, glowStrength(static_cast<int>(t % 2000)));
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

// The blocks and the mage drawn with a row: those whose lowest row it is.
void drawThings(const Board& board, int row, int magePhase) {
  for (const Block& block : board.blocks) {
    if (!block.live() || drawRow(block.pixelY) != row) continue;
    dx::dxput(picture(block.gold ? picGoldIce : picIce), block.pixelX, block.pixelY + boardTop);
  }
  const Mage& mage = board.mage;
  if (drawRow(mage.pixelY) == row)
    dx::dxput(picture(picMage1 + 2 * (mage.facing & 3) + magePhase), mage.pixelX,
              mage.pixelY + boardTop);
}

// What the screen shows of a block or the mage: where it was put last and with which picture
// (-1: nothing shown).
struct ShownThing {
  int32_t pixelX = 0, pixelY = 0;
  int picture = -1;
  bool operator==(const ShownThing&) const = default;
};

ShownThing shownBlocks[kMaxBlocks];
ShownThing shownMage;

// The cells of the grid a 32 x 32 picture at a board pixel position covers (none when it lies
// outside the grid).
struct CoveredCells {
  int left, top, right, bottom;  // inclusive
  bool any() const { return left <= right && top <= bottom; }
};

CoveredCells coveredCells(int32_t pixelX, int32_t pixelY) {
  auto cellOf = [](int32_t pixel) { return pixel >= 0 ? pixel / cellSize : -1; };
  return {std::max(cellOf(pixelX), 0), std::max(cellOf(pixelY), 0),
          std::min(cellOf(pixelX + cellSize - 1), kFloorWidth - 1),
          std::min(cellOf(pixelY + cellSize - 1), kFloorHeight - 1)};
}

template <class Each>
void forCovered(const CoveredCells& c, const Each& each) {
  for (int y = c.top; y <= c.bottom; ++y)
    for (int x = c.left; x <= c.right; ++x) each(x, y);
}

ShownThing blockShown(const Block& block) {
  if (!block.live()) return {};
  return {block.pixelX, block.pixelY, block.gold ? picGoldIce : picIce};
}

ShownThing mageShown(const Mage& mage, int magePhase) {
  return {mage.pixelX, mage.pixelY, picMage1 + 2 * (mage.facing & 3) + magePhase};
}

// A thing that changed since it was shown has the cells under its old picture painted
// afresh, which takes the old picture off the screen.
void markShownCells(Board& board, const ShownThing& shown, const ShownThing& now) {
  if (shown == now || shown.picture < 0) return;
  forCovered(coveredCells(shown.pixelX, shown.pixelY),
             [&](int x, int y) { board.dirty[y][x] = 1; });
}

// Puts a thing with its row unless the screen already shows it: it is put when it changed
// since it was shown, or when anything under it was painted in this pass (a cell, or a thing
// drawn before it), and then counts as painted over its cells for the things drawn after it.
// A put over the same picture gives the same pixels, so the screen is what putting every thing
// every frame would show.
void putChanged(const ShownThing& now, ShownThing& shown,
                bool (&painted)[kFloorHeight][kFloorWidth]) {
  if (now.picture < 0) {
    shown = now;
    return;
  }
  const CoveredCells cells = coveredCells(now.pixelX, now.pixelY);
  bool due = now != shown || !cells.any();
  if (!due) forCovered(cells, [&](int x, int y) { due = due || painted[y][x]; });
  if (!due) return;
  dx::dxput(picture(now.picture), now.pixelX, now.pixelY + boardTop);
  forCovered(cells, [&](int x, int y) { painted[y][x] = true; });
  shown = now;
}

// The blocks and the mage of a row that the screen does not show as they are.
void drawChangedThings(const Board& board, int row, int magePhase,
                       bool (&painted)[kFloorHeight][kFloorWidth]) {
  for (int slot = 0; slot < kMaxBlocks; ++slot) {
    const Block& block = board.blocks[slot];
    if (block.live() && drawRow(block.pixelY) == row)
      putChanged(blockShown(block), shownBlocks[slot], painted);
  }
  const Mage& mage = board.mage;
  if (drawRow(mage.pixelY) == row) putChanged(mageShown(mage, magePhase), shownMage, painted);
}

// Narrows the clipping to a rectangle for the holder's life.
class ClipTo {
 public:
  explicit ClipTo(const dx::Rect& r) : saved_(dx::dxstate.dxcliprect) {
    dx::Rect& clip = dx::dxstate.dxcliprect;
    clip = {std::max(clip.left, r.left), std::max(clip.top, r.top), std::min(clip.right, r.right),
            std::min(clip.bottom, r.bottom)};
  }
  ~ClipTo() { dx::dxstate.dxcliprect = saved_; }
  ClipTo(const ClipTo&) = delete;
  ClipTo& operator=(const ClipTo&) = delete;

 private:
  dx::Rect saved_;
};

}  // namespace

void loadPictures() {
  for (int i = 0; i < pictureCount; ++i) pictureTable[i] = dx::dxloadbmp(pictureNames[i]);
}

BoardPhases boardPhases(uint32_t t) {
  return {static_cast<int>((t % 160) / 80), static_cast<int>((t % 900) / 300),
          static_cast<int>((t % 500) / 250)};
}

void resetBoardPhases() {
  shownPhases = {-1, -1, -1};
  for (ShownThing& shown : shownBlocks) shown = {};
  shownMage = {};
}

void drawBoard(Board& board) {
  const uint32_t t = dx::dxtimems();
  const BoardPhases phases = boardPhases(t);
  const bool fireTurned = phases.fire != shownPhases.fire;
  const bool wonderTurned = phases.wonder != shownPhases.wonder;
  // Things that moved, changed or went: the cells under their old pictures are painted afresh.
  for (int slot = 0; slot < kMaxBlocks; ++slot)
    markShownCells(board, shownBlocks[slot], blockShown(board.blocks[slot]));
  markShownCells(board, shownMage, mageShown(board.mage, phases.mage));
  bool painted[kFloorHeight][kFloorWidth] = {};
  for (int y = 0; y < kFloorHeight; ++y) {
    for (int x = 0; x < kFloorWidth; ++x) {
      const int32_t v = board.cell[y][x];
      // The crystal's glow reaches into the cell above, which is painted afresh under it, or
      // the glow would pile up there frame after frame.
      const bool underGlow = y + 1 < kFloorHeight && board.cell[y + 1][x] == Crystal;
      bool repaint = board.dirty[y][x] != 0 || (v == Fire && fireTurned) ||
                     (v >= 800 && wonderTurned) || v == Crystal || underGlow;
      if (!repaint) continue;
      board.dirty[y][x] = 0;
      painted[y][x] = true;
      // The crystal's strength is read again when its cell is painted.
      paintCell(v, cellSize * x, boardTop + cellSize * y, phases,
                v == Crystal ? dx::dxtimems() : t);
    }
    drawChangedThings(board, y, phases.mage, painted);
  }
  shownPhases = phases;
}

void drawCrystalGlow(const Board& board, int cx, int cy, int strength) {
  const uint32_t t = dx::dxtimems();
  const BoardPhases phases = shownPhases.fire < 0 ? boardPhases(t) : shownPhases;
  const int X = cellSize * cx, Y = boardTop + cellSize * cy;
  ClipTo clip({X, Y - crystalRise, X + cellSize, Y + cellSize});
  // In the order drawBoard paints this part of the screen.
  if (cy > 0) {
    paintCell(board.cell[cy - 1][cx], X, Y - cellSize, phases, t);
    drawThings(board, cy - 1, phases.mage);
  }
  paintCrystal(X, Y, strength);
  drawThings(board, cy, phases.mage);
  drawThings(board, cy + 1, phases.mage);
}
