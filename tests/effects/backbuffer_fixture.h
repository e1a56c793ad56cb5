// A headless back buffer for the effect and fill tests: open one at a depth, read, write,
// paint and snapshot its pixels; closed after every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

class BackBufferTest : public ::testing::Test {
 protected:
  using Depth = dx::testsupport::Depth;
  void open(Depth d, int w = 16, int h = 16) { dx::testsupport::openDisplay(d, w, h); }
  void TearDown() override { dx::testsupport::closeDisplay(); }
  static uint32_t pixel(int x, int y) { return dx::dxreadpixel(*dx::dxbackbuffer, x, y); }
  static void set(int x, int y, uint32_t v) { dx::dxwritepixel(*dx::dxbackbuffer, x, y, v); }
  static void paint(uint32_t v) {
    for (int y = 0; y < dx::dxbackbuffer->height; ++y)
      for (int x = 0; x < dx::dxbackbuffer->width; ++x) set(x, y, v);
  }
  static std::vector<uint8_t> snapshot() {
    const dx::Picture& b = *dx::dxbackbuffer;
    return {b.pixels, b.pixels + size_t(b.pitch) * b.height};
  }
};
