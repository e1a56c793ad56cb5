// Fatal errors and the ways the program ends: dxerror, dxfatal, dxexit.
#pragma once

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

// The library's fatal error: printf-style, at most 1000 bytes; null means "Application Error.".
[[noreturn]] void dxerror(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Immediate end with a message box after tear-down; null format ends silently.
[[noreturn]] void dxfatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Orderly end with this exit status.
[[noreturn]] void dxexit(int code);

}  // namespace dx
