// The program's entry point: --help and --version, then the game.
#include <cstdio>
#include <cstring>

#include "dx/shell/icon.h"
#include "game/startup.h"

#ifndef VARDELIN_VERSION
// Stands in only when the build has not defined VARDELIN_VERSION. A build that does must give a
// string literal, because main prints it with %s.
#define VARDELIN_VERSION "0"
#endif

namespace {

const char usage[] =
    "usage: vardelin [floor-set]\n"
    "       vardelin --help | --version\n"
    "\n"
    "Plays the built-in tower of 50 floors, or the floor-set file given. A relative path is\n"
    "looked up in the folder you start from, then in the program's folder.\n"
    "\n"
    "Keys: arrows walk and kick; Backspace or U takes the last kick back, Shift+Backspace or\n"
    "Y puts it back (a controller's left and right triggers likewise); Return or Space\n"
    "confirms; Escape pauses; F4 or Alt+Return switches full screen and window; F8 returns to\n"
    "the title; F2 quits.\n"
    "Environment: DX_WINDOWED=1 starts in a window; DX_DESKTOP_BPP=8|15|16|24|32 plays at that\n"
    "depth; VARDELIN_SOUNDFONT names the SoundFont for the music.\n"
    "Progress: $XDG_DATA_HOME/vardelin/vardelin.ini (~/.local/share/vardelin/vardelin.ini).\n";

}  // namespace

int main(int argc, char** argv) {
  // Only these two exact words are options; anything else is the floor-set path as given.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    // Help goes to standard output with status 0, and the process ends before runVardelin is
    // called.
    std::fputs(usage, stdout);
    return 0;
  }
  // The argc test makes each option stand alone: with "--version x" argc is 3, so both words reach
  // runVardelin as ordinary arguments.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("vardelin %s\n", VARDELIN_VERSION);
    return 0;
  }
  // The application id is handed over before runVardelin starts the game; what runVardelin returns
  // becomes the exit status.
  dx::dxsetappid("io.github.vardelin.Vardelin");
  return runVardelin(argc, argv);
}
