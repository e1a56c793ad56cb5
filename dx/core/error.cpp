// Fatal errors and the ways the program ends, with the platform's part behind two hooks.
#include "dx/core/error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "dx/core/state.h"
#include "dx/core/translate.h"

namespace dx {
namespace {

std::string pending;
bool exitRequested = false;
int exitCode = 0;
ErrorHooks hooks;

constexpr size_t messageLimit = 1000;  // bytes, terminator included
constexpr const char* defaultMessage = DX_N("Application Error.");

void teardown() {
  if (hooks.teardown) hooks.teardown();
}

[[noreturn]] void endNow() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);  // no further clean-up runs: the library is already torn down
}

[[noreturn]] void outOfMemory() {
  dxshowerror(defaultMessage);
  endNow();
}

}  // namespace

void dxseterrorhooks(const ErrorHooks& installed) { hooks = installed; }

size_t dxutf8cut(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  size_t kept = limit;
  size_t start = kept;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0) {
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need > 1 && kept - (start - 1) < need) kept = start - 1;
  }
  return kept;
}

std::string dxformatmessage(const char* format, va_list args) {
  if (!format) return dxtr(defaultMessage);
  char text[messageLimit];
  // The catalogue's form of a message keeps the same conversions (checked when it is built).
  const int length = std::vsnprintf(text, sizeof text, dxtr(format), args);
  if (length < 0) return std::string();
  // Cut text never ends inside a UTF-8 character.
  return std::string(text, dxutf8cut(text, static_cast<size_t>(length), sizeof text - 1));
}

void dxshowerror(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", dxstate.dxcaption[0] ? dxstate.dxcaption : "dx",
               message.c_str());
  if (hooks.showbox) hooks.showbox(message);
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
  teardown();
  exitRequested = true;
  exitCode = code;
  throw dx_terminate_exception();
}

void dxfatal(const char* format, ...) {
  teardown();
  if (format) {
    va_list args;
    va_start(args, format);
    const std::string message = dxformatmessage(format, args);
    va_end(args);
    dxshowerror(message);
  }
  endNow();
}

void dxonterminate() {
  teardown();
  if (!pending.empty()) {
    dxshowerror(pending);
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

void dxonexit() { teardown(); }

const std::string& dxpendingmessage() { return pending; }
bool dxexitrequested() { return exitRequested; }
int dxexitcode() { return exitCode; }

void dxclearending() {
  pending.clear();
  exitRequested = false;
  exitCode = 0;
}

}  // namespace dx
