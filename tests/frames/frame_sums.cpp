// frame_sums: runs every screen of the game headless on the library's test mode at one display
// depth with a fixed script and prints, for each screen, how many frames it presented and a
// checksum over all of them (FNV-1a over the checksums of the frames in order):
//   frame_sums <bits per pixel: 8, 16, 24 or 32>
// prints lines "<bpp> <screen> <frames> <checksum in hex>". The test beside it compares the
// lines of every depth with the ones kept in the repository, so that a change to the library
// that was meant to leave the picture alone shows at once where it did not.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "dx/core/error.h"
#include "dx/shell/testmode.h"
#include "game/board_draw.h"
#include "game/climb.h"
#include "game/dxapi.h"
#include "game/floorselect.h"
#include "game/floorset.h"
#include "game/game_state.h"
#include "game/input.h"
#include "game/progress.h"
#include "game/rules/floor_text.h"
#include "game/title.h"
#include "game/towermap.h"
#include "tools/picgen/showcase_floor.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct Screen {
  std::string name;
  uint32_t frames = 0;
  uint32_t hash = 2166136261u;
};
std::vector<Screen> screens;

void begin(const char* name) { screens.push_back(Screen{name}); }

void add(uint32_t value) {
  Screen& s = screens.back();
  for (int shift = 0; shift < 32; shift += 8) {
    s.hash ^= (value >> shift) & 0xFFu;
    s.hash *= 16777619u;
  }
  ++s.frames;
}

void press(uint32_t at, int code, uint32_t hold = 100) {
  dx::dxtestpush({at, dx::ScriptKind::keydown, code, 0, 0});
  dx::dxtestpush({at + hold, dx::ScriptKind::keyup, code, 0, 0});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_sums <bits per pixel>\n");
    return 2;
  }
  const int bpp = std::atoi(argv[1]);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VARDELIN_SOUNDFONT", "/nonexistent/none.sf2", 1);  // silent
  unsetenv("DX_TESTSCRIPT");
  unsetenv("DX_WINDOWED");
  unsetenv("DX_DESKTOP_BPP");
  unsetenv("DX_SIMD");
  char record[] = "/tmp/frame-sums-XXXXXX";
  if (!mkdtemp(record)) return 1;
  setenv("XDG_DATA_HOME", record, 1);

  dx::TestModeOptions options;
  options.presentcostns = 8000000;
  options.desktopbpp = 32;
  dx::dxtestmode(options);
  begin("start");
  if (!dx::dxinit("frame_sums", kWidth, kHeight, bpp, false)) return 1;
  loadCursors();
  loadPictures();
  // The clouds and the rules draw random numbers: the same ones on every run.
  std::srand(1);
  floorRandom.seed(1);

  uint32_t lastReturn = 0, endingFrom = 0;
  bool ending = false;
  dx::dxtestonpresent([&](const uint32_t*, int, int) {
    const uint32_t now = dx::dxtestnow();
    // The mage is on the crystal well before this moment: from here on the ending plays.
    if (!ending && endingFrom && now >= endingFrom) {
      ending = true;
      begin("ending");
      lastReturn = now;
    }
    add(dx::dxframechecksum());
    if (now > 1800000) {
      std::fprintf(stderr, "frame_sums: the run did not finish\n");
      std::_Exit(1);
    }
    // The ending reads the confirm key only once its roll is over: a press every few seconds.
    if (ending && now >= lastReturn + 5000) {
      press(now + 10, key::returnKey);
      lastReturn = now;
    }
  });

  bool ended = false;
  try {
    userName = "frames";
    bestFloor = 1;
    loadBuiltinFloorSet();
    // The title waits for a key, shows its glint and dims under the menu.
    begin("title");
    const uint32_t intro = dx::dxtestnow() + 2000, menu = intro + 4000;
    press(intro, key::returnKey);
    press(menu, key::up);  // round to the last item and back
    press(menu + 600, key::down);
    press(menu + 1200, key::returnKey);
    titleScreen();

    begin("floor-select");
    bestFloor = 30;
    currentFloor = 12;
    const uint32_t select = dx::dxtestnow() + 1500;
    press(select, key::right);
    press(select + 1500, key::left);
    press(select + 3000, key::left);
    press(select + 4500, key::returnKey);
    floorSelect();

    begin("tower-map");
    currentFloor = 25;  // half way up, where the map has scrolled
    towerMap();
    currentFloor = 0;

    begin("climb");
    picgen::useShowcaseFloorSet("frames.flr");
    const uint32_t play = dx::dxtestnow() + 4000;
    press(play, key::escape);         // the pause menu
    press(play + 1500, key::escape);  // back to the floor
    press(play + 3000, key::left);
    press(play + 5000, key::right, 2000);  // back beside the crystal and onto it: the ending
    endingFrom = play + 9000;
    climbTower();
  } catch (const dx::dx_terminate_exception&) {
    ended = true;
  }
  std::filesystem::remove_all(record);
  for (const Screen& s : screens)
    std::printf("%d %s %u %08x\n", bpp, s.name.c_str(), s.frames, s.hash);
  if (!ended) {
    std::fprintf(stderr, "frame_sums: the ending never ended the program\n");
    return 1;
  }
  return 0;
}
