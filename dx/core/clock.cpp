// The real monotonic clock and the switch to a test clock.
#include "dx/core/clock.h"

#include <sched.h>
#include <time.h>

namespace dx {
namespace {

class MonotonicClock final : public ClockSource {
 public:
  uint64_t nanoseconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
  }
  void sleepfor(uint32_t ms) override {
    // 1500 ms becomes 1 s and 500000000 ns, as nanosleep requires the nanosecond part to stay
    // below one second.
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep writes the time left into ts, so the next pass
    // sleeps only the remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
  void yield() override { sched_yield(); }
};

MonotonicClock realClock;
// Never null, so dxclocksource dereferences it unchecked.
ClockSource* current = &realClock;

}  // namespace

ClockSource& dxclocksource() { return *current; }
void dxsetclocksource(ClockSource* source) { current = source ? source : &realClock; }

}  // namespace dx
