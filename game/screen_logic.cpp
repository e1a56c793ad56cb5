// The screens' decisions and geometry: texts, steering, menus, the tower map, the ending's rays.
#include "game/screen_logic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dx/core/translate.h"

// Turns plain numbers such as a floor, a pointer position or a counter into the texts, menu
// choices, steering and geometry of the screens. The functions keep no state: the caller holds the
// selection, scroll and counters and passes them in. Floor names and headings share ordinalSuffix,
// and towerClimb builds on towerMarker and the stop test in the header.
const char* ordinalSuffix(int n) {
  if (n % 10 == 1 && n != 11) return "st";
  if (n % 10 == 2 && n != 12) return "nd";
  if (n % 10 == 3 && n != 13) return "rd";
  return "th";
}

std::string floorName(int n) {
  char text[64];
  std::snprintf(text, sizeof text, dx::dxtr("%d%s FLOOR"), n, ordinalSuffix(n));
  return text;
}

std::string floorHeading(int n) {
  char text[128];
  std::snprintf(text, sizeof text, dx::dxtr("Vardelin ～ The Vardelin　　%d%s FLOOR"), n,
                ordinalSuffix(n));
  return text;
}

std::string towerLabel(int n) {
  char text[64];
  std::snprintf(text, sizeof text, dx::dxtr("%3d階"), n);
  return text;
}

FloorMusic floorMusic(int floor, int floorCount, bool builtinSet) {
  if (builtinSet && floor == floorCount) return {"MIDI_LASTFLOOR", "MIDIL_LASTFLOOR"};
  // Floors count from 1, so 1 is taken off before the remainder and put back after: floor 8 gives
  // 8 and floor 9 gives 1 again.
  const int k = (floor - 1) % 8 + 1;
  return {"MIDI_" + std::to_string(k), "MIDIL_" + std::to_string(k)};
}

Way wantedWay(bool up, bool down, bool left, bool right) {
  int v = 0, h = 0;
  if (up) --v;
  if (down) ++v;
  if (left) --h;
  if (right) ++h;
  // Judged after opposite keys have cancelled, so up, down and left together still give left.
  if (h != 0 && v != 0) return {};
  return {h, v};
}

MouseSteer mouseSteer(int h, int v) {
  // Both parts must be small for no direction: (3, 15) gives none, (3, 16) steers down.
  if (std::abs(h) < 16 && std::abs(v) < 16) return {{0, 0}, PointerShape::Arrow};
  if (std::abs(v) > std::abs(h))
    return v < 0 ? MouseSteer{{0, -1}, PointerShape::Up} : MouseSteer{{0, 1}, PointerShape::Down};
  return h < 0 ? MouseSteer{{-1, 0}, PointerShape::Left} : MouseSteer{{1, 0}, PointerShape::Right};
}

// The order is the item numbering that titleItemAt returns and `greyed` is indexed by.
const char* const titleItemText[titleItems] = {DX_N("最初から始める"), DX_N("前の続きから始める"),
                                               DX_N("フロアセレクト"), DX_N("ＥＸＩＴ")};
const char* const pauseItemText[pauseItems] = {DX_N("続ける"), DX_N("やり直す"),
                                               DX_N("タイトル画面へ戻る")};

int titlePulse(int c) { return c <= 60 ? c + 20 : 140 - c; }
int pausePulse(int a) { return (a <= 60 ? a : 120 - a) + 20; }

TitleMenu makeTitleMenu(int32_t bestFloor) {
  TitleMenu menu;
  menu.greyed = {false, bestFloor == 1, bestFloor == 1, false};
  return menu;
}

int titleMenuStep(const TitleMenu& menu, int delta) {
  int s = menu.selection;
  // At most one full round, so the loop ends even with every item greyed, and the selection then
  // stays.
  for (int tries = 0; tries < titleItems; ++tries) {
    // Going up adds 3 instead of taking 1 away, which keeps the remainder from turning negative:
    // from item 0 it gives 3.
    s = (s + (delta < 0 ? titleItems - 1 : 1)) % titleItems;
    if (!menu.greyed[static_cast<size_t>(s)]) return s;
  }
  return menu.selection;
}

int titleItemAt(int x, int y) {
  // The bounds come before the division, which truncates toward zero: y = 119 would otherwise
  // count as item 0.
  if (x < 100 || x > 539 || y < 120 || y > 359) return -1;
  return (y - 120) / 60;
}

int pauseItemAt(int x, int y) {
  if (x < 100 || x > 531 || y < 200 || y > 379) return -1;
  return (y - 200) / 60;
}

SelectZone selectZoneAt(int x, int y, int floor, int32_t bestFloor) {
  if (y < 210 || y > 269) return SelectZone::None;
  // The side zones answer None when there is no floor to go to: Previous needs a floor above 1,
  // Next one below bestFloor.
  if (x >= 80 && x <= 139) return floor > 1 ? SelectZone::Previous : SelectZone::None;
  if (x >= 500 && x <= 559) return floor < bestFloor ? SelectZone::Next : SelectZone::None;
  if (x >= 140 && x <= 499) return SelectZone::Name;
  return SelectZone::None;
}

// Multiplies before dividing to keep the precision: floor 30 gives row 820 - 22200 / 50 = 376 and
// column 150 / 2 + 10 = 85.
TowerMarker towerMarker(int floor) { return {820 - 740 * floor / 50, 5 * floor / 2 + 10}; }

TowerClimb towerClimb(int floor) {
  const int d = towerMarker(floor).sceneRow;
  TowerClimb climb{480, 0};
  // For floor 30 the row is 376, so the climb runs while the scroll is at least 256: 75 steps,
  // ending at 255. A low floor such as 10, at row 672, takes no step. The start of 480 is a
  // multiple of 3, so the scroll can reach 0 exactly but not pass it.
  while (towerClimbContinues(climb.endScroll, d)) {
    climb.endScroll -= 3;
    ++climb.steps;
  }
  return climb;
}

int cloudMoved(int x, int speed) {
  x -= speed;
  // Adds the width instead of resetting, so the overshoot is kept: -199 moved by 3 becomes -202
  // and then 638.
  if (x < -200) x += 840;
  return x;
}

RayTriangle rayTriangle(int k, int i) {
  // The ray's middle angle in whole degrees, about 36.75 apart: k = 1 gives 36 and k = 3 gives
  // 110. The far vertices lie i degrees to either side; the sine is subtracted because rows grow
  // downward.
  const int c = 147 * k / 4;
  const double theta1 = (c + i) * 3.14 / 180;
  const double theta2 = (c - i) * 3.14 / 180;
  // Conversion to int truncates toward zero, as the far vertices need.
  return {360,
          280,
          static_cast<int>(1000 * std::cos(theta1) + 360),
          static_cast<int>(280 - 1000 * std::sin(theta1)),
          static_cast<int>(1000 * std::cos(theta2) + 360),
          static_cast<int>(280 - 1000 * std::sin(theta2))};
}

// Must hold exactly rollLines entries: more would not compile, and fewer would leave null pointers
// at the end.
const std::array<const char*, rollLines> rollText = {
    DX_N("こうして"),
    DX_N("ひとりの魔法使いのじ～さまの"),
    DX_N("活躍によってVardelinは消え去り"),
    DX_N("長い長い冬は終わって"),
    DX_N(" 世界に再び春がおとずれました。"),
    "",
    DX_N(" めでたし めでたし♪"),
    "",
    "",
    DX_N("－ ＳＴＡＦＦ －"),
    "",
    DX_N("ゲームデザイン"),
    DX_N("Vardelin Project"),
    "",
    DX_N("プログラム"),
    DX_N("Vardelin Project contributors"),
    "",
    DX_N("グラフィック"),
    DX_N("Vardelin Project contributors"),
    "",
    DX_N("ミュージック"),
    DX_N("Vardelin Project contributors"),
    "",
    DX_N("フロアデザイン"),
    DX_N("Vardelin Project"),
    DX_N("and its contributors"),
    DX_N("and everyone who sent a floor"),
    "",
    DX_N("スペシャルサンクス"),
    DX_N("Everyone who played"),
    "",
    "",
    "",
    DX_N("Vardelin ～ The Vardelin     "),
    "",
    DX_N("(C) The Vardelin Project"),
    DX_N("      All Rights Reserved."),
    "",
    "",
    DX_N("Thank you for your playing."),
    "",
    "",
    "",
};
