// The fault guard: a fault inside a guarded call returns false and leaves the thread working;
// a fault anywhere else still ends the process.
#include "dx/midi/fault_guard.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <csignal>
#include <thread>

namespace {

// A page that faults on any access, as memory FluidSynth never got would.
volatile int* const nowhere = [] {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<volatile int*>(page == MAP_FAILED ? nullptr : page);
}();

void readNowhere(void* out) { *static_cast<int*>(out) = *nowhere; }
void writeSeven(void* out) { *static_cast<int*>(out) = 7; }
void guardInside(void* out) { *static_cast<bool*>(out) = dx::dxrunguarded(readNowhere, nullptr); }

TEST(FaultGuard, AFaultInsideEndsOnlyTheGuardedCall) {
  ASSERT_NE(nowhere, nullptr);
  int value = 0;
  EXPECT_FALSE(dx::dxrunguarded(readNowhere, &value));
  EXPECT_TRUE(dx::dxrunguarded(writeSeven, &value));  // the thread goes on, guard and all
  EXPECT_EQ(value, 7);
  EXPECT_FALSE(dx::dxrunguarded(readNowhere, &value));

  // Nested: the inner guard takes the fault, the outer call returns normally.
  bool innerReturned = true;
  EXPECT_TRUE(dx::dxrunguarded(guardInside, &innerReturned));
  EXPECT_FALSE(innerReturned);

  // On another thread, while this one is not guarded.
  bool onThread = true;
  std::thread([&] { onThread = dx::dxrunguarded(readNowhere, nullptr); }).join();
  EXPECT_FALSE(onThread);
}

TEST(FaultGuardDeathTest, AFaultOutsideAGuardStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int value = 0;
  ASSERT_TRUE(dx::dxrunguarded(writeSeven, &value));  // the handler is installed
  EXPECT_DEATH(readNowhere(&value), "");
}

}  // namespace
