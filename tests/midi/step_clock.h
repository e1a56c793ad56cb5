// A virtual clock for the sequencer that runs its player thread in lock-step with the test:
// time moves only when the test steps it or the main thread waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "dx/midi/midi.h"
#include "dx/midi/output.h"

namespace midistep {

class StepClock final : public dx::MidiClock {
 public:
  explicit StepClock(uint32_t start = 1000) : now_(start) {}

  uint32_t now() override {
    std::lock_guard guard(lock_);
    return now_;
  }
  // The player thread sleeps until the test grants it one tick, or forever runs free.
  void sleep(uint32_t) override {
    std::unique_lock guard(lock_);
    sleeping_ = true;
    ++sleeps_;
    changed_.notify_all();
    while (grants_ == 0 && !free_) changed_.wait_for(guard, std::chrono::milliseconds(1));
    if (grants_ > 0) --grants_;
    sleeping_ = false;
    if (free_) {  // let real time pass so a free-running thread does not spin
      guard.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  void wait(uint32_t ms) override {
    std::lock_guard guard(lock_);
    now_ += ms;
  }

  // Advances time by ms and lets the player thread run exactly one tick. False when no player
  // thread is running (before or after the step).
  bool step(uint32_t ms) {
    std::unique_lock guard(lock_);
    while (!(sleeping_ && grants_ == 0)) {
      if (!dx::dxmidiplaying()) return false;
      changed_.wait_for(guard, std::chrono::milliseconds(1));
    }
    uint64_t before = sleeps_;
    now_ += ms;
    ++grants_;
    changed_.notify_all();
    while (sleeps_ == before && dx::dxmidiplaying())
      changed_.wait_for(guard, std::chrono::milliseconds(1));
    return true;
  }
  // While free, the player thread ticks on its own (needed whenever the main thread waits for
  // it to end: stop, fade, suspend).
  void runFree(bool free) {
    std::lock_guard guard(lock_);
    free_ = free;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  uint32_t now_;
  int grants_ = 0;
  bool sleeping_ = false;
  bool free_ = false;
  uint64_t sleeps_ = 0;
};

}  // namespace midistep
