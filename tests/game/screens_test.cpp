// Whole screens run headless on the virtual clock with scripted keys: each scenario runs in
// a child process of its own (the library starts once per process and some scenarios end it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "dx/midi/output.h"
#include "dx/shell/testmode.h"
#include "game/board_draw.h"
#include "game/climb.h"
#include "game/dxapi.h"
#include "game/floorselect.h"
#include "game/game_state.h"
#include "game/input.h"
#include "game/play.h"
#include "game/progress.h"
#include "game/rules/floor_text.h"
#include "game/screen_logic.h"
#include "game/title.h"

namespace {

// Runs a scenario in a child process of its own, which must end with status 0. The child is
// started afresh (not forked), since the library runs threads.
template <class Scenario>
void expectScenario(Scenario scenario) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// In the child: a failed check ends it with status 1 and says why on standard error.
void require(bool condition, const std::string& what) {
  if (condition) return;
  std::fprintf(stderr, "scenario check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Virtual seconds after which a scenario is taken to hang.
constexpr uint32_t hangLimitMs = 600000;

uint32_t startTime = 0;
std::function<void(const uint32_t*)> onFrame;

// Starts the library in test mode at a depth, with the game's pictures and cursors. Music
// runs in silence (no SoundFont), the record goes to a fresh folder. With a locale, the texts
// come from the build's message catalogue for it.
void startSession(int bpp, const char* locale = nullptr) {
  if (locale) {
    setenv("LANG", locale, 1);
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    require(!dx::dxtranslation("vardelin", {VARDELIN_BINARY_DIR "/locale"}).empty(),
            std::string("a catalogue for ") + locale);
  }
  setenv("VARDELIN_SOUNDFONT", "/nonexistent/none.sf2", 1);
  char folder[] = "/tmp/vardelin-screens-XXXXXX";
  require(mkdtemp(folder) != nullptr, "temporary folder");
  setenv("XDG_DATA_HOME", folder, 1);
  // A present takes half a frame, as with a display's refresh: unpaced loops (fades, waits
  // for a key's release) then see time pass as they would on a real display.
  dx::TestModeOptions options;
  options.presentcostns = 8000000;
  dx::dxtestmode(options);
  require(dx::dxinit("Vardelin test", 640, 480, bpp, false), "dxinit");
  loadCursors();
  loadPictures();
  startTime = dx::dxtestnow();
  dx::dxtestonpresent([](const uint32_t* xrgb, int, int) {
    require(dx::dxtestnow() - startTime < hangLimitMs, "the screen did not finish");
    if (onFrame) onFrame(xrgb);
  });
  userName = "tester";
  bestFloor = 1;
  currentFloor = 0;
}

// Milliseconds of virtual time since the session started.
uint32_t now() { return dx::dxtestnow() - startTime; }

// A key pressed at `at` and released `hold` ms later (times relative to the session start).
void press(std::vector<dx::ScriptEvent>& script, uint32_t at, int code, uint32_t hold = 60) {
  script.push_back({startTime + at, dx::ScriptKind::keydown, code, 0, 0});
  script.push_back({startTime + at + hold, dx::ScriptKind::keyup, code, 0, 0});
}
// The same, from the moment of the call (for scripts that react to what is shown).
void pressNow(uint32_t after, int code, uint32_t hold = 60) {
  const uint32_t t = dx::dxtestnow() + after;
  dx::dxtestpush({t, dx::ScriptKind::keydown, code, 0, 0});
  dx::dxtestpush({t + hold, dx::ScriptKind::keyup, code, 0, 0});
}

FLOORDATA floorFrom(const char* rows) {
  FLOORDATA floor{};
  std::string error;
  require(floorFromText(rows, floor, error), "floor text: " + error);
  return floor;
}

// The mage beside an ice block with a fire further right: one press of Right clears it.
const char* const oneKickFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W.MI.....F.........W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "WWWWWWWWWWWWWWWWWWWW\n";

// A fire that no block reaches: the floor stays in play.
const char* const stuckFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W..................W\n"
    "W.M................W\n"
    "W..................W\n"
    "W..................W\n"
    "W.........F........W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "WWWWWWWWWWWWWWWWWWWW\n";

// The mage beside the crystal.
const char* const crystalFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W........MC........W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "WWWWWWWWWWWWWWWWWWWW\n";

void loadSet(std::initializer_list<const char*> floors, const char* key) {
  floorSet = FloorSet{};
  for (const char* rows : floors) floorSet.floors.push_back(floorFrom(rows));
  floorSet.header.floorCount = static_cast<int32_t>(floorSet.floors.size());
  std::snprintf(recordKey, sizeof recordKey, "%s", key);
}

uint32_t at(const uint32_t* xrgb, int x, int y) { return xrgb[y * 640 + x] & 0xFFFFFF; }
int brightness(uint32_t rgb) { return int(rgb >> 16 & 255) + int(rgb >> 8 & 255) + int(rgb & 255); }

// Runs the game code; the program's own end (dxexit) comes back as its exit status.
int runToEnd(const std::function<void()>& body) {
  try {
    body();
  } catch (const dx::dx_terminate_exception&) {
    return dx::dxexitcode();
  }
  return -1;
}

// The back buffer's pixel at (x, y), and a picture's.
uint32_t screenPixel(int x, int y) { return dx::dxreadpixel(*dx::dxbackbuffer, x, y); }
uint32_t picturePixel(int index, int x, int y) {
  return dx::dxreadpixel(*dx::dxsurfacepicture(picture(index)), x, y);
}
// A pixel of the ice picture that is not transparent, in its lowest rows.
std::pair<int, int> solidIcePixel() {
  for (int y = 31; y >= 24; --y)
    for (int x = 8; x < 24; ++x)
      if (picturePixel(picIce, x, y) != 0) return {x, y};
  require(false, "the ice picture has solid pixels near its bottom");
  return {0, 0};
}

TEST(BoardDrawing, RepaintsOnlyWhatIsOutOfDateAndDrawsMovingThingsWithTheLowerRow) {
  auto scenario = [=] {
    startSession(16);
    loadSet({stuckFloor}, "one.flr");
    setupFloor(1);
    board.cell[5][5] = 0x20;  // a code without a picture
    dx::dxclear(0);
    resetBoardPhases();
    drawBoard(board);
    for (auto& row : board.dirty)
      for (uint8_t flag : row) require(flag == 0, "every dirty flag is cleared");
    require(screenPixel(7, 32 + 9) == picturePixel(picWall, 7, 9), "a wall cell shows the wall");
    require(screenPixel(5 * 32 + 16, 32 + 5 * 32 + 16) == 0,
            "a cell without a picture stays black");

    // A cell that nobody marked keeps what the back buffer holds.
    const uint32_t mark = dx::dxrgb(255, 0, 255);
    dx::dxfill(8 * 32, 32 + 8 * 32, 32, 32, mark);
    drawBoard(board);
    require(screenPixel(8 * 32 + 3, 32 + 8 * 32 + 3) == mark, "an unmarked cell is not repainted");
    board.dirty[8][8] = 1;
    drawBoard(board);
    require(screenPixel(8 * 32 + 3, 32 + 8 * 32 + 3) == picturePixel(picFloor, 3, 3),
            "a marked cell is repainted");

    // A block between rows 3 and 4 is drawn after row 4's cells, so both rows show it.
    Block& block = board.blocks[0];
    block = Block{};
    block.pixelX = 10 * 32;
    block.pixelY = 3 * 32 + 8;
    block.cellX = 10;
    block.cellY = 4;
    block.dy = 1;
    board.dirty[3][10] = board.dirty[4][10] = 1;
    drawBoard(board);
    auto [ix, iy] = solidIcePixel();
    require(block.pixelY + iy >= 4 * 32, "the pixel lies in row 4");
    require(screenPixel(block.pixelX + ix, 32 + block.pixelY + iy) == picturePixel(picIce, ix, iy),
            "the block's lower part shows over row 4");

    // Wonder cells: a generator's ice grows toward 32 x 32, an absorber's shrinks; both centred.
    const BoardPhases phases = boardPhases(dx::dxtimems());
    const int generatorTurn[3] = {picWonder3, picWonder2, picWonder1};
    const int absorberTurn[3] = {picWonder1, picWonder2, picWonder3};
    struct Wonder {
      int value, halfSide, wonderPicture;
    } wonders[] = {{816, 8, generatorTurn[phases.wonder]}, {920, 10, absorberTurn[phases.wonder]}};
    for (const Wonder& w : wonders) {
      board.cell[10][4] = w.value;
      board.dirty[10][4] = 1;
      drawBoard(board);
      const int X = 4 * 32, Y = 32 + 10 * 32;
      const int outside = 16 - w.halfSide - 1;
      require(screenPixel(X + outside, Y + 16) == picturePixel(w.wonderPicture, outside, 16),
              "the wonder picture shows around the ice of " + std::to_string(w.value));
      const int inside = 16 - w.halfSide + 1;
      require(screenPixel(X + inside, Y + 16) != picturePixel(w.wonderPicture, inside, 16),
              "the ice reaches out to its size for " + std::to_string(w.value));
      bool iceInMiddle = false;
      for (int sy = 14; sy <= 18; ++sy)
        for (int sx = 14; sx <= 18; ++sx)
          iceInMiddle = iceInMiddle || screenPixel(X + 16, Y + 16) == picturePixel(picIce, sx, sy);
      require(iceInMiddle, "the ice shows in the middle of " + std::to_string(w.value));
    }
    std::_Exit(0);
  };
  expectScenario(scenario);
}

// Two crystals with plain floor above them.
const char* const twoCrystalFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..C.......M....C..W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "WWWWWWWWWWWWWWWWWWWW\n";

// The crystal's pictures reach 16 pixels into the cell above; its glow is translucent.
struct CrystalArea {
  int x, top;  // screen position of the pictures' top-left corner
  uint32_t pixel(int px, int py) const { return screenPixel(x + px, top + py); }
};
CrystalArea crystalArea(int cx, int cy) { return {32 * cx, 32 + 32 * cy - 16}; }

// Both crystals' areas show the same pixels.
void requireSameArea(const CrystalArea& a, const CrystalArea& b, const std::string& when) {
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 32; ++x)
      require(a.pixel(x, y) == b.pixel(x, y), when + ": the crystals' areas differ at " +
                                                  std::to_string(x) + "," + std::to_string(y));
}

// Pixels of the pictures where the glow shows over what lies beneath: the glow there and the
// crystal not, in the part over the cell above (rows 0 to 15) or over the crystal's own floor.
std::vector<std::pair<int, int>> glowOnlyPixels(int fromRow, int toRow) {
  std::vector<std::pair<int, int>> found;
  for (int y = fromRow; y < toRow; ++y)
    for (int x = 0; x < 32; ++x)
      if (picturePixel(picCrystal1, x, y) != 0 && picturePixel(picCrystal2, x, y) == 0)
        found.push_back({x, y});
  return found;
}

TEST(BoardDrawing, TheCrystalsGlowNeverPilesUpOverTheCellAbove) {
  auto scenario = [=] {
    startSession(32);
    loadSet({twoCrystalFloor}, "two.flr");
    setupFloor(1);
    dx::dxclear(0);
    resetBoardPhases();
    drawBoard(board);
    const auto above = glowOnlyPixels(0, 16);
    require(!above.empty(), "the glow reaches past the crystal into the cell above");
    // Crystal B's cell above is marked every frame, so it is painted afresh under the glow;
    // crystal A's is left to drawBoard. Both must show the same at every strength.
    const CrystalArea a = crystalArea(3, 6), b = crystalArea(16, 6);
    std::vector<int> strengths;
    for (int frame = 0; frame < 150; ++frame) {
      dx::dxvirtualclock().advance(16 * 1000000ull);
      board.dirty[5][16] = 1;
      drawBoard(board);
      requireSameArea(a, b, "frame " + std::to_string(frame));
      strengths.push_back(glowStrength(static_cast<int>(dx::dxtimems() % 2000)));
    }
    // The frames went through the whole pulse.
    require(*std::min_element(strengths.begin(), strengths.end()) < 5 &&
                *std::max_element(strengths.begin(), strengths.end()) > 95,
            "the glow rose and fell");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(BoardDrawing, TheEndingsGlowIsDrawnOverAFreshCopyOfWhatLiesUnderIt) {
  auto scenario = [=] {
    startSession(16);
    loadSet({twoCrystalFloor}, "two.flr");
    setupFloor(1);
    dx::dxclear(0);
    drawBoard(board);
    // Crystal B is painted by hand each time: the floor under and above it, the crystal, the
    // glow. Crystal A by drawCrystalGlow, over and over at changing strengths.
    const CrystalArea a = crystalArea(3, 6), b = crystalArea(16, 6);
    for (int step = 0; step < 80; ++step) {
      const int strength = (step * 37) % 101;
      dx::dxput(picture(picFloor), b.x, b.top - 16);
      dx::dxput(picture(picFloor), b.x, b.top + 16);
      dx::dxput(picture(picCrystal2), b.x, b.top);
      dx::dxputalpha(picture(picCrystal1), b.x, b.top, strength);
      drawCrystalGlow(board, 3, 6, strength);
      requireSameArea(a, b, "strength " + std::to_string(strength));
    }
    // Nothing outside the crystal's pictures is touched.
    const uint32_t mark = dx::dxrgb(255, 0, 255);
    dx::dxfill(a.x - 32, a.top - 16, 96, 80, mark);
    drawCrystalGlow(board, 3, 6, 50);
    require(screenPixel(a.x - 1, a.top + 20) == mark && screenPixel(a.x + 32, a.top + 20) == mark &&
                screenPixel(a.x + 5, a.top - 1) == mark && screenPixel(a.x + 5, a.top + 48) == mark,
            "the pixels around the crystal's pictures stay");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

// A floor where everything moves: blocks on arrows, fires, a generator and an absorber, gold
// ice, a crystal; every cell has a picture.
const char* const busyFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W.I..>..I...v..O...W\n"
    "W..I...I..F....I...W\n"
    "W.>..I....I..<...I.W\n"
    "W...G.....M.....A..W\n"
    "W.I...^..I..I....F.W\n"
    "W..O....I.....I....W\n"
    "W.....F.....>...I..W\n"
    "W..I....v.I........W\n"
    "W...I........C.I...W\n"
    "W.<...I..I.....^...W\n"
    "W....I....F...I..I.W\n"
    "W.I.....I....I.....W\n"
    "WWWWWWWWWWWWWWWWWWWW\n";

// Frame after frame of random play, with the mage often standing through his picture's turns:
// what drawBoard shows, drawing only what changed, is what painting every cell and putting
// every thing shows.
TEST(BoardDrawing, DrawingOnlyWhatChangedShowsTheSameAsAFullRepaint) {
  auto scenario = [=] {
    startSession(32);
    loadSet({busyFloor}, "busy.flr");
    setupFloor(1);
    dx::dxclear(0);
    resetBoardPhases();
    drawBoard(board);
    std::mt19937 draws(7);
    Direction held{};
    int holdLeft = 0;
    auto wanted = [&]() -> Direction {
      if (holdLeft-- <= 0) {
        static constexpr Direction ways[5] = {{0, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        held = ways[draws() % 5];
        holdLeft = int(draws() % 60);
      }
      return held;
    };
    for (int frame = 0; frame < 1500; ++frame) {
      int kicked = -1;
      if (stepBoard(wanted, &kicked) || board.firesLeft == 0) setupFloor(1);
      dx::dxvirtualclock().advance(uint64_t(1 + draws() % 20) * 1000000ull);
      drawBoard(board);
      HeldBitmap drawn = grabScreen();
      std::memset(board.dirty, 1, sizeof board.dirty);
      drawBoard(board);
      const dx::Picture& shown = *dx::dxsurfacepicture(drawn.get());
      for (int y = 32; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
          if (dx::dxreadpixel(shown, x, y) != screenPixel(x, y))
            require(false, "frame " + std::to_string(frame) + ": the pixel (" + std::to_string(x) +
                               ", " + std::to_string(y) + ") differs from a full repaint");
    }
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(TitleScreen, AOneFloorSetStartsPlayAtOnce) {
  auto scenario = [=] {
    startSession(16);
    loadSet({stuckFloor}, "one.flr");
    currentFloor = 5;
    const int presents = dx::dxpacer.framecounter;
    titleScreen();
    require(currentFloor == 0, "play starts at floor 1");
    require(dx::dxpacer.framecounter == presents, "nothing is shown");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(TitleScreen, MenuSkipsGreyItemsBothWays) {
  auto scenario = [=] {
    startSession(16);
    loadSet({stuckFloor, stuckFloor, stuckFloor}, "three.flr");  // a file: no intro
    bestFloor = 1;
    std::vector<dx::ScriptEvent> script;
    press(script, 1000, key::down);  // 0 -> 3, past the grey 1 and 2
    press(script, 2000, key::down);  // 3 -> 0
    press(script, 3000, key::returnKey);
    dx::dxtestscript(script);
    std::vector<uint32_t> first, second;
    onFrame = [&](const uint32_t* xrgb) {
      if (now() > 800 && now() < 950) first.assign(xrgb, xrgb + 640 * 480);
      if (now() > 1800 && now() < 1950) second.assign(xrgb, xrgb + 640 * 480);
    };
    titleScreen();
    require(currentFloor == 0, "the first item starts from floor 1");
    require(!first.empty() && !second.empty(), "menu frames seen");
    // The top bar of item 3 (y = 300) lit after the first Down, item 0's (y = 120) before.
    require(brightness(at(second.data(), 300, 303)) > brightness(at(first.data(), 300, 303)) + 60,
            "item 3 highlighted after one Down");
    require(brightness(at(first.data(), 300, 123)) > brightness(at(second.data(), 300, 123)) + 60,
            "item 0 highlighted at first");
    require(at(first.data(), 300, 183) == at(second.data(), 300, 183), "grey item 1 never lit");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(TitleScreen, AQuickClickOnExitEndsTheProgram) {
  auto scenario = [=] {
    startSession(16);
    loadSet({stuckFloor, stuckFloor, stuckFloor}, "three.flr");
    // The pointer on the last item, then a tap whose press and release come between two frames.
    dx::dxtestscript({{startTime + 1000, dx::ScriptKind::mousemove, 0, 320, 330},
                      {startTime + 1500, dx::ScriptKind::buttondown, 1, 0, 0},
                      {startTime + 1500, dx::ScriptKind::buttonup, 1, 0, 0}});
    require(runToEnd([] { titleScreen(); }) == 0, "the program ended with status 0");
    require(now() < 3000, "ended by the click, at " + std::to_string(now()));
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(TitleScreen, ContinueStartsAtTheBestFloor) {
  auto scenario = [=] {
    startSession(32);
    loadSet({stuckFloor, stuckFloor, stuckFloor, stuckFloor, stuckFloor, stuckFloor, stuckFloor},
            "seven.flr");
    bestFloor = 7;
    std::vector<dx::ScriptEvent> script;
    press(script, 1000, key::down);
    press(script, 2000, key::returnKey);
    dx::dxtestscript(script);
    titleScreen();
    require(currentFloor == 6, "continue from floor 7");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(PauseMenu, OpensOnRetryAndIgnoresTheKeyThatOpenedIt) {
  auto scenario = [=] {
    startSession(16);
    loadSet({stuckFloor}, "one.flr");
    setupFloor(1);
    // Cells without a picture: black under the menu.
    for (auto& row : board.cell)
      for (auto& value : row) value = 0x20;
    dx::dxclear(0);
    drawBoard(board);
    std::vector<dx::ScriptEvent> script;
    script.push_back({startTime + 10, dx::ScriptKind::keydown, key::returnKey, 0, 0});
    script.push_back({startTime + 600, dx::ScriptKind::keyup, key::returnKey, 0, 0});
    press(script, 1500, key::returnKey);
    dx::dxtestscript(script);
    dx::dxwait(20);  // Return is now held, as when it opened the menu
    std::vector<uint32_t> shown;
    onFrame = [&](const uint32_t* xrgb) {
      if (now() > 800 && now() < 1400) shown.assign(xrgb, xrgb + 640 * 480);
    };
    const bool goOn = pauseMenu();
    require(!goOn, "the selected item is retry");
    require(now() >= 1500, "the held key did not close the menu");
    require(!shown.empty(), "menu frames seen");
    require(at(shown.data(), 102, 263) != 0, "the frame is around item 1");
    require(at(shown.data(), 102, 203) == 0, "no frame around item 0");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(PauseMenu, EscapeGoesBackToTheFloorWhateverIsSelected) {
  auto scenario = [=] {
    startSession(8);
    loadSet({stuckFloor}, "one.flr");
    setupFloor(1);
    drawBoard(board);
    std::vector<dx::ScriptEvent> script;
    press(script, 500, key::down);  // selection 2: back to the title
    press(script, 1000, key::escape);
    dx::dxtestscript(script);
    require(pauseMenu(), "Escape continues the floor");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(PauseMenu, BackToTheTitleWithOneFloorEndsTheProgram) {
  auto scenario = [=] {
    startSession(16);
    loadSet({stuckFloor}, "one.flr");
    setupFloor(1);
    std::vector<dx::ScriptEvent> script;
    press(script, 500, key::down);
    press(script, 1000, key::returnKey);
    dx::dxtestscript(script);
    std::_Exit(runToEnd([] { pauseMenu(); }) == 0 ? 0 : 1);
  };
  expectScenario(scenario);
}

TEST(FloorSelect, EscapeReturnsToTheTitleKeepingTheFloorShown) {
  auto scenario = [=] {
    startSession(16);
    loadSet({stuckFloor, stuckFloor, stuckFloor}, "three.flr");
    bestFloor = 3;
    currentFloor = 0;
    std::vector<dx::ScriptEvent> script;
    press(script, 1000, key::right, 300);  // held: one floor only
    press(script, 2000, key::escape);
    dx::dxtestscript(script);
    bool backToTitle = false;
    try {
      floorSelect();
    } catch (const reboot_exception&) {
      backToTitle = true;
    }
    require(backToTitle, "Escape goes back to the title");
    require(currentFloor == 2, "the floor last shown stays");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(FloorSelect, ConfirmChoosesTheFloorShown) {
  auto scenario = [=] {
    startSession(24);
    loadSet({stuckFloor, stuckFloor, stuckFloor}, "three.flr");
    bestFloor = 2;
    currentFloor = 5;  // beyond the floors reached: shows the highest reached
    std::vector<dx::ScriptEvent> script;
    press(script, 1000, key::right);  // no floor 3 yet: nothing happens
    press(script, 2000, key::left);
    press(script, 3000, key::returnKey);
    dx::dxtestscript(script);
    floorSelect();
    require(currentFloor == 0, "floor 1 chosen");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

// Frames of the climb, classified by a pixel: the status bar, the tower map's sky, or a
// plain black or white screen.
struct ClimbWatch {
  uint32_t skyColour = 0xFFFFFFFF;  // none until a scenario sets it
  int cards = 0, maps = 0;
  // A card is counted when the bar appears after a plain screen (the fades between floors
  // pass through one; a pause menu's dimming does not).
  bool plainSinceCard = true, lastWasMap = false;
  std::function<void()> onCard, onMap;

  void see(const uint32_t* xrgb) {
    const uint32_t corner = at(xrgb, 2, 2);
    const bool map = corner == skyColour;
    // The status bar (0, 128, 255) as any depth shows it.
    const int r = corner >> 16 & 255, g = corner >> 8 & 255, b = corner & 255;
    const bool card = r < 16 && g >= 120 && g <= 136 && b >= 240;
    if (map && !lastWasMap) {
      ++maps;
      if (onMap) onMap();
    }
    lastWasMap = map;
    if (corner == 0 || corner == 0xFFFFFF) plainSinceCard = true;
    if (card && plainSinceCard) {
      plainSinceCard = false;
      ++cards;
      if (onCard) onCard();
    }
  }
};

// Songs started in the middle of a screen are followed by the pauses a MIDI device needs
// after its reset messages, though the synthesizer (an output that needs none) is in use: the
// tower map starts 0.2 s after its song, the title card holds 1.2 s, the ending's tower shows
// 0.2 s after its song. Each case: the screens to run, and what the songs are.
TEST(MusicTiming, ScreensThatStartASongKeepTheirPace) {
  struct Case {
    const char* what;
    bool tower;    // the built-in tower: its map before each floor
    int cardSong;  // which song (0, 1) the title card starts
  };
  const Case cases[] = {{"the tower map and the title card", true, 1},
                        {"the title card and the ending", false, 0}};
  for (const Case& c : cases) {
    auto scenario = [&] {
      struct Immediate final : dx::RecordingMidiOutput {
        uint32_t settleMs() const override { return 0; }
      };
      static Immediate output;
      dx::dxsetmidioutput(&output);
      startSession(32);
      std::vector<uint32_t> presents;  // the millisecond clock at each present
      if (c.tower) {
        loadSet({stuckFloor, stuckFloor}, "");
        ClimbWatch watch;
        watch.skyColour =
            dx::dxreadpixel(*dx::dxsurfacepicture(picture(picTowerBg2)), 2, 2) & 0xFFFFFF;
        watch.onMap = [] { pressNow(50, key::returnKey); };
        watch.onCard = [] { pressNow(3000, key::f2); };
        onFrame = [&, watch](const uint32_t* xrgb) mutable {
          presents.push_back(dx::dxtimems());
          watch.see(xrgb);
        };
        require(runToEnd([] { climbTower(); }) == 0, "F2 ended the climb");
      } else {
        loadSet({crystalFloor}, "crystal.flr");
        std::vector<dx::ScriptEvent> script;
        press(script, 3000, key::right, 200);
        script.push_back({startTime + 100000, dx::ScriptKind::keydown, key::returnKey, 0, 0});
        dx::dxtestscript(script);
        onFrame = [&](const uint32_t*) { presents.push_back(dx::dxtimems()); };
        require(runToEnd([] { climbTower(); }) == 0, "the ending ended the program");
      }
      // Each song begins with the GM System On message, which the pauses follow.
      std::vector<uint32_t> songs;
      for (const auto& e : output.entries())
        if (e.kind == dx::RecordingMidiOutput::Kind::longmsg && e.bytes.size() == 6)
          songs.push_back(e.ms);
      require(songs.size() == 2,
              std::string(c.what) + ": two songs, got " + std::to_string(songs.size()));
      for (size_t i = 0; i < songs.size(); ++i) {
        const auto next = std::upper_bound(presents.begin(), presents.end(), songs[i]);
        require(next != presents.end(), "a frame after each song");
        const uint32_t after = *next - songs[i];
        require(after >= 200 && after < 240, std::string(c.what) + ": the next frame " +
                                                 std::to_string(after) + " ms after song " +
                                                 std::to_string(i));
        if (static_cast<int>(i) != c.cardSong) continue;
        require(next != presents.begin(), "the card shown before its song");
        const uint32_t held = *next - *(next - 1);
        require(held >= 1200 && held < 1240, "the card held " + std::to_string(held) + " ms");
      }
      std::_Exit(0);
    };
    SCOPED_TRACE(c.what);
    expectScenario(scenario);
  }
}

TEST(Climb, RetryShowsTheTitleCardAgainWithoutTheTowerMap) {
  auto scenario = [=] {
    startSession(32);
    loadSet({stuckFloor, stuckFloor}, "");  // played as the built-in tower
    ClimbWatch watch;
    // What the map shows at (2, 2) first: the lower sky picture's corner.
    dx::Picture* sky = dx::dxsurfacepicture(picture(picTowerBg2));
    watch.skyColour = dx::dxreadpixel(*sky, 2, 2) & 0xFFFFFF;
    watch.onMap = [] { pressNow(50, key::returnKey); };
    watch.onCard = [&] {
      if (watch.cards == 1) {
        pressNow(3000, key::escape);     // pause once the floor is in play
        pressNow(3600, key::returnKey);  // retry is selected first
      } else {
        pressNow(3000, key::f2);
      }
    };
    onFrame = [&](const uint32_t* xrgb) { watch.see(xrgb); };
    int status = runToEnd([] { climbTower(); });
    require(status == 0, "F2 ends with status 0");
    require(watch.maps == 1, "one tower map, got " + std::to_string(watch.maps));
    require(watch.cards == 2, "two title cards, got " + std::to_string(watch.cards));
    require(currentFloor == 1, "still floor 1");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(Climb, ClearingAFloorWritesTheRecordOfTheNext) {
  auto scenario = [=] {
    startSession(16);
    loadSet({oneKickFloor, stuckFloor}, "two.flr");
    ClimbWatch watch;
    watch.onCard = [&] {
      if (watch.cards == 1)
        pressNow(2500, key::right);
      else
        pressNow(3000, key::f2);
    };
    onFrame = [&](const uint32_t* xrgb) { watch.see(xrgb); };
    int status = runToEnd([] { climbTower(); });
    require(status == 0, "F2 ends with status 0");
    require(watch.cards == 2, "floor 2 follows floor 1");
    require(currentFloor == 2 && bestFloor == 2, "floor 2 reached");
    std::ifstream in(std::string(getenv("XDG_DATA_HOME")) + "/vardelin/vardelin.ini");
    std::stringstream text;
    text << in.rdbuf();
    require(iniRead(text.str(), "tester", "two.flr") == formatRecordValue(2),
            "record holds floor 2: " + text.str());
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(Climb, ClearingTheLastFloorOfAFileEndsTheClimb) {
  auto scenario = [=] {
    startSession(24);
    loadSet({oneKickFloor}, "one.flr");
    ClimbWatch watch;
    watch.onCard = [] { pressNow(2500, key::right); };
    onFrame = [&](const uint32_t* xrgb) { watch.see(xrgb); };
    climbTower();  // returns: the floor after the last one would be due
    require(watch.cards == 1, "one floor was played");
    require(currentFloor == 2, "the climb went past the last floor");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(Climb, ClosingTheWindowMidFloorExitsWithZero) {
  auto scenario = [=] {
    startSession(16);
    loadSet({stuckFloor}, "one.flr");
    dx::dxtestscript({{startTime + 4000, dx::ScriptKind::close, 0, 0, 0}});
    std::_Exit(runToEnd([] { climbTower(); }) == 0 ? 0 : 1);
  };
  expectScenario(scenario);
}

TEST(Climb, F8InPlayGoesBackToTheTitle) {
  auto scenario = [=] {
    startSession(16);
    loadSet({stuckFloor, stuckFloor}, "two.flr");
    ClimbWatch watch;
    watch.onCard = [] { pressNow(2500, key::f8); };
    onFrame = [&](const uint32_t* xrgb) { watch.see(xrgb); };
    bool backToTitle = false;
    try {
      climbTower();
    } catch (const reboot_exception&) {
      backToTitle = true;
    }
    require(backToTitle, "F8 throws back to the title");
    require(watch.cards == 1, "the floor was in play");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

// The frame keys tapped while the title card holds (a wait that reads the keyboard without
// the frame routine) act at the next frame.
TEST(ServiceFrame, FrameKeysTappedDuringTheTitleCardsHoldAct) {
  enum class Outcome { title, end, screenSwitch };
  struct Case {
    const char* what;
    std::vector<int> keys;  // pressed in this order, released together
    Outcome outcome;
  };
  const Case cases[] = {
      {"F8", {key::f8}, Outcome::title},
      {"F2", {key::f2}, Outcome::end},
      {"F4", {key::f4}, Outcome::screenSwitch},
      {"Alt+Return", {key::leftAlt, key::returnKey}, Outcome::screenSwitch},
      {"right Alt+keypad Enter", {key::rightAlt, key::padEnter}, Outcome::screenSwitch},
  };
  for (const Case& c : cases) {
    auto scenario = [&] {
      startSession(16);
      loadSet({stuckFloor, stuckFloor}, "two.flr");
      ClimbWatch watch;
      uint32_t cardAt = 0;
      watch.onCard = [&] {
        // The card has faded in; its hold of a second begins.
        cardAt = now();
        const uint32_t t = dx::dxtestnow() + 300;
        for (size_t i = 0; i < c.keys.size(); ++i)
          dx::dxtestpush({t + static_cast<uint32_t>(i), dx::ScriptKind::keydown, c.keys[i], 0, 0});
        for (int code : c.keys) dx::dxtestpush({t + 40, dx::ScriptKind::keyup, code, 0, 0});
      };
      onFrame = [&](const uint32_t* xrgb) {
        watch.see(xrgb);
        if (dx::dxstate.dxfullscreen) {
          require(c.outcome == Outcome::screenSwitch,
                  std::string(c.what) + " switched the display");
          require(now() - cardAt < 2000, std::string(c.what) + " switched at the card's end");
          std::_Exit(0);
        }
      };
      bool backToTitle = false;
      int status = -1;
      try {
        status = runToEnd([] { climbTower(); });
      } catch (const reboot_exception&) {
        backToTitle = true;
      }
      require(
          watch.cards == 1 && now() - cardAt < 2000,
          std::string(c.what) + " acted at the card's end, at " + std::to_string(now() - cardAt));
      require(c.outcome == Outcome::title ? backToTitle : status == 0,
              std::string(c.what) + " went back to the title or ended the program");
      std::_Exit(0);
    };
    SCOPED_TRACE(c.what);
    expectScenario(scenario);
  }
}

TEST(ServiceFrame, HoldingF4SwitchesTheDisplayOnceAndKeepsThePicture) {
  auto scenario = [=] {
    startSession(16);
    require(!dx::dxstate.dxfullscreen, "starts in a window");
    dx::dxfill(100, 100, 50, 50, dx::dxrgb(255, 255, 0));
    const uint32_t yellow = screenPixel(120, 120);
    dx::dxtestscript({{startTime + 100, dx::ScriptKind::keydown, key::f4, 0, 0},
                      {startTime + 900, dx::ScriptKind::keyup, key::f4, 0, 0}});
    int switches = 0;
    bool mode = dx::dxstate.dxfullscreen;
    onFrame = [&](const uint32_t*) {
      if (dx::dxstate.dxfullscreen != mode) ++switches;
      mode = dx::dxstate.dxfullscreen;
    };
    while (now() < 1500) serviceFrame();
    require(switches == 1, "one switch while the key was held, got " + std::to_string(switches));
    require(dx::dxstate.dxfullscreen, "now in full screen");
    require(screenPixel(120, 120) == yellow, "the picture survives the switch");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(PlayFloor, HoldingTheLeftButtonWalksTowardThePointerAndKicks) {
  auto scenario = [=] {
    startSession(32);
    loadSet({oneKickFloor}, "one.flr");
    setupFloor(1);
    drawBoard(board);
    // The pointer well to the right of the mage (cell 2, 6), the button held down.
    const int x = 18 * 32, y = 32 + 6 * 32 + 16;
    dx::dxtestscript({{startTime + 100, dx::ScriptKind::mousemove, 0, x, y},
                      {startTime + 200, dx::ScriptKind::buttondown, 1, x, y},
                      {startTime + 5000, dx::ScriptKind::buttonup, 1, x, y}});
    require(playFloor(), "the kicked block put out the fire");
    require(now() < 5000, "cleared while the button was held");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

// ---- Taking kicks back ----

// The floor in play as the history sees it.
FloorState liveFloor() { return {board, floorRandom}; }

// The first field in which two floors differ, or empty when they go on alike.
std::string floorDifference(const FloorState& a, const FloorState& b) {
  const Board& x = a.board;
  const Board& y = b.board;
  for (int r = 0; r < kFloorHeight; ++r)
    for (int c = 0; c < kFloorWidth; ++c) {
      const std::string at = " at (" + std::to_string(c) + ", " + std::to_string(r) + ")";
      if (x.cell[r][c] != y.cell[r][c])
        return "cell" + at + ": " + std::to_string(x.cell[r][c]) + " / " +
               std::to_string(y.cell[r][c]);
      if (x.occupancy[r][c] != y.occupancy[r][c]) return "occupancy" + at;
    }
  const Mage& m = x.mage;
  const Mage& n = y.mage;
  if (m.pixelX != n.pixelX || m.pixelY != n.pixelY) return "the mage's pixel position";
  if (m.dx != n.dx || m.dy != n.dy) return "the mage's step direction";
  if (m.cellX != n.cellX || m.cellY != n.cellY) return "the mage's cell";
  if (m.facing != n.facing) return "the mage's facing";
  for (int i = 0; i < kMaxBlocks; ++i) {
    const Block& k = x.blocks[i];
    const Block& l = y.blocks[i];
    const std::string slot = " of block " + std::to_string(i);
    if (k.pixelX != l.pixelX || k.pixelY != l.pixelY) return "the pixel position" + slot;
    if (k.dx != l.dx || k.dy != l.dy) return "the direction" + slot;
    if (k.cellX != l.cellX || k.cellY != l.cellY) return "the cell" + slot;
    if (k.gold != l.gold) return "the gold flag" + slot;
  }
  if (x.firesLeft != y.firesLeft) return "fires left";
  if (!(a.random == b.random)) return "the random source";
  require(sameFloor(a, b), "sameFloor agrees with the field-by-field comparison");
  return "";
}

void requireSameFloor(const FloorState& shown, const FloorState& expected,
                      const std::string& what) {
  const std::string difference = floorDifference(shown, expected);
  require(difference.empty(), what + ": differs in " + difference);
}

int liveBlocks(const Board& b) {
  int live = 0;
  for (const Block& k : b.blocks) live += k.live();
  return live;
}

bool blockMoving(const Block& k) { return k.dx != 0 || k.dy != 0; }

// One frame's row of cells, columns `first` to 19, as shown.
std::vector<uint32_t> shownCells(const uint32_t* xrgb, int row, int first) {
  std::vector<uint32_t> cells;
  for (int y = 32 + 32 * row; y < 64 + 32 * row; ++y)
    cells.insert(cells.end(), xrgb + y * 640 + 32 * first, xrgb + y * 640 + 640);
  return cells;
}

// The fire in a walled pocket keeps each of these floors in play.
#define FIRE_POCKET        \
  "W...............WWWW\n" \
  "W...............WFWW\n" \
  "W...............WWWW\n" \
  "WWWWWWWWWWWWWWWWWWWW\n"

// A generator boxed into the top right corner; the mage beside an ice block on row 6.
const char* const generatorFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W.........W........W\n"
    "W.........W....G...W\n"
    "W.........W........W\n"
    "W.........WWWWWWWWWW\n"
    "W..................W\n"
    "W.MI...............W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n" FIRE_POCKET;

// The mage beside an ice block that slides to the right-hand wall, under one that cannot move.
const char* const slideFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W.W................W\n"
    "W.I................W\n"
    "W.MI...............W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n" FIRE_POCKET;

// A kicked block goes round the arrows and comes back to rest in front of the mage.
const char* const ringFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..W...............W\n"
    "W.MI..v............W\n"
    "W..^<<<............W\n"
    "W..................W\n"
    "W..................W\n" FIRE_POCKET;

// Block A beside the mage slides into the fire; block B, one row down, slides to the wall.
const char* const twoBlockFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W.MI.....F.........W\n"
    "W..I...............W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "WWWWWWWWWWWWWWWWWWWW\n";

void keyDown(int code) { dx::dxtestpush({dx::dxtestnow(), dx::ScriptKind::keydown, code, 0, 0}); }
void keyUp(int code) { dx::dxtestpush({dx::dxtestnow(), dx::ScriptKind::keyup, code, 0, 0}); }

// Steps of a scenario taken frame by frame: each is called on every frame until it reports
// that it is done; the frame after the last one ends the scenario.
struct FrameScript {
  std::vector<std::function<bool()>> stages;
  size_t stage = 0;
  int frame = 0;
  void see() {
    ++frame;
    if (stage < stages.size() && stages[stage]()) ++stage;
    if (stage == stages.size()) std::_Exit(0);
  }
};

// A one-floor set of `rows` set up and shown at a depth, ready for playFloor.
void startFloor(int bpp, const char* rows) {
  startSession(bpp);
  loadSet({rows}, "one.flr");
  setupFloor(1);
  drawBoard(board);
}

// Plays the floor with the script looking at every frame; the script ends the scenario.
void playScripted(FrameScript& script, const std::function<void(const uint32_t*)>& look = {}) {
  onFrame = [&](const uint32_t* xrgb) {
    if (look) look(xrgb);
    script.see();
  };
  playFloor();
  require(false, "the floor ended before the script did");
}

TEST(PlayUndo, UndoAndRedoRestoreTheFloorAndItsGeneratorsFieldByField) {
  auto scenario = [=] {
    startFloor(16, generatorFloor);
    floorRandom.seed(7);
    FloorState beforeKick, atUndo, expected;
    int kickFrame = 0, blocksAtRedo = 0;
    FrameScript script;
    script.stages = {
        [&] {  // the generator has made blocks: kick
          if (script.frame < 250) return false;
          require(liveBlocks(board) > 2, "the generator made blocks before the kick");
          beforeKick = liveFloor();
          keyDown(key::right);
          return true;
        },
        [&] {
          require(blockMoving(board.blocks[0]), "the kick moved the block");
          require(kickHistory().undoCount() == 1, "the kick is in the history");
          keyUp(key::right);
          kickFrame = script.frame;
          return true;
        },
        [&] {  // mid-slide, after the generator has drawn again: undo
          if (script.frame < kickFrame + 20 || liveBlocks(board) == liveBlocks(beforeKick.board))
            return false;
          atUndo = liveFloor();
          require(!(atUndo.random == beforeKick.random), "the random source moved on");
          keyDown(key::u);
          return true;
        },
        [&] {
          requireSameFloor(liveFloor(), beforeKick, "after undo, the floor before the kick");
          require(kickHistory().undoCount() == 0 && kickHistory().redoCount() == 1, "counts");
          keyUp(key::u);
          return true;
        },
        [&] {  // a step with neither key held, then redo
          keyDown(key::y);
          return true;
        },
        [&] {
          requireSameFloor(liveFloor(), atUndo, "after redo, the floor the undo replaced");
          keyUp(key::y);
          expected = atUndo;
          blocksAtRedo = liveBlocks(board);
          return true;
        },
        [&] {  // from here on the rules make the same blocks as they would have
          auto none = [] { return kNone; };
          stepBoard(expected.board, none, expected.random);
          requireSameFloor(liveFloor(), expected, "a step after the redo");
          return script.frame > kickFrame + 400;
        },
        [&] {
          require(liveBlocks(board) > blocksAtRedo, "the generator made blocks after the redo");
          return true;
        },
    };
    playScripted(script);
  };
  expectScenario(scenario);
}

TEST(PlayUndo, UndoWhileTheBlockSlidesShowsItAtRestWhereItWas) {
  auto scenario = [=] {
    startFloor(32, slideFloor);
    FloorState atUndo;
    std::vector<uint32_t> rowBeforeKick, rowAtUndo;
    int kickFrame = 0;
    FrameScript script;
    const uint32_t* shown = nullptr;
    script.stages = {
        [&] {
          keyDown(key::up);
          return true;
        },
        [&] {  // a kick that moves nothing is not kept
          if (script.frame < 30) return false;
          keyUp(key::up);
          require(board.mage.facing == 2 && !blockMoving(board.blocks[0]), "pushing up");
          require(kickHistory().undoCount() == 0, "nothing to take back");
          return true;
        },
        [&] {
          if (script.frame < 40) return false;
          rowBeforeKick = shownCells(shown, 6, 3);
          keyDown(key::right);
          return true;
        },
        [&] {
          keyUp(key::right);
          kickFrame = script.frame;
          return true;
        },
        [&] {  // between cells 4 and 5
          if (script.frame < kickFrame + 5) return false;
          const Block& k = board.blocks[1];
          require(blockMoving(k) && k.pixelX % 32 != 0, "the block is between cells");
          atUndo = liveFloor();
          rowAtUndo = shownCells(shown, 6, 3);
          keyDown(key::backspace);
          return true;
        },
        [&] {
          const Block& k = board.blocks[1];
          require(!blockMoving(k) && k.pixelX == 3 * 32 && k.pixelY == 6 * 32,
                  "the block rests in its cell");
          require(k.cellX == 3 && k.cellY == 6 && board.occupancy[6][3] == 1 &&
                      board.occupancy[6][5] == -1,
                  "the block is registered in its cell again");
          require(shownCells(shown, 6, 3) == rowBeforeKick,
                  "the frame after the undo shows row 6 as before the kick");
          keyUp(key::backspace);
          return true;
        },
        [&] {
          keyDown(key::leftShift);
          keyDown(key::backspace);
          return true;
        },
        [&] {
          requireSameFloor(liveFloor(), atUndo, "Shift+Backspace puts the slide back");
          require(shownCells(shown, 6, 3) == rowAtUndo,
                  "the frame after the redo shows the block where it was");
          return true;
        },
    };
    playScripted(script, [&](const uint32_t* xrgb) { shown = xrgb; });
  };
  expectScenario(scenario);
}

TEST(PlayUndo, KeepsFiveHundredKicksAndRepeatsAHeldKeyFourTimesASecond) {
  auto scenario = [=] {
    startFloor(8, ringFloor);
    const int kicks = 503;  // the history keeps 500
    int kicked = 0;
    bool pushing = false;
    std::vector<int> undoFrames;
    size_t lastCount = 0;
    FrameScript script;
    auto blockHome = [] {
      const Block& k = board.blocks[0];
      return !blockMoving(k) && k.pixelX == 3 * 32 && k.pixelY == 6 * 32;
    };
    script.stages = {
        [&] {  // kick whenever the block is home again
          if (pushing && blockMoving(board.blocks[0])) {
            keyUp(key::right);
            pushing = false;
            ++kicked;
          } else if (!pushing && blockHome() && kicked < kicks) {
            keyDown(key::right);
            pushing = true;
          }
          return kicked == kicks && blockHome();
        },
        [&] {
          require(kickHistory().undoCount() == 500,
                  "500 kicks kept, got " + std::to_string(kickHistory().undoCount()));
          require(board.mage.facing == 3, "facing the block");
          keyDown(key::u);  // held
          lastCount = kickHistory().undoCount();
          return true;
        },
        [&] {
          const size_t count = kickHistory().undoCount();
          if (count != lastCount) undoFrames.push_back(script.frame);
          lastCount = count;
          return count == 0 && script.frame > undoFrames.back() + 60;
        },
        [&] {
          keyUp(key::u);
          require(undoFrames.size() == 500, "one undo per kick kept");
          for (size_t i = 1; i < undoFrames.size(); ++i)
            require(undoFrames[i] - undoFrames[i - 1] == 15, "a held key repeats every 15 steps");
          // The first kick was made facing down, the later ones facing the block: the
          // oldest kicks are the ones forgotten.
          require(board.mage.facing == 3 && blockHome(), "back before the fourth kick");
          require(kickHistory().redoCount() == 500, "every undo can be redone");
          keyDown(key::right);
          return true;
        },
        [&] {
          keyUp(key::right);
          require(kickHistory().undoCount() == 1 && kickHistory().redoCount() == 0,
                  "a new kick drops redo");
          return true;
        },
    };
    playScripted(script);
  };
  expectScenario(scenario);
}

TEST(PlayUndo, RetryAndAClearedFloorForgetTheKicks) {
  auto scenario = [=] {
    startSession(16);
    loadSet({twoBlockFloor}, "two.flr");
    enum class Then { retry, kickA };
    // Walks down beside B, kicks it and walks back up; then opens the pause menu and retries,
    // or kicks A into the fire.
    auto kickBThen = [](Then then) {
      return std::vector<std::function<bool()>>{
          [] {
            keyDown(key::down);
            return true;
          },
          [] {
            if (board.mage.cellY != 7 || board.mage.dy != 0) return false;
            keyUp(key::down);
            keyDown(key::right);
            return true;
          },
          [] {
            keyUp(key::right);
            require(kickHistory().undoCount() == 1, "the kick of B is kept");
            keyDown(key::up);
            return true;
          },
          [then] {
            if (board.mage.cellY != 6 || board.mage.dy != 0) return false;
            keyUp(key::up);
            if (then == Then::retry) {
              pressNow(0, key::escape);
              pressNow(600, key::returnKey);  // "やり直す" is selected first
            } else {
              keyDown(key::right);
            }
            return true;
          },
          [] { return false; },  // until the floor ends
      };
    };
    FrameScript script;
    onFrame = [&](const uint32_t*) { script.see(); };
    auto historyEmpty = [] {
      return kickHistory().undoCount() == 0 && kickHistory().redoCount() == 0;
    };

    setupFloor(1);
    const FloorState fresh = liveFloor();
    script.stages = kickBThen(Then::retry);
    require(!playFloor(), "retried");
    require(historyEmpty(), "retrying forgets the kicks");

    // Played again: at first there is nothing to take back; then B is kicked and A clears it.
    setupFloor(1);
    script.stages = {[] {
                       keyDown(key::u);
                       return true;
                     },
                     [&] {
                       keyUp(key::u);
                       requireSameFloor(liveFloor(), fresh, "undo after the retry");
                       return true;
                     }};
    for (auto& stage : kickBThen(Then::kickA)) script.stages.push_back(stage);
    script.stage = 0;
    require(playFloor(), "cleared");
    require(historyEmpty(), "a cleared floor forgets the kicks");
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST(PlayUndo, KeysAndTheControllersTriggersChooseUndoOrRedo) {
  auto scenario = [=] {
    startSession(16);
    struct Case {
      std::vector<int> keys;
      int button;  // -1: none
      HistoryMove move;
    } cases[] = {
        {{key::backspace}, -1, HistoryMove::undo},
        {{key::u}, -1, HistoryMove::undo},
        {{key::leftShift, key::backspace}, -1, HistoryMove::redo},
        {{key::rightShift, key::backspace}, -1, HistoryMove::redo},
        {{key::y}, -1, HistoryMove::redo},
        {{}, 11, HistoryMove::undo},
        {{}, 12, HistoryMove::redo},
        {{}, 10, HistoryMove::none},
        {{key::u}, 12, HistoryMove::none},
    };
    for (const Case& c : cases) {
      for (int code : c.keys) keyDown(code);
      dx::dxpoll();
      dx::JoyState joy;
      if (c.button >= 0) joy.buttons[c.button] = 0x80;
      const HistoryMove move = historyMoveHeld(joy);
      require(move == c.move, "keys " + std::to_string(c.keys.size()) + " button " +
                                  std::to_string(c.button) + ": " + std::to_string(int(move)));
      for (int code : c.keys) keyUp(code);
      dx::dxpoll();
    }
    std::_Exit(0);
  };
  expectScenario(scenario);
}

class Ending : public ::testing::TestWithParam<int> {};

TEST_P(Ending, AOneFloorSetWithACrystalPlaysTheEndingToExitZero) {
  const int bpp = GetParam();
  auto scenario = [=] {
    startSession(bpp);
    loadSet({crystalFloor}, "crystal.flr");
    std::vector<dx::ScriptEvent> script;
    press(script, 3000, key::right, 200);
    // Held during the roll it does nothing; after the roll it ends the program.
    script.push_back({startTime + 100000, dx::ScriptKind::keydown, key::returnKey, 0, 0});
    dx::dxtestscript(script);
    // Spring comes: a frame of the roll shows the spring picture where no text is.
    bool sawSpring = false;
    const uint32_t spring = picturePixel(picSpring, 5, 5);
    onFrame = [&](const uint32_t*) {
      if (now() > 20000 && screenPixel(5, 5) == spring &&
          screenPixel(630, 470) == picturePixel(picSpring, 630, 470))
        sawSpring = true;
    };
    titleScreen();
    int status = runToEnd([] { climbTower(); });
    require(status == 0, "the ending ends with status 0");
    require(sawSpring, "the spring picture was shown");
    require(now() > 200000, "the roll runs for minutes, ended at " + std::to_string(now()));
    std::_Exit(0);
  };
  expectScenario(scenario);
}

INSTANTIATE_TEST_SUITE_P(Depths, Ending, ::testing::Values(8, 16, 32));

// English menus: each item is drawn in English, inside the frame of its highlight bars, at
// the width the font gives it. The bars of item i frame x 100..539 and rows top..top + 59.
class EnglishMenus : public ::testing::TestWithParam<int> {};

void requireItemInsideItsBars(const std::vector<uint32_t>& frame, const char* item, int textTop,
                              int barTop) {
  const std::string name = std::string("\"") + item + "\"";
  const int width = dx::dxtextwidth(item);
  const int left = centredLeft(item);
  require(left >= 108 && left + width <= 532, name + " fits between the side bars");
  require(textTop >= barTop + 8 && textTop + 40 <= barTop + 52, name + " lies between the bars");
  // Text pixels are pure white; the dimmed picture behind them never is, but the dithered
  // bars at 8 bits may be, so only columns outside the bars' frame must hold none.
  int first = 640, last = -1;
  for (int y = barTop + 8; y < barTop + 52; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (at(frame.data(), x, y) != 0xFFFFFF) continue;
      require(x >= 100 && x < 540, name + " has no pixel outside its frame");
      if (x >= 108 && x < 532) first = std::min(first, x), last = std::max(last, x);
    }
  }
  require(last >= first && first >= left && last < left + width && last - first > width / 2,
          name + " is drawn where its width puts it");
}

TEST_P(EnglishMenus, TitleItemsAreEnglishInsideTheirBars) {
  const int bpp = GetParam();
  auto scenario = [=] {
    startSession(bpp, "en_US.UTF-8");
    require(std::string(dx::dxtr(titleItemText[0])) == "New Game", "the first item in English");
    loadSet({stuckFloor, stuckFloor, stuckFloor}, "three.flr");
    bestFloor = 3;  // no item greyed
    std::vector<dx::ScriptEvent> script;
    press(script, 3000, key::returnKey);
    dx::dxtestscript(script);
    std::vector<uint32_t> shown;
    onFrame = [&](const uint32_t* xrgb) {
      if (now() > 1500 && now() < 2900) shown.assign(xrgb, xrgb + 640 * 480);
    };
    titleScreen();
    require(!shown.empty(), "menu frames seen");
    dx::dxfont("ＭＳ ゴシック", 40, 0, false, false, 0);
    for (int i = 0; i < titleItems; ++i)
      requireItemInsideItsBars(shown, dx::dxtr(titleItemText[i]), titleItemTop(i), 120 + 60 * i);
    std::_Exit(0);
  };
  expectScenario(scenario);
}

TEST_P(EnglishMenus, PauseItemsAreEnglishInsideTheirBars) {
  const int bpp = GetParam();
  auto scenario = [=] {
    startSession(bpp, "en_US.UTF-8");
    loadSet({stuckFloor}, "one.flr");
    setupFloor(1);
    for (auto& row : board.cell)
      for (auto& value : row) value = 0x20;  // cells without a picture: black under the menu
    dx::dxclear(0);
    drawBoard(board);
    std::vector<dx::ScriptEvent> script;
    press(script, 2000, key::escape);
    dx::dxtestscript(script);
    std::vector<uint32_t> shown;
    onFrame = [&](const uint32_t* xrgb) {
      if (now() > 800 && now() < 1900) shown.assign(xrgb, xrgb + 640 * 480);
    };
    pauseMenu();
    require(!shown.empty(), "menu frames seen");
    dx::dxfont("ＭＳ ゴシック", 40, 0, false, false, 0);
    for (int i = 0; i < pauseItems; ++i)
      requireItemInsideItsBars(shown, dx::dxtr(pauseItemText[i]), 210 + 60 * i, 200 + 60 * i);
    std::_Exit(0);
  };
  expectScenario(scenario);
}

INSTANTIATE_TEST_SUITE_P(Depths, EnglishMenus, ::testing::Values(8, 32));

// Texts placed at fixed positions fit in every language: the tower map's floor label ends
// before the blinking arrow at X + 160, every line of the roll (with its shadow 4 pixels to the
// right) lies inside the screen.
class TextsFitTheirPlaces : public ::testing::TestWithParam<const char*> {};

TEST_P(TextsFitTheirPlaces, TowerLabelAndRollLines) {
  const char* locale = GetParam();
  auto scenario = [=] {
    startSession(32, locale[0] ? locale : nullptr);
    dx::dxfont("ＭＳ 明朝", 30, 0, false, false, 0);
    for (int floor = 1; floor <= 50; ++floor) {
      const std::string label = towerLabel(floor);
      require(dx::dxtextwidth(label.c_str()) <= 160 - 75, "the label of floor " + label + " fits");
    }
    dx::dxfont("ＭＳ ゴシック", 30, 0, false, false, 0);
    for (const char* line : rollText) {
      const char* shown = dx::dxtr(line);
      require(centredLeft(shown) >= 0 && centredLeft(shown) + dx::dxtextwidth(shown) + 4 <= 640,
              std::string("the roll line \"") + shown + "\" fits the screen");
    }
    std::_Exit(0);
  };
  expectScenario(scenario);
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsFitTheirPlaces, ::testing::Values("", "en_US.UTF-8"));

// The ending's crystal glows at the phase the board's crystal had, and its glow never piles up
// over the cell above. Each frame's glow strength is read from a pixel where the crystal and
// the glow overlap (the crystal is put afresh there every frame).
TEST(EndingGlow, StartsWhereTheBoardLeftOffAndLeavesTheCellAboveClean) {
  auto scenario = [=] {
    startSession(32);
    loadSet({crystalFloor}, "crystal.flr");
    // The probes: q, the crystal and its glow both opaque and far apart in colour; g, the glow
    // alone over the cell above, far from the floor's colour there.
    auto distance = [](uint32_t p, uint32_t q) {
      int d = 0;
      for (int shift = 0; shift < 24; shift += 8)
        d += std::abs(int(p >> shift & 255) - int(q >> shift & 255));
      return d;
    };
    std::pair<int, int> q{-1, -1}, g{-1, -1};
    int qBest = -1, gBest = -1;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint32_t c1 = picturePixel(picCrystal1, x, y), c2 = picturePixel(picCrystal2, x, y);
        if (c1 && c2 && distance(c1, c2) > qBest) qBest = distance(c1, c2), q = {x, y};
        if (y < 16 && c1 && !c2 && distance(c1, picturePixel(picFloor, x, y + 16)) > gBest)
          gBest = distance(c1, picturePixel(picFloor, x, y + 16)), g = {x, y};
      }
    require(qBest > 60 && gBest > 60, "probe pixels found");
    // What both probes show at each strength, drawn as the board draws a crystal.
    std::vector<uint32_t> qAt(101), gAt(101);
    for (int strength = 0; strength <= 100; ++strength) {
      dx::dxput(picture(picFloor), 0, 0);
      dx::dxput(picture(picFloor), 0, 32);
      dx::dxput(picture(picCrystal2), 0, 16);
      dx::dxputalpha(picture(picCrystal1), 0, 16, strength);
      qAt[strength] = screenPixel(q.first, 16 + q.second);
      gAt[strength] = screenPixel(g.first, 16 + g.second);
    }
    dx::dxclear(0);
    auto strengthsOf = [&](uint32_t qColour) {
      std::vector<int> found;
      for (int strength = 0; strength <= 100; ++strength)
        if ((qAt[strength] & 0xFFFFFF) == (qColour & 0xFFFFFF)) found.push_back(strength);
      return found;
    };

    std::vector<dx::ScriptEvent> script;
    press(script, 3000, key::right, 200);
    dx::dxtestscript(script);
    const CrystalArea area = crystalArea(10, 6);
    struct Frame {
      uint32_t at, q, g, far;
    };
    std::vector<Frame> frames;
    onFrame = [&](const uint32_t* xrgb) {
      frames.push_back({now(), at(xrgb, area.x + q.first, area.top + q.second),
                        at(xrgb, area.x + g.first, area.top + g.second), at(xrgb, 40, 100)});
      // The white flash ends in a white screen.
      if (frames.back().far == 0xFFFFFF) {
        // The last board frame before the music's fade (a second without frames), then the
        // glow until the flash begins to brighten the screen.
        size_t first = 0;
        for (size_t i = 1; i < frames.size(); ++i)
          if (frames[i].at - frames[i - 1].at >= 900) first = i;
        require(first > 0, "the board, then the music's fade");
        while (frames.back().far != frames[first].far) frames.pop_back();
        require(frames.size() - first > 600, "the glow's frames seen");
        const std::vector<int> board = strengthsOf(frames[first - 1].q);
        const std::vector<int> glow = strengthsOf(frames[first].q);
        require(!board.empty() && !glow.empty(), "the strengths read");
        require(std::abs(board.front() - 50) > 20, "the board's crystal far from half strength");
        require(std::abs(glow.front() - board.front()) <= 3,
                "the glow goes on at " + std::to_string(board.front()) + ", not at " +
                    std::to_string(glow.front()));
        // Over the cell above, every frame shows the glow of that frame over the floor. (The
        // last frame puts the crystal alone over the glow of strength 2.)
        for (size_t i = first; i < frames.size(); ++i) {
          bool shown = false;
          for (int strength : strengthsOf(frames[i].q))
            for (int near = std::max(0, strength - 2); near <= std::min(100, strength + 2); ++near)
              shown = shown || (gAt[near] & 0xFFFFFF) == frames[i].g;
          require(shown,
                  "frame " + std::to_string(i - first) + " of the glow: the cell above is clean");
        }
        std::_Exit(0);
      }
    };
    titleScreen();
    runToEnd([] { climbTower(); });
    require(false, "the white flash came");
  };
  expectScenario(scenario);
}

TEST(EndingKeys, F2TappedInTheWaitAfterTheWhiteFlashEndsTheProgram) {
  auto scenario = [=] {
    startSession(32);
    loadSet({crystalFloor}, "crystal.flr");
    std::vector<dx::ScriptEvent> script;
    press(script, 3000, key::right, 200);
    dx::dxtestscript(script);
    uint32_t whiteAt = 0;
    onFrame = [&](const uint32_t* xrgb) {
      const bool white = at(xrgb, 0, 0) == 0xFFFFFF && at(xrgb, 639, 479) == 0xFFFFFF &&
                         at(xrgb, 320, 240) == 0xFFFFFF;
      if (white && whiteAt == 0) {
        // The screen is white: two seconds of waiting follow, then pictures without the
        // frame routine until the roll.
        whiteAt = now();
        pressNow(500, key::f2, 40);
      }
    };
    titleScreen();
    const int status = runToEnd([] { climbTower(); });
    require(whiteAt != 0, "the white flash was seen");
    require(status == 0, "F2 ended the program");
    require(now() - whiteAt < 60000,
            "ended before the roll had run, at " + std::to_string(now() - whiteAt));
    std::_Exit(0);
  };
  expectScenario(scenario);
}

}  // namespace
