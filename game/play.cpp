// One floor at 60 steps per second: steering by keys, joystick and mouse; taking kicks back;
// the pause menu.
#include "game/play.h"

#include <cstring>

#include "game/board_draw.h"
#include "game/dxapi.h"
#include "game/ending.h"
#include "game/game_state.h"
#include "game/input.h"
#include "game/screen_logic.h"

namespace {

KickHistory history;

// The controller buttons that undo and redo (the triggers; 0 to 9 confirm).
constexpr int undoButton = 11;
constexpr int redoButton = 12;

dx::DxCursor* cursorFor(PointerShape shape) {
  switch (shape) {
    case PointerShape::Up:
      return cursorUp;
    case PointerShape::Down:
      return cursorDown;
    case PointerShape::Left:
      return cursorLeft;
    case PointerShape::Right:
      return cursorRight;
    case PointerShape::Arrow:
      break;
  }
  return cursorArrow;
}

bool pauseRequested() {
  if (inputConfirm()) return true;
  if (dx::dxkey(key::escape) || dx::dxkey(key::f3)) return true;
  return dx::dxmouse.right;
}

// The keys' and joystick's wanted direction; all four are asked, in this order.
Direction keyboardDirection() {
  const bool up = inputUp();
  const bool down = inputDown();
  const bool left = inputLeft();
  const bool right = inputRight();
  Way way = wantedWay(up, down, left, right);
  return {way.dx, way.dy};
}

// Ends the floor with a message over the board, then fades to black.
void finishWith(const char* message, bool redrawBoard) {
  dx::dxcursor(cursorArrow);
  dx::dxfont("Times New Roman", 60, 0, false, false, 0);
  if (redrawBoard) drawBoard(board);
  drawShadowedCentred(message, 190);
  serviceFrame();
  dx::dxwait(500);
  dx::dxcursor(cursorWait);
  dx::dxfadeout(0, 400);
}

// Undoes or redoes one kick on the live floor; false when there is none to take. The whole
// board is marked for repainting, so the next frame shows nothing of the floor it replaced.
bool moveThroughHistory(HistoryMove move) {
  FloorState current{board, floorRandom};
  const bool moved = move == HistoryMove::undo ? history.undo(current) : history.redo(current);
  if (!moved) return false;
  board = current.board;
  floorRandom = current.random;
  std::memset(board.dirty, 1, sizeof board.dirty);
  return true;
}

// The history belongs to one play of a floor: however the play ends (cleared, retried, left
// for the title or the end of the program), it is forgotten.
struct HistoryScope {
  HistoryScope() { history.clear(); }
  ~HistoryScope() { history.clear(); }
};

void drawPauseFrame(dx::dxBitmap* background, int selection, int pass) {
  using namespace dx;
  dxputsolid(background, 0, 0);
  if (dxstate.dxbpp == 8)
    dxfillhalf(0, 0, 640, 480, 0);
  else
    dxfillalpha(0, 0, 640, 480, 0, 30);
  dxfont("Times New Roman", 80, 0, false, false, 0);
  const char* pause = dxtr("PAUSE");
  dxtext(centredLeft(pause), 80, pause, dxrgb(255, 255, 0));
  dxfont("ＭＳ ゴシック", 40, 0, false, false, 0);
  for (int i = 0; i < pauseItems; ++i) {
    const char* item = dxtr(pauseItemText[i]);
    dxtext(centredLeft(item), 210 + 60 * i, item, white());
  }
  const int strength = pausePulse(pass);
  const int top = 60 * selection;
  const int bars[4][4] = {{100, 200 + top, 440, 8},
                          {100, 252 + top, 440, 8},
                          {100, 208 + top, 8, 44},
                          {532, 208 + top, 8, 44}};
  for (const auto& bar : bars) {
    if (dxstate.dxbpp >= 16)
      dxfillalpha(bar[0], bar[1], bar[2], bar[3], white(), strength);
    else
      dxfilldither(bar[0], bar[1], bar[2], bar[3], white(), strength);
  }
  serviceFrame();
}

bool menuInputHeld() {
  const bool confirm = inputConfirm();
  const bool escape = dx::dxkey(key::escape);
  return confirm || escape || dx::dxmouse.left || dx::dxmouse.right;
}

}  // namespace

bool pauseMenu() {
  int selection = 1;
  int pass = 0;
  bool keyLock = false;
  dx::dxcursor(cursorArrow);
  HeldBitmap background(dx::dxgrab(0, 0, 640, 480, true));

  // The key that opened the menu does not close it.
  for (;;) {
    const bool confirm = inputConfirm();
    const bool escape = dx::dxkey(key::escape);
    if (!(confirm || escape || dx::dxmouse.right)) break;
    serviceFrame();
  }
  keyLock = false;

  while (!menuInputHeld()) {
    pass = (pass + 1) % 120;
    if (dx::dxtick(60)) drawPauseFrame(background.get(), selection, pass);
    if (inputUp()) {
      if (!keyLock) selection = (selection + 2) % pauseItems;
      keyLock = true;
    } else if (inputDown()) {
      if (!keyLock) selection = (selection + 1) % pauseItems;
      keyLock = true;
    } else {
      keyLock = false;
    }
    if (dx::dxmouse.shown) {
      int item = pauseItemAt(dx::dxmouse.x, dx::dxmouse.y);
      if (item >= 0) selection = item;
    }
  }

  dx::dxputsolid(background.get(), 0, 0);
  background.reset();
  const bool cancelled = dx::dxkey(key::escape) || dx::dxmouse.right;
  while (menuInputHeld()) serviceFrame();

  if (cancelled) return true;
  switch (selection) {
    case 0:
      serviceFrame();
      return true;
    case 1:
      finishWith(dx::dxtr("TRY AGAIN!"), false);
      return false;
    default:
      dx::dxcursor(cursorWait);
      dx::dxfadeout(0, 400);
      dx::dxmidifade(1000);
      if (floorCount() == 1) dx::dxexit(0);
      throw reboot_exception();
  }
}

const KickHistory& kickHistory() { return history; }

HistoryMove historyMoveHeld(const dx::JoyState& joy) {
  HistoryKeys keys;
  keys.backspace = dx::dxkey(key::backspace);
  keys.shift = dx::dxkey(key::leftShift) || dx::dxkey(key::rightShift);
  keys.u = dx::dxkey(key::u);
  keys.y = dx::dxkey(key::y);
  keys.undoButton = joy.buttons[undoButton] != 0;
  keys.redoButton = joy.buttons[redoButton] != 0;
  return historyMoveFor(keys);
}

bool playFloor() {
  const HistoryScope scope;
  HistoryRepeat historyKeys;
  FloorState beforeStep;
  Direction mouseDirection{};
  for (;;) {
    if (pauseRequested() && !pauseMenu()) return false;
    if (board.firesLeft == 0) {
      finishWith(dx::dxtr("CONGRATULATIONS!"), true);
      return true;
    }
    // A pass that undoes or redoes makes no step: the frame shows the floor as restored.
    const HistoryMove move = historyKeys.next(historyMoveHeld(joyState));
    if (move != HistoryMove::none && moveThroughHistory(move)) {
      if (dx::dxtick(60)) {
        drawBoard(board);
        serviceFrame();
      }
      continue;
    }
    if (!dx::dxmouse.left) {
      const Mage& mage = board.mage;
      MouseSteer steer =
          mouseSteer(dx::dxmouse.x - (mage.pixelX + 16), dx::dxmouse.y - (mage.pixelY + 48));
      mouseDirection = {steer.way.dx, steer.way.dy};
      dx::dxcursor(cursorFor(steer.shape));
    }
    auto wanted = [&]() -> Direction {
      return dx::dxmouse.left ? mouseDirection : keyboardDirection();
    };
    // A kick is made only by a mage standing between moves; the floor he stands on is kept
    // until the step tells whether he kicked.
    const bool standing = board.mage.dx == 0 && board.mage.dy == 0;
    if (standing) beforeStep = {board, floorRandom};
    int kicked = -1;
    if (stepBoard(wanted, &kicked)) endingScreen();
    if (standing && kickMoved(beforeStep.board, board, kicked)) history.recordKick(beforeStep);
    if (dx::dxtick(60)) {
      drawBoard(board);
      serviceFrame();
    }
  }
}
