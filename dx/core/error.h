// Fatal errors and the ways the program ends: dxerror, dxfatal, dxexit, the last-chance
// handlers, and the formatting of their messages. Pure: what a platform adds (tearing the
// library down, showing the message in a box) comes through the hooks that the shell installs.
#pragma once

#include <cstdarg>
#include <stdexcept>
#include <string>

namespace dx {

// Carries the formatted message of a dxerror to the last-chance handler.
class dx_runtime_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by dxexit: unwinds the stack and ends the process with the requested status.
class dx_terminate_exception {};

// The library's fatal error: printf-style, at most 1000 bytes with the terminator (longer
// text is cut); null means "Application Error.". Stores the message as pending and throws
// dx_runtime_error; nobody stops it, and the terminate handler shows the box and exits 1.
[[noreturn]] void dxerror(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Immediate end: tear-down, then the error box (null format: none), status 1.
[[noreturn]] void dxfatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Orderly end with this exit status: tear-down, then dx_terminate_exception.
[[noreturn]] void dxexit(int code);

// The last-chance handlers (std::set_terminate, SIGABRT), installed by the first dxinit.
[[noreturn]] void dxonterminate();
[[noreturn]] void dxonabort(int signal);
// The process exit hook (std::atexit): tear-down.
void dxonexit();

// The message of the last dxerror; empty when none is pending.
const std::string& dxpendingmessage();
// The status requested by dxexit, and whether one was requested.
bool dxexitrequested();
int dxexitcode();
// Forgets the pending message and the requested exit (tests that caught them).
void dxclearending();

// Formats like printf into at most 1000 bytes (terminator included), cutting longer text at a
// character boundary of UTF-8; null format gives "Application Error.". The format is taken in
// the player's language (dxtr), so every message of dxerror and dxfatal is translated.
std::string dxformatmessage(const char* format, va_list args);
// The longest start of text[0, length) that ends on a character boundary of UTF-8, cut to at
// most `limit` bytes.
size_t dxutf8cut(const char* text, size_t length, size_t limit);

// Writes "<caption>: <message>" on standard error, then hands the message to the box hook.
void dxshowerror(const std::string& message);

// What the platform adds to the ending: the tear-down of the whole library (dxexit, dxfatal
// and the last-chance handlers run it first) and the box that shows a message. None installed:
// nothing is torn down and the standard-error line is all that is shown.
struct ErrorHooks {
  void (*teardown)() = nullptr;
  void (*showbox)(const std::string& message) = nullptr;
};
void dxseterrorhooks(const ErrorHooks& hooks);

}  // namespace dx
