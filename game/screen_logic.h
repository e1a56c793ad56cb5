// The screens' decisions and geometry, free of drawing, devices and clocks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// ---- Texts ----

// "st", "nd", "rd" or "th" for a floor number; only 11, 12 and 13 themselves are excepted.
const char* ordinalSuffix(int n);
// "7th FLOOR", and the status bar's "Vardelin ～ The Vardelin　　7th FLOOR".
std::string floorName(int n);
std::string floorHeading(int n);
// The tower map's label, the number right-aligned in three characters: "  7階".
std::string towerLabel(int n);

// The intro and loop songs of floor n: eight pairs in turn; the last floor of the built-in
// set has its own.
struct FloorMusic {
  std::string intro, loop;
};
FloorMusic floorMusic(int floor, int floorCount, bool builtinSet);

// ---- Steering ----

// A direction of the board: each part -1, 0 or +1; none is (0, 0).
struct Way {
  int dx = 0, dy = 0;
  friend bool operator==(const Way&, const Way&) = default;
};

// The keys' wanted direction: opposite keys cancel and a diagonal gives none.
Way wantedWay(bool up, bool down, bool left, bool right);

// Which cursor shows the mouse direction.
enum class PointerShape { Arrow, Up, Down, Left, Right };
struct MouseSteer {
  Way way;
  PointerShape shape = PointerShape::Arrow;
};
// The direction from the mage's picture centre toward the pointer: (h, v) is the pointer
// minus that centre. Within 15 pixels both ways: none; a tie between |h| and |v| goes sideways.
MouseSteer mouseSteer(int h, int v);

// ---- Menus ----

// Strength of the pulsing highlight for a counter c of 0..119: 20 up to 80 and back.
int titlePulse(int c);  // the title menu: c + 20 up to 60, then 140 - c
int pausePulse(int a);  // the pause menu: a + 20 up to 60, then 140 - a

// The title menu: four items, 1 and 2 greyed while no floor above the first was reached.
inline constexpr int titleItems = 4;
struct TitleMenu {
  std::array<bool, titleItems> greyed{};
  int selection = 0;
};
TitleMenu makeTitleMenu(int32_t bestFloor);
// One step up (delta -1) or down (+1), wrapping and skipping greyed items.
int titleMenuStep(const TitleMenu& menu, int delta);
// The item under the pointer, or -1 (x 100..539, y 120..359).
int titleItemAt(int x, int y);
extern const char* const titleItemText[titleItems];
// Text top of item i.
inline int titleItemTop(int i) { return 130 + 60 * i; }

// The pause menu: 0 continue, 1 retry, 2 back to the title; starts at 1.
inline constexpr int pauseItems = 3;
extern const char* const pauseItemText[pauseItems];
// The item under the pointer, or -1 (x 100..531, y 200..379).
int pauseItemAt(int x, int y);

// The floor select's mouse zones on the row y 210..269.
enum class SelectZone { None, Previous, Next, Name };
SelectZone selectZoneAt(int x, int y, int floor, int32_t bestFloor);

// ---- Tower map ----

struct TowerMarker {
  int sceneRow;  // d: the scene row of the floor
  int column;    // X
};
TowerMarker towerMarker(int floor);
// The scroll the climb ends at, and the number of climb steps taken (3 rows per step).
struct TowerClimb {
  int endScroll;
  int steps;
};
TowerClimb towerClimb(int floor);
// Whether the climb goes on at scroll s for marker row d.
inline bool towerClimbContinues(int s, int d) { return s >= d - 120 && s > 0; }
// Clouds: start row and the pixels cloud j moves left per step in the climb and marker phases.
inline int cloudStartRow(int j) { return (j % 4) * 160 - (j / 4) * 80 + 80; }
inline int cloudClimbSpeed(int j) { return j / 2 + 1; }
inline int cloudMarkerSpeed(int j) { return j / 4 + 2; }
// A cloud at x moved left by `speed`, wrapping 840 pixels right when it falls below -200.
int cloudMoved(int x, int speed);

// ---- Ending ----

// One ray's triangle: the centre (360, 280) and two far vertices.
struct RayTriangle {
  int x0, y0, x1, y1, x2, y2;
};
RayTriangle rayTriangle(int k, int i);
// The glow's pulse strength for a phase 0..1999 (also the board's crystal).
inline int glowStrength(int a) { return (a <= 1000 ? a : 2000 - a) / 10; }

// The staff roll: 43 lines, then the end marker.
inline constexpr int rollLines = 43;
extern const std::array<const char*, rollLines> rollText;
// The roll's first line top at roll position t, and the spacing.
inline int rollLineTop(int t, int line) { return t + 40 * line; }
