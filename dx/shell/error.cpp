// The error box on SDL2, behind the core's error hooks.
#include "dx/shell/error.h"

#include <SDL2/SDL.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "dx/core/state.h"
#include "dx/shell/driver.h"
#include "dx/shell/shell.h"

namespace dx {
namespace {

// Runs with no window system to show a box on (dummy or offscreen video, no display).
bool noWindowSystem() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
    return true;
  return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

// SDL's X11 box takes the character set from the environment's locale and draws only what that
// set holds: under LANG=C the (UTF-8) message comes out empty. While the box is up, a locale
// whose set is UTF-8 is put in force when the environment's is not.
class Utf8Environment {
 public:
  Utf8Environment() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string kept = current ? current : "C";
    const bool utf8 =
        std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (const char* name : {"C.UTF-8", "en_US.UTF-8"}) {
      if (utf8 || !std::setlocale(LC_CTYPE, name)) continue;
      if (const char* all = std::getenv("LC_ALL")) {
        saved_ = all;
        hadall_ = true;
      }
      setenv("LC_ALL", name, 1);
      set_ = true;
      break;
    }
    std::setlocale(LC_CTYPE, kept.c_str());
  }
  ~Utf8Environment() {
    if (!set_) return;
    if (hadall_)
      setenv("LC_ALL", saved_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  Utf8Environment(const Utf8Environment&) = delete;
  Utf8Environment& operator=(const Utf8Environment&) = delete;

 private:
  std::string saved_;
  bool hadall_ = false, set_ = false;
};

// The box alone, as the driver in force shows it: the core has written the standard-error line.
void showBox(const std::string& message) {
  dxdriver().messagebox(dxstate.dxcaption[0] ? dxstate.dxcaption : "dx", message);
}

}  // namespace

void dxsdlerrorbox(const char* caption, const std::string& message) {
  if (noWindowSystem()) return;
  const Utf8Environment utf8;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, message.c_str(), nullptr);
}

void dxshowerrorbox(const std::string& message) {
  dxinstallerrorhooks();
  dxshowerror(message);
}

void dxinstallerrorhooks() { dxseterrorhooks(ErrorHooks{&dxterm, &showBox}); }

// Installed at load wherever the shell is linked in, as the tear-down always was.
const bool errorHooksInstalled = (dxinstallerrorhooks(), true);

}  // namespace dx
