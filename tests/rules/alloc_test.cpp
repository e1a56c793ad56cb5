// A step of the rules allocates nothing: global allocation is counted around busy steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "rules_fixture.h"

namespace {
long allocations = 0;
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that they belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(StepAllocation, AStepAllocatesNothing) {
  RulesBoard r(floorOf({
      "WWWWWWWWWW",
      "WG>..I..AW",
      "W.M.O.F..W",
      "W.I..v...W",
      "WWWWWWWWWW",
  }));
  const Direction ways[] = {kRight, kUp, kLeft, kDown};
  int turn = 0;
  auto wanted = [&] { return ways[(turn++ / 2) % 4]; };
  auto random = [] { return 1; };
  const long before = allocations;
  for (int i = 0; i < 3000; ++i) stepBoard(r.board, wanted, random);
  EXPECT_EQ(allocations, before);
}

}  // namespace
