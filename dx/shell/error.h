// Fatal errors and the ways the program ends: dxerror, dxfatal, dxexit and the last-chance
// handlers that the first dxinit installs.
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

// Shows the error box (SDL message box titled with the caption, error icon) and writes the
// same text on standard error. Headless runs (dummy or offscreen video, test mode) write
// only the standard-error line.
void dxshowerrorbox(const std::string& message);

}  // namespace dx
