// The title screen: the intro with its glint and dimming, then the main menu.
#include "game/title.h"

#include <array>

#include "game/board_draw.h"
#include "game/dxapi.h"
#include "game/floorselect.h"
#include "game/game_state.h"
#include "game/input.h"
#include "game/progress.h"
#include "game/screen_logic.h"

namespace {

void dimScreen(int strength) {
  if (dx::dxstate.dxbpp == 8)
    dx::dxfilldither(0, 0, 640, 480, 0, strength);
  else
    dx::dxfillalpha(0, 0, 640, 480, 0, strength);
}

void playIntro() {
  using namespace dx;
  dxclear(0);
  dxput(picture(picTitle), 0, 0);
  dxfadein(0, 400);
  dxmidiplay("MIDI_TITLE", "MIDIL_TITLE", 0, true);

  dxcursor(cursorArrow);
  // Waits for the next frame slot too, so the wait costs no processor.
  while (!inputConfirm() && !dxmouse.left) {
    dxtick(60);
    serviceFrame();
  }
  dxcursor(cursorWait);

  // A band 100 pixels wide, leaning 45 degrees, shows the highlight overlay.
  for (int off = 150; off < 1120; off += 16) {
    if (!dxtick(60)) continue;
    dxclear(0);
    dxput(picture(picTitle), 0, 0);
    for (int row = 0; row < 480; ++row) {
      // The part of the band that lies on the picture (a part off it would draw nothing).
      int left = off - row, right = left + 100;
      if (left < 0) left = 0;
      if (right > 640) right = 640;
      if (right > left) dxputpart(picture(picTitleF), left, row, left, row, right - left, 1);
    }
    serviceFrame();
  }

  for (int p = 0; p <= 48; p += 2) {
    if (!dxtick(60)) continue;
    dxclear(0);
    dxput(picture(picTitle), 0, 0);
    dimScreen(p);
    serviceFrame();
  }
}

void drawMenuPicture(const TitleMenu& menu) {
  using namespace dx;
  dxclear(0);
  dxput(picture(picTitle), 0, 0);
  if (dxstate.dxbpp == 8)
    dxfilldither(0, 0, 640, 480, 0, 50);
  else
    dxfillhalf(0, 0, 640, 480, 0);
  dxfont("ＭＳ ゴシック", 40, 0, false, false, 0);
  for (int i = 0; i < titleItems; ++i) {
    uint32_t colour = menu.greyed[static_cast<size_t>(i)] ? dxrgb(128, 128, 128) : white();
    const char* text = dxtr(titleItemText[i]);
    dxtext(centredLeft(text), titleItemTop(i), text, colour);
  }
}

// An item's highlight frame (the rectangle from (100, 120 + 60 i) to (540, 180 + 60 i)) is
// four bars: top, bottom, left and right, each as x, y, width, height.
struct Bar {
  int x, y, width, height;
};

std::array<Bar, 4> frameBars(int item) {
  const int top = 60 * item;
  return {{{100, 120 + top, 440, 8},
           {100, 172 + top, 440, 8},
           {100, 128 + top, 8, 44},
           {532, 128 + top, 8, 44}}};
}

// The menu picture under each item's four bars, and the item whose frame is on the screen: a
// frame is drawn anew by putting back only the bars the last one covered, since nothing else
// on the screen changes.
struct MenuBackground {
  std::array<std::array<HeldBitmap, 4>, titleItems> items;
  int framed = -1;
};

MenuBackground grabMenuBackground() {
  MenuBackground background;
  for (int i = 0; i < titleItems; ++i) {
    const std::array<Bar, 4> bars = frameBars(i);
    for (size_t b = 0; b < bars.size(); ++b)
      background.items[static_cast<size_t>(i)][b].reset(
          dx::dxgrab(bars[b].x, bars[b].y, bars[b].width, bars[b].height, true));
  }
  return background;
}

void drawHighlight(MenuBackground& background, int selection, int pulse) {
  using namespace dx;
  if (background.framed >= 0) {
    const std::array<Bar, 4> bars = frameBars(background.framed);
    // Solid: the picture's black pixels are put back too.
    for (size_t b = 0; b < bars.size(); ++b)
      dxputsolid(background.items[static_cast<size_t>(background.framed)][b].get(), bars[b].x,
                 bars[b].y);
  }
  background.framed = selection;
  const int strength = titlePulse(pulse);
  for (const Bar& bar : frameBars(selection)) {
    if (dxstate.dxbpp == 8)
      dxfilldither(bar.x, bar.y, bar.width, bar.height, white(), strength);
    else
      dxfillalpha(bar.x, bar.y, bar.width, bar.height, white(), strength);
  }
  serviceFrame();
}

int runMenu(TitleMenu& menu) {
  MenuBackground background = grabMenuBackground();
  bool keyLock = false;
  int pulse = 0;
  for (;;) {
    pulse = (pulse + 1) % 120;
    if (dx::dxtick(60)) drawHighlight(background, menu.selection, pulse);
    if (keyLock) {
      const bool up = inputUp();
      const bool down = inputDown();
      const bool confirm = inputConfirm();
      if (up || down || confirm) continue;
      keyLock = false;
    }
    if (dx::dxmouse.shown) {
      int item = titleItemAt(dx::dxmouse.x, dx::dxmouse.y);
      if (item >= 0 && !menu.greyed[static_cast<size_t>(item)]) menu.selection = item;
    }
    if (inputUp()) {
      keyLock = true;
      menu.selection = titleMenuStep(menu, -1);
    }
    if (inputDown()) {
      keyLock = true;
      menu.selection = titleMenuStep(menu, +1);
    }
    if (dx::dxmouse.left || inputConfirm()) return menu.selection;
  }
}

}  // namespace

void titleScreen() {
  if (floorCount() == 1) {
    currentFloor = 0;
    return;
  }
  dx::dxcursor(cursorWait);
  if (!builtinSetLoaded())
    dx::dxmidiplay("MIDI_TITLE", "MIDIL_TITLE", 0, true);
  else
    playIntro();

  TitleMenu menu = makeTitleMenu(bestFloor);
  drawMenuPicture(menu);
  dx::dxcursor(cursorArrow);
  const int choice = runMenu(menu);
  dx::dxcursor(cursorWait);
  dx::dxfadeout(0, 400);

  switch (choice) {
    case 0:
      currentFloor = 0;
      break;
    case 1:
      currentFloor = bestFloor - 1;
      break;
    case 2:
      floorSelect();
      break;
    default:
      dx::dxexit(0);
  }
}
