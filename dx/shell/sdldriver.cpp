// The SDL driver: the real window system's events and waits, and SDL's message box.
#include <SDL2/SDL.h>

#include "dx/core/clock.h"
#include "dx/shell/driver.h"
#include "dx/shell/error.h"
#include "dx/shell/platform.h"
#include "dx/shell/signals.h"
#include "dx/shell/testmode.h"

namespace dx {
namespace {

class SdlDriver final : public ShellDriver {
 public:
  bool takeswindowinput() const override { return true; }
  void deliverevents() override {}

  bool waitforevents(uint32_t ms) override {
    if (!dxplatform.videoup) {
      dxclocksource().sleepfor(ms);
      return true;
    }
    return SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)) == 1;
  }

  bool waitwhileminimised() override {
    // A signal does not end SDL's wait: a quit signal is looked for a few times a second.
    while (SDL_WaitEventTimeout(nullptr, 250) == 0)
      if (dxquitsignalled()) break;
    return true;
  }

  int desktopbpp() override { return 0; }
  bool readsrestingpointer() const override { return true; }
  bool refusesdisplay() override { return false; }
  bool sendsframes() const override { return true; }
  bool checksrowmarks() const override { return false; }
  void presented(const uint32_t*, int, int) override {}

  void messagebox(const char* caption, const std::string& message) override {
    dxsdlerrorbox(caption, message);
  }
};

SdlDriver sdl;
ShellDriver* current = &sdl;

}  // namespace

ShellDriver& dxsdldriver() { return sdl; }
ShellDriver& dxdriver() { return *current; }
void dxchoosedriver() { current = dxintestmode() ? &dxheadlessdriver() : &sdl; }

}  // namespace dx
