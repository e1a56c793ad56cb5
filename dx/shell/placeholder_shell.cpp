// Interim error reporting until the application shell lands: message on stderr, status 1.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "dx/shell/error.h"

namespace dx {

void dxerror(const char* format, ...) {
  // vsnprintf cuts a longer message to 999 characters plus the terminator.
  char text[1000];
  va_list args;
  va_start(args, format);
  if (format) std::vsnprintf(text, sizeof text, format, args);
  else std::snprintf(text, sizeof text, "Application Error.");
  va_end(args);
  std::fprintf(stderr, "%s\n", text);
  std::exit(1);
}

void dxfatal(const char* format, ...) {
  // A null format exits silently here, whereas dxerror prints a stock message.
  if (format) {
    char text[1000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", text);
  }
  std::exit(1);
}

// Leaves by exception, so local destructors run on the way to a handler; std::exit would skip
// them.
void dxexit(int code) { throw dx_terminate_exception(); (void)code; }

}  // namespace dx
