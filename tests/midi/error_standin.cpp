// The fatal error as the shell raises it, for the ThreadSanitizer build of the music engine,
// which links the music and data sources alone rather than the whole library.
#include <cstdarg>
#include <cstdio>

#include "dx/shell/error.h"

namespace dx {

void dxerror(const char* format, ...) {
  char text[1000] = "Application Error.";
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  throw dx_runtime_error(text);
}

}  // namespace dx
