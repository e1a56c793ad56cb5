// The climb: music, progress record, tower map, title card with its dissolve, then play.
#include "game/climb.h"

#include "game/board_draw.h"
#include "game/dxapi.h"
#include "game/game_state.h"
#include "game/input.h"
#include "game/play.h"
#include "game/progress.h"
#include "game/screen_logic.h"
#include "game/towermap.h"

namespace {

// Called after setupFloor for each new floor, and writes only when the record rises. With
// bestFloor 7 and a climb begun at floor 5, nothing is saved until floor 8.
void raiseRecord() {
  if (currentFloor <= bestFloor) return;
  bestFloor = currentFloor;
  saveProgress(recordKeyName(recordKey), bestFloor, floorCount());
}

// The status bar with the floor's heading, made bold by drawing it twice one pixel apart.
void drawStatusBar(int floor) {
  dx::dxfont("ＭＳ Ｐ明朝", 32, 0, false, false, 0);
  const std::string heading = floorHeading(floor);
  const int half = dx::dxtextwidth(heading.c_str()) / 2;
  dx::dxfill(0, 0, 640, 32, dx::dxrgb(0, 128, 255));
  dx::dxtext(321 - half, 0, heading.c_str(), white());
  dx::dxtext(320 - half, 0, heading.c_str(), white());
}

void showTitleCard(bool newFloor) {
  using namespace dx;
  dxclear(0);
  drawStatusBar(currentFloor);
  drawBoard(board);
  // Grabbed before the name is drawn, so that the dissolve has a bare board to uncover.
  HeldBitmap plain = grabScreen();
  dxfont("Times New Roman", 120, 0, false, false, 0);
  drawShadowedCentred(floorName(currentFloor).c_str(), 160);

  const bool builtin = builtinSetLoaded();
  dxfadein(newFloor && builtin ? white() : black(), 400);
  dxcursor(cursorArrow);
  dxwait(1000);
  dxcursor(cursorWait);
  if (newFloor) {
    FloorMusic music = floorMusic(currentFloor, floorCount(), builtin);
    playSongPaced(music.intro.c_str(), music.loop.c_str());
  }
  HeldBitmap titled = grabScreen();
  // The titled picture goes from strength 100 down to 4; the last dxput removes what remains. A
  // pass without a tick draws nothing but still advances p.
  for (int p = 0; p <= 96; p += 6) {
    if (!dxtick(60)) continue;
    dxput(plain.get(), 0, 0);
    if (dxstate.dxbpp >= 16)
      dxputalpha(titled.get(), 0, 0, 100 - p);
    else
      dxputdither(titled.get(), 0, 0, 100 - p);
    serviceFrame();
  }
  dxput(plain.get(), 0, 0);
}

}  // namespace

void climbTower() {
  bool newFloor = true;
  for (;;) {
    if (newFloor) {
      dx::dxmidifade(1000);
      ++currentFloor;
      // Tested before setupFloor and raiseRecord, so the number past the last floor is neither
      // built nor recorded.
      if (currentFloor > floorCount()) return;
      setupFloor(currentFloor);
      raiseRecord();
      if (builtinSetLoaded()) {
        playSongPaced(nullptr, "MIDI_TOWER");
        towerMap();
        dx::dxmidifade(1000);
      }
    } else {
      // A repeat of the same floor: the board is rebuilt, but record, map and music change are
      // skipped.
      setupFloor(currentFloor);
    }
    showTitleCard(newFloor);
    dx::dxfont("ＭＳ ゴシック", 32, 0, false, false, 0);
    // True moves on to the next floor, false repeats this one.
    newFloor = playFloor();
    dx::dxcursor(cursorWait);
    dx::dxfadeout(0, 400);
  }
}
