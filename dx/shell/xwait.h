// The pacer's wait on the window's own X connection: one sleep to the due time that an event
// ends at once, instead of SDL's waits, which pump SDL twice and poll the connection again and
// again.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace dx {

enum class XWait {
  unavailable,  // not on X11 (the dummy driver, Wayland), or in test mode: wait some other way
  event,        // something is there to pump (or a signal ended the wait)
  timeout,      // the time passed with nothing to read
};

// Flushes the connection and, when neither SDL nor Xlib holds an event already, sleeps until
// the server sends something or us microseconds have passed.
XWait dxxwaitfor(SDL_Window* window, uint32_t us);

}  // namespace dx
