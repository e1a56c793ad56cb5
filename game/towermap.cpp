// The tower map: fade in, climb to the floor's height, "You are here", fade out to white.
#include "game/towermap.h"

#include <cstdlib>

#include "game/board_draw.h"
#include "game/dxapi.h"
#include "game/game_state.h"
#include "game/input.h"
#include "game/screen_logic.h"

namespace {

bool skipRequested() {
  // Both keys are read into locals first, so both calls run on each pass; joined directly with ||,
  // a true confirm would leave the escape read out.
  const bool confirm = inputConfirm();
  const bool escape = dx::dxkey(key::escape);
  return confirm || escape || dx::dxmouse.left || dx::dxmouse.right;
}

void moveClouds(TowerScene& scene, int (*speed)(int)) {
  for (int j = 0; j < 8; ++j) scene.cloudX[j] = cloudMoved(scene.cloudX[j], speed(j));
}

}  // namespace

void drawTowerScene(const TowerScene& scene) {
  using namespace dx;
  const int s = scene.scroll;
  // A scene row is shown at its row minus the scroll. Scroll 480 shows the lower pictures and 0
  // the upper ones. The order matters: clouds go over the sky and behind the tower.
  dxput(picture(picTowerBg1), 0, -s);
  dxput(picture(picTowerBg2), 0, 480 - s);
  for (int j = 0; j < 8; ++j)
    dxput(picture(j < 4 ? picCloud2 : picCloud1), scene.cloudX[j], scene.cloudY[j] - s);
  dxput(picture(picTower1), 0, -s);
  dxput(picture(picTower2), 0, 480 - s);
}

void towerMap() {
  using namespace dx;
  const int floor = currentFloor;
  const TowerMarker marker = towerMarker(floor);
  TowerScene scene;
  for (int j = 0; j < 8; ++j) {
    scene.cloudX[j] = std::rand() % 640;
    scene.cloudY[j] = cloudStartRow(j);
  }
  drawTowerScene(scene);
  dxfadein(0, 400);
  dxcursor(cursorArrow);

  bool skipped = false;
  while (towerClimbContinues(scene.scroll, marker.sceneRow)) {
    // Movement stays outside the dxtick test, so a pass that draws nothing still climbs: from 480,
    // scroll 0 would take 160 steps.
    scene.scroll -= 3;
    moveClouds(scene, cloudClimbSpeed);
    if (dxtick(60)) {
      drawTowerScene(scene);
      serviceFrame();
    }
    if (skipRequested()) {
      skipped = true;
      break;
    }
  }

  if (!skipped) {
    dxfont("ＭＳ 明朝", 30, 0, false, false, 0);
    dxcursor(cursorArrow);
    const int X = marker.column;
    // The scroll no longer changes from here, so the marker's place is worked out once: scene row
    // 400 at scroll 300 gives screen row 100.
    const int Y = marker.sceneRow - scene.scroll;
    const std::string label = towerLabel(floor);
    const char* here = dxtr("You are here");
    const uint32_t orange = dxrgb(255, 128, 0), blue = dxrgb(0, 0, 255);
    for (int k = 0; k < 360; ++k) {
      moveClouds(scene, cloudMarkerSpeed);
      if (dxtick(60)) {
        drawTowerScene(scene);
        // Each text is drawn first in blue, two pixels right and down, then in orange, which
        // leaves the blue as a shadow.
        dxtext(X + 2, Y + 2, here, blue);
        dxtext(X, Y, here, orange);
        dxtext(X + 77, Y + 32, label.c_str(), blue);
        dxtext(X + 75, Y + 30, label.c_str(), orange);
        // The arrow blinks: shown for the first 320 of every 500 milliseconds.
        if (dxtimems() % 500 < 320) dxput(picture(picTowerArrow), X + 160, Y + 30);
        serviceFrame();
      }
      if (skipRequested()) break;
    }
  }
  dxcursor(cursorWait);
  dxfadeout(dxrgb(255, 255, 255), 400);
}
