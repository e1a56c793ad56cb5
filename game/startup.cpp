// Start-up in its order, the progress record's first read, and the game loop.
#include "game/startup.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "dx/midi/output.h"
#include "game/board_draw.h"
#include "game/climb.h"
#include "game/commandline.h"
#include "game/dxapi.h"
#include "game/game_state.h"
#include "game/input.h"
#include "game/progress.h"
#include "game/regular_file.h"
#include "game/title.h"

#ifndef VARDELIN_LOCALEDIR
#define VARDELIN_LOCALEDIR "/usr/share/locale"
#define VARDELIN_LOCALE_FROM_PROGRAM "../share/locale"
#define VARDELIN_LOCALE_FROM_BUILD_PROGRAM "../locale"
#endif

int32_t currentFloor = 0;

namespace {

std::string currentFolder() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) ? std::string(path) : std::string();
}

// Where the message catalogues may be: beside an installed program, in the build tree, and
// where the build would install them.
std::vector<std::string> catalogueFolders() {
  std::vector<std::string> folders;
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    std::string program(path, static_cast<size_t>(length));
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    for (const char* relative : {VARDELIN_LOCALE_FROM_PROGRAM, VARDELIN_LOCALE_FROM_BUILD_PROGRAM})
      folders.push_back(folder + relative);
  }
  folders.push_back(VARDELIN_LOCALEDIR);
  return folders;
}

void readProgress() {
  userName = loginName();
  const std::string value = readRecordValue(recordPath(), userName, recordKeyName(recordKey));
  bestFloor = floorFromRecordNumber(parseRecordNumber(value), floorCount());
}

}  // namespace

std::string floorSetOpenPath(const std::string& typed, const std::string& startFolder) {
  if (typed.empty() || typed.front() == '/' || startFolder.empty()) return typed;
  std::string there = startFolder + (startFolder.back() == '/' ? "" : "/") + typed;
  return isRegularFile(there) ? there : typed;
}

int runVardelin(int argc, char** argv) {
  // The library moves to the program's folder; a relative floor-set path may mean the
  // folder the user started from.
  const std::string startFolder = currentFolder();
  dx::dxtranslation("vardelin", catalogueFolders());
  try {
    // The synthesizer needs nothing of the display: its SoundFont loads while the window is
    // opened and the pictures are made.
    dx::dxmidiprepare();
    if (!dx::dxinit(dx::dxtr("Vardelin ～ The Vardelin"), 640, 480, 0, true)) {
      std::fprintf(stderr, "vardelin: the display could not be set up\n");
      return 1;
    }
    loadCursors();
    loadPictures();

    std::vector<std::string> given(argv, argv + (argc > 0 ? argc : 0));
    if (given.empty()) given.push_back("vardelin");
    const std::vector<std::string> arguments = splitCommandLine(joinCommandLine(given));
    if (arguments.size() > 1)
      loadFloorFile(floorSetOpenPath(arguments[1], startFolder).c_str(), arguments[1].c_str());
    else
      loadBuiltinFloorSet();

    readProgress();

    for (;;) {
      try {
        titleScreen();
        climbTower();
        return 0;
      } catch (const reboot_exception&) {
        // Back to the title.
      }
    }
  } catch (const dx::dx_terminate_exception&) {
    return dx::dxexitcode();
  }
}
