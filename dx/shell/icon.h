// The window icon and the desktop's application id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dx {

// A 32-bit picture with alpha, rows top to bottom, pixels 0xAARRGGBB.
struct IconPixels {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// Reads a packed DIB of 32 bits per pixel, BI_RGB, with alpha in the fourth byte (at most
// 512 x 512). False for anything else or for data that is cut off.
bool dxreadiconpixels(const uint8_t* dib, size_t size, IconPixels& out);

// The id under which the desktop knows the program (its desktop entry's name without
// ".desktop"); given to the window system as the window class / app id. Call before dxinit.
void dxsetappid(const char* id);
const char* dxappid();

}  // namespace dx
