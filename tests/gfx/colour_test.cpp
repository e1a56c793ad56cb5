// Colour values at every depth, the palette operations and the 8-bit caches.
#include <gtest/gtest.h>

#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

namespace dx {
namespace {
using testsupport::Depth;

TEST(Rgb, BlackIsZeroAtEveryDepth) {
  for (Depth d : testsupport::allDepths) {
    testsupport::openDisplay(d, 8, 8);
    EXPECT_EQ(dxrgb(0, 0, 0), 0u) << testsupport::depthName(d);
  }
  testsupport::closeDisplay();
}

}  // namespace
}  // namespace dx
