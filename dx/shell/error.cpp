// Fatal errors, the error box and the ways the program ends.
#include "dx/shell/error.h"

#include <SDL2/SDL.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "dx/core/state.h"
#include "dx/core/translate.h"
#include "dx/shell/shell.h"
#include "dx/shell/testmode.h"

namespace dx {
namespace {

std::string pending;
bool exitRequested = false;
int exitCode = 0;

constexpr size_t messageLimit = 1000;  // bytes, terminator included
constexpr const char* defaultMessage = DX_N("Application Error.");

bool headless() {
  if (dxintestmode()) return true;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
    return true;
  return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

[[noreturn]] void endNow() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);  // no further clean-up runs: the library is already torn down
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

[[noreturn]] void outOfMemory() {
  dxshowerrorbox(defaultMessage);
  endNow();
}

}  // namespace

std::string dxformatmessage(const char* format, va_list args) {
  if (!format) return dxtr(defaultMessage);
  char text[messageLimit];
  // The catalogue's form of a message keeps the same conversions (checked when it is built).
  const int length = std::vsnprintf(text, sizeof text, dxtr(format), args);
  if (length < 0) return std::string();
  size_t kept =
      static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
  if (kept < static_cast<size_t>(length)) {
    // Cut text never ends inside a UTF-8 character.
    size_t start = kept;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) {
      const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
      const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (need > 1 && kept - (start - 1) < need) kept = start - 1;
    }
  }
  return std::string(text, kept);
}

void dxshowerrorbox(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", dxstate.dxcaption[0] ? dxstate.dxcaption : "dx",
               message.c_str());
  if (headless()) return;
  const Utf8Environment utf8;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, dxstate.dxcaption[0] ? dxstate.dxcaption : "dx",
                           message.c_str(), nullptr);
}

void dxerror(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = dxformatmessage(format, args);
  va_end(args);
  pending = message;
  throw dx_runtime_error(message);
}

void dxexit(int code) {
  dxterm();
  exitRequested = true;
  exitCode = code;
  throw dx_terminate_exception();
}

void dxfatal(const char* format, ...) {
  dxterm();
  if (format) {
    va_list args;
    va_start(args, format);
    const std::string message = dxformatmessage(format, args);
    va_end(args);
    dxshowerrorbox(message);
  }
  endNow();
}

void dxonterminate() {
  dxterm();
  if (!pending.empty()) {
    dxshowerrorbox(pending);
    endNow();
  }
  if (exitRequested) std::exit(exitCode);
  // Some other exception escaped: no box, but say what it was for whoever reads stderr. Memory
  // running out (no room for an object, or for a thread) is the library's own error without a
  // text of its own.
  if (std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      outOfMemory();
    } catch (const std::system_error& e) {
      if (e.code() == std::errc::resource_unavailable_try_again ||
          e.code() == std::errc::not_enough_memory)
        outOfMemory();
      std::fprintf(stderr, "%s: unexpected exception: %s\n", dxstate.dxcaption, e.what());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: unexpected exception: %s\n", dxstate.dxcaption, e.what());
    } catch (...) {
      std::fprintf(stderr, "%s: unexpected exception\n", dxstate.dxcaption);
    }
  }
  dxfatal(nullptr);
}

void dxonabort(int) { dxfatal(nullptr); }

void dxonexit() { dxterm(); }

const std::string& dxpendingmessage() { return pending; }
bool dxexitrequested() { return exitRequested; }
int dxexitcode() { return exitCode; }

void dxclearending() {
  pending.clear();
  exitRequested = false;
  exitCode = 0;
}

}  // namespace dx
