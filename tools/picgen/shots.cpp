// picshots: what the player sees of the pictures at one display depth, for review. Runs the
// game headless on the library's test mode and writes PNG files: every picture as the
// display's conversion left it, the title and its menu, the tower map, a floor in play, the
// ending's whole tower and its spring, and three frames of the staff roll.
//   picshots <output dir> <bits per pixel: 8, 16, 24 or 32>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "draw.h"
#include "dx/shell/error.h"
#include "dx/shell/testmode.h"
#include "game/board_draw.h"
#include "game/climb.h"
#include "game/dxapi.h"
#include "game/floorset.h"
#include "game/game_state.h"
#include "game/input.h"
#include "game/progress.h"
#include "game/rules/floor_text.h"
#include "game/title.h"
#include "game/towermap.h"
#include "tools/picgen/showcase_floor.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kReturnKey = 0x1C, kRightKey = 0xCD;

picgen::Image fromXrgb(const uint32_t* xrgb) {
  picgen::Image out(kWidth, kHeight);
  for (size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] = {uint8_t(xrgb[i] >> 16), uint8_t(xrgb[i] >> 8), uint8_t(xrgb[i]), 255};
  return out;
}

// A picture as converted for the display; its transparent colour shown as black.
picgen::Image fromBitmap(dx::dxBitmap* bitmap) {
  const dx::Picture& p = *dx::dxsurfacepicture(bitmap);
  picgen::Image out(bitmap->width, bitmap->height);
  for (int y = 0; y < bitmap->height; ++y)
    for (int x = 0; x < bitmap->width; ++x) {
      const uint32_t rgb = dx::dxcolorrgb(dx::dxreadpixel(p, x, y));
      out.at(x, y) = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255};
    }
  return out;
}

void press(uint32_t at, int code) {
  dx::dxtestpush({at, dx::ScriptKind::keydown, code, 0, 0});
  dx::dxtestpush({at + 100, dx::ScriptKind::keyup, code, 0, 0});
}

// Frames kept by virtual time: each shot is the frame on the screen at its moment.
struct Shot {
  std::string name;
  uint32_t at;  // virtual ms; 0 until known
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: picshots <output dir> <bits per pixel>\n");
    return 2;
  }
  const fs::path out = argv[1];
  const int bpp = std::atoi(argv[2]);
  fs::create_directories(out / "pictures");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VARDELIN_SOUNDFONT", "/nonexistent/none.sf2", 1);  // silent
  char record[] = "/tmp/picshots-XXXXXX";
  if (!mkdtemp(record)) return 1;
  setenv("XDG_DATA_HOME", record, 1);

  dx::TestModeOptions options;
  options.presentcostns = 8000000;
  dx::dxtestmode(options);
  if (!dx::dxinit("picshots", kWidth, kHeight, bpp, false)) return 1;
  loadCursors();
  loadPictures();
  for (int i = 0; i < pictureCount; ++i)
    picgen::writePng(out / "pictures" / (std::string(pictureNames[i]) + ".png"),
                     fromBitmap(picture(i)));

  // The spring as the screen shows it: the ending's spring frame equals it everywhere.
  const picgen::Image spring = fromBitmap(picture(picSpring));
  std::vector<Shot> shots;
  std::vector<uint32_t> last;
  uint32_t springShown = 0;
  dx::dxtestonpresent([&](const uint32_t* xrgb, int, int) {
    const uint32_t now = dx::dxtestnow();
    for (Shot& s : shots)
      if (s.at && now >= s.at && !last.empty()) {
        picgen::writePng(out / (s.name + ".png"), fromXrgb(last.data()));
        s.at = 0;
      }
    last.assign(xrgb, xrgb + kWidth * kHeight);
    if (!springShown && fromXrgb(xrgb).pixels == spring.pixels) {
      springShown = now;
      // The roll starts a second later and rises a pixel every 100 ms from t = 480.
      auto rollAt = [&](int t) { return now + 1000 + uint32_t(480 - t) * 100 + 50; };
      shots.push_back({"spring", now + 500});
      shots.push_back({"roll-story", rollAt(170)});
      shots.push_back({"roll-staff", rollAt(-250)});
      shots.push_back({"roll-end", rollAt(480 - 40 * 43) + 1500});
      press(rollAt(480 - 40 * 43) + 3000, kReturnKey);
    }
  });

  try {
    userName = "picshots";
    bestFloor = 1;
    loadBuiltinFloorSet();
    // The title waits for a key, shows its glint and dims under the menu.
    const uint32_t intro = dx::dxtestnow() + 2000, menu = intro + 4000;
    shots.push_back({"title", intro});
    shots.push_back({"title-menu", menu});
    press(intro, kReturnKey);
    press(menu, kReturnKey);
    titleScreen();
    currentFloor = 25;  // half way up, where the map has scrolled
    shots.push_back({"tower-map", dx::dxtestnow() + 6000});
    towerMap();
    currentFloor = 0;

    picgen::useShowcaseFloorSet("picshots.flr");
    const uint32_t play = dx::dxtestnow() + 4000;
    shots.push_back({"board", play});
    shots.push_back({"ending-tower", play + 18500});
    press(play, kRightKey);
    climbTower();
  } catch (const dx::dx_terminate_exception&) {
  }
  fs::remove_all(record);
  int missing = 0;
  for (const Shot& s : shots)
    if (s.at) std::fprintf(stderr, "picshots: no frame for %s\n", s.name.c_str()), ++missing;
  if (!springShown) std::fprintf(stderr, "picshots: the spring was never shown whole\n");
  return springShown && !missing ? 0 : 1;
}
