// The platform clocks behind one small replaceable interface: the real monotonic clock, or a
// test clock installed with dxsetclocksource (for example a virtual clock that advances only
// when the program waits, pumps or presents).
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace dx {

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint64_t nanoseconds() = 0;      // monotonic, arbitrary origin
  virtual void sleepfor(uint32_t ms) = 0;  // let time pass without using the processor
  virtual void yield() = 0;                // give up the rest of the time slice (Sleep(0))
  virtual void presented() {}              // a frame was shown (a virtual clock may advance)
  // Lets less than a millisecond pass (the last stretch before a frame is due) without using
  // the processor; a virtual clock advances by it instead.
  virtual void sleepformicroseconds(uint32_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
  }
};

// The clock source in force; the real monotonic clock unless a test installed another.
ClockSource& dxclocksource();
// Installs a clock source (null restores the real one). Not owned.
void dxsetclocksource(ClockSource* source);

// timeGetTime: milliseconds, 32 bits, wrapping.
inline uint32_t dxtimems() {
  return static_cast<uint32_t>(dxclocksource().nanoseconds() / 1000000u);
}

}  // namespace dx
