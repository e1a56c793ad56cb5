// Reading the window icon from its bitmap resource; the application id.
#include "dx/shell/icon.h"

#include <cstring>
#include <string>

namespace dx {
namespace {

// Little-endian whatever the host; the top byte is widened first so that its shift cannot reach an
// int's sign bit.
uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

std::string appId;

}  // namespace

bool dxreadiconpixels(const uint8_t* dib, size_t size, IconPixels& out) {
  if (!dib || size < 40) return false;
  const uint32_t headerSize = read32(dib);
  const int32_t width = static_cast<int32_t>(read32(dib + 4));
  const int32_t height = static_cast<int32_t>(read32(dib + 8));
  const int bitCount = dib[14] | dib[15] << 8;
  const uint32_t compression = read32(dib + 16);
  // Rejecting a header larger than the data also keeps the subtraction size - headerSize below
  // from wrapping round.
  if (headerSize < 40 || headerSize > size || bitCount != 32 || compression != 0) return false;
  const int rows = height < 0 ? -height : height;
  if (width <= 0 || width > 512 || rows <= 0 || rows > 512) return false;
  // A 32 x 32 icon needs 4096 bytes after its header. The checks all come before out is touched,
  // so a failed read leaves it unchanged.
  const size_t pixelBytes = static_cast<size_t>(width) * rows * 4;
  if (size - headerSize < pixelBytes) return false;
  out.width = width;
  out.height = rows;
  out.argb.assign(static_cast<size_t>(width) * rows, 0);
  const uint8_t* pixels = dib + headerSize;
  for (int row = 0; row < rows; ++row) {
    // With height 32, output row 0 comes from stored row 31; with height -32 it comes from stored
    // row 0.
    const int stored = height < 0 ? row : rows - 1 - row;  // positive height: bottom row first
    std::memcpy(&out.argb[static_cast<size_t>(row) * width],
                pixels + static_cast<size_t>(stored) * width * 4, static_cast<size_t>(width) * 4);
  }
  return true;
}

void dxsetappid(const char* id) { appId = id ? id : ""; }
const char* dxappid() { return appId.c_str(); }

}  // namespace dx
