// The floor select: a dimmed preview of the floor under its heading, arrows, mouse zones.
#include "game/floorselect.h"

#include "game/board_draw.h"
#include "game/dxapi.h"
#include "game/game_state.h"
#include "game/input.h"
#include "game/progress.h"
#include "game/screen_logic.h"

namespace {

constexpr const char* previousArrow = "←";
constexpr const char* nextArrow = "→";

// Builds the still picture that floorSelect puts back under its highlights. It overwrites the
// shared board with floor n; climbTower sets the board up again before play.
HeldBitmap drawFloorScreen(int n) {
  using namespace dx;
  setupFloor(n);
  dxfont("ＭＳ Ｐ明朝", 32, 0, false, false, 0);
  const std::string heading = floorHeading(n);
  const int half = dxtextwidth(heading.c_str()) / 2;
  dxclear(0);
  dxfill(0, 0, 640, 32, dxrgb(0, 128, 255));
  dxtext(321 - half, 0, heading.c_str(), white());
  dxtext(320 - half, 0, heading.c_str(), white());
  // The screen was just cleared, so every cell must be marked for drawBoard to repaint it.
  for (auto& row : board.dirty)
    for (auto& flag : row) flag = 1;
  drawBoard(board);
  // Darkens board and heading before the name and arrows are drawn, which therefore stay bright.
  dxfillalpha(0, 0, 640, 480, 0, 30);
  dxfont("ＭＳ ゴシック", 60, 0, false, false, 0);
  const std::string name = floorName(n);
  dxtext(centredLeft(name.c_str()), 210, name.c_str(), white());
  // The arrows follow the same limits as the key tests in floorSelect: none to the left on floor
  // 1, none to the right on bestFloor.
  if (n > 1) dxtext(80, 210, previousArrow, white());
  if (n < bestFloor) dxtext(500, 210, nextArrow, white());
  HeldBitmap background = grabScreen();
  dxcursor(cursorArrow);
  return background;
}

bool anySelectInputHeld() {
  // Each input is asked before the results are joined, since || would skip the later calls, and a
  // held input also marks the mouse as not in use.
  const bool confirm = inputConfirm();
  const bool escape = dx::dxkey(key::escape);
  const bool left = inputLeft();
  const bool right = inputRight();
  return confirm || escape || left || right || dx::dxmouse.left || dx::dxmouse.right;
}

void highlight(int x, int width, const char* text, int textX) {
  dx::dxfillhalf(x, 210, width, 60, dx::dxrgb(255, 0, 128));
  dx::dxtext(textX, 210, text, white());
}

void choose(int n) {
  dx::dxfadeout(0, 400);
  // climbTower adds one before it plays, so choosing floor 5 leaves 4 here.
  currentFloor = n - 1;
}

}  // namespace

void floorSelect() {
  if (currentFloor < 1) currentFloor = 1;
  // Never show a floor beyond the ones reached (or loaded).
  if (currentFloor > bestFloor) currentFloor = bestFloor;
  dx::dxwait(500);
  for (;;) {
    const int n = currentFloor;
    HeldBitmap background = drawFloorScreen(n);
    // The picture is shown first, then the loop below waits for all inputs to be let go. A key
    // still held from the previous screen thus chooses nothing, and a held arrow moves one floor
    // only.
    serviceFrame();
    while (anySelectInputHeld()) serviceFrame();

    int next = n;  // the floor to show next, when it changes
    while (next == n) {
      if (inputConfirm()) {
        choose(n);
        return;
      }
      if (inputLeft() && n > 1) {
        next = n - 1;
        break;
      }
      if (inputRight() && n < bestFloor) {
        next = n + 1;
        break;
      }
      if (dx::dxmouse.right || dx::dxkey(key::escape)) {
        dx::dxcursor(cursorWait);
        dx::dxfadeout(0, 400);
        dx::dxmidifade(1000);
        throw reboot_exception();
      }
      if (dx::dxtick(60)) {
        // Wipes the highlight of the previous frame.
        dx::dxputsolid(background.get(), 0, 0);
        // The keys hide the mouse, so a pointer left lying on a zone highlights nothing while they
        // are in use.
        SelectZone zone = dx::dxmouse.shown
                              ? selectZoneAt(dx::dxmouse.x, dx::dxmouse.y, n, bestFloor)
                              : SelectZone::None;
        const bool click = dx::dxmouse.left;
        switch (zone) {
          case SelectZone::Previous:
            if (click)
              next = n - 1;
            else
              highlight(80, 60, previousArrow, 80);
            break;
          case SelectZone::Next:
            if (click)
              next = n + 1;
            else
              highlight(500, 60, nextArrow, 500);
            break;
          case SelectZone::Name:
            if (click) {
              dx::dxcursor(cursorWait);
              choose(n);
              return;
            } else {
              const std::string name = floorName(n);
              highlight(140, 360, name.c_str(), centredLeft(name.c_str()));
            }
            break;
          case SelectZone::None:
            break;
        }
        // The breaks above leave only the switch; this one leaves the loop once a click has
        // changed the floor.
        if (next != n) break;
        serviceFrame();
      }
    }
    background.reset();
    // Stays until drawFloorScreen has the next floor ready and sets the arrow again.
    dx::dxcursor(cursorWait);
    currentFloor = next;
  }
}
