// The ending, from the crystal on the board to the last key press after the staff roll.
#include "game/ending.h"

#include "game/board_draw.h"
#include "game/dxapi.h"
#include "game/game_state.h"
#include "game/input.h"
#include "game/screen_logic.h"

namespace {

// The crystal at (cx, cy) glows faster and faster from the phase a (0..1999), which the
// board's own glow had when the ending began, then swells and fades once.
void glow(int cx, int cy, int a) {
  // f is the glow's speed and grows by about half a percent a pass, so the loop takes roughly 700
  // passes. The phase moves by f / 100: 16 at first, about 500 at the end.
  int f = 1600;
  while (f < 50000) {
    f += f / 200;
    if (!dx::dxtick(60)) continue;
    // Wraps at 2000, the same cycle that endingScreen takes from the clock, so the glow goes on
    // without a jump.
    a = (a + f / 100) % 2000;
    drawCrystalGlow(board, cx, cy, glowStrength(a));
    serviceFrame();
  }
  for (int s = 0; s <= 96; s += 4) {
    if (!dx::dxtick(60)) continue;
    drawCrystalGlow(board, cx, cy, s);
    serviceFrame();
  }
  for (int s = 100; s >= 2; s -= 2) {
    if (!dx::dxtick(60)) continue;
    drawCrystalGlow(board, cx, cy, s);
    serviceFrame();
  }
  // The fade stops at strength 2, so the plain picture finishes it. Cell (3, 5) lies at pixel (96,
  // 176), as the board starts 16 pixels down.
  dx::dxput(picture(picCrystal2), 32 * cx, 32 * cy + 16);
  serviceFrame();
}

void whiteFlash() {
  using namespace dx;
  {
    HeldBitmap screen = grabScreen();
    const uint32_t start = dxtimems();
    // Elapsed time is read anew for each frame, so the flash lasts one second at any frame rate.
    // Strength reaches at most 99; the dxclear after the loop makes the white complete.
    for (uint32_t e = 0; (e = dxtimems() - start) < 1000;) {
      dxputsolid(screen.get(), 0, 0);
      const int strength = static_cast<int>(e * 100 / 1000);
      if (dxstate.dxbpp < 16)
        dxfilldither(0, 0, 640, 480, white(), strength);
      else
        dxfillalpha(0, 0, 640, 480, white(), strength);
      serviceFrame();
    }
    dxclear(white());
    serviceFrame();
  }
  dxwait(2000);
  dxfadeout(0, 500);
}

void rays(dx::dxBitmap* tower) {
  using namespace dx;
  // Gives 25 * 4 = 100 triangles while the tower's strength falls from 100 to 1 over its white
  // silhouette.
  for (int k = 0; k <= 96; k += 4) {
    for (int i = 0; i < 4; ++i) {
      RayTriangle ray = rayTriangle(k, i);
      dxtriangle(ray.x0, ray.y0, ray.x1, ray.y1, ray.x2, ray.y2, white());
      dxputsilhouette(tower, 160, 0, white());
      if (dxstate.dxbpp >= 24)
        dxputalpha(tower, 160, 0, 100 - k - i);
      else
        dxputdither(tower, 160, 0, 100 - k - i);
      // The tick holds back only the poll, not the drawing: the triangles pile up on the screen,
      // and a skipped one would stay missing.
      if (dxtick(20)) dxpoll();
    }
  }
}

void roll() {
  using namespace dx;
  // Takes the spring picture that endingScreen left on the screen.
  HeldBitmap background = grabScreen();
  dxfont("ＭＳ ゴシック", 30, 0, false, false, 0);
  const uint32_t shadow = dxrgb(0, 128, 255);
  for (int t = 480;; --t) {
    if (dxtick(10)) {
      dxputsolid(background.get(), 0, 0);
      bool ended = false;
      for (int v = 0;; ++v) {
        const int u = rollLineTop(t, v);
        // Lines are taken from the top down, so the first one below the screen ends the frame.
        if (u >= 480) break;
        if (u < -40) continue;
        // Index rollLines marks the end of the roll and must be caught before rollText is read
        // with it.
        if (v == rollLines) {
          ended = true;
          break;
        }
        const char* text = dxtr(rollText[static_cast<size_t>(v)]);
        const int x = centredLeft(text);
        dxtext(x + 4, u + 4, text, shadow);
        dxtext(x, u, text, white());
      }
      serviceFrame();
      if (ended) break;
    }
  }
  dxwait(1000);
}

}  // namespace

void endingScreen() {
  using namespace dx;
  const Mage& mage = board.mage;
  // The crystal's cell is the mage's plus its step: from (4, 6) with step (0, -1) it is (4, 5).
  const int cx = mage.cellX + mage.dx, cy = mage.cellY + mage.dy;

  dxcursor(cursorArrow);
  // The glow's phase goes on from the board's, not from after the music's fade.
  const int phase = static_cast<int>(dxtimems() % 2000);
  board.dirty[mage.cellY][mage.cellX] = 1;
  drawBoard(board);
  serviceFrame();
  dxmidifade(1000);

  glow(cx, cy, phase);
  whiteFlash();

  // The screen serves as a workbench here: sky and tower are each put together from two halves,
  // grabbed, and cleared away before the scene is drawn.
  dxclear(0);
  dxputstretch(picture(picTowerBg1), 0, 0, 640, 240);
  dxputstretch(picture(picTowerBg2), 0, 240, 640, 240);
  HeldBitmap sky(dxgrab(0, 0, 640, 480, true));
  dxclear(0);
  dxputstretch(picture(picTower1), 0, 0, 320, 240);
  dxputstretch(picture(picTower2), 0, 240, 320, 240);
  HeldBitmap tower(dxgrab(0, 0, 320, 480, true));

  playSongPaced("MIDI_ENDING", nullptr);
  dxclear(0);
  dxpoll();
  dxput(sky.get(), 0, 0);
  dxput(tower.get(), 160, 0);
  dxfadein(0, 1000);
  dxwait(1000);

  rays(tower.get());

  dxwait(1000);
  dxfadeout(white(), 400);
  dxput(sky.get(), 0, 0);
  dxputsilhouette(tower.get(), 160, 0, white());
  dxfadein(white(), 400);

  for (int s = 0; s <= 98; s += 2) {
    if (!dxtick(60)) continue;
    dxputdither(sky.get(), 0, 0, s);
    dxpoll();
  }
  dxput(sky.get(), 0, 0);
  dxpoll();
  dxwait(500);

  for (int s = 0; s <= 99; ++s) {
    if (!dxtick(20)) continue;
    // Alpha mixes with what is already on the screen, so the sky is put back first; otherwise each
    // step would add to the last.
    if (dxstate.dxbpp >= 24) {
      dxput(sky.get(), 0, 0);
      dxputalpha(picture(picSpring), 0, 0, s);
    } else {
      dxputdither(picture(picSpring), 0, 0, s);
    }
    dxpoll();
  }
  dxput(picture(picSpring), 0, 0);
  dxpoll();
  // Neither picture is needed again, so both go before roll grabs its own full screen.
  tower.reset();
  sky.reset();
  dxwait(1000);

  roll();

  // The confirm key is read only now that the roll has ended.
  while (!inputConfirm() && !dxmouse.left) {
    dxtick(60);  // one frame a slot: the wait costs no processor
    serviceFrame();
  }
  dxfadeout(0, 1000);
  dxmidifade(1000);
  dxexit(0);
}
