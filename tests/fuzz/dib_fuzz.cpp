// Fuzzes the bitmap decoder with packed DIBs and bitmap files, and converts every picture it
// accepts into the display format at a depth picked by the first byte.
#include <cstdint>
#include <cstring>

#include "dx/gfx/dib.h"
#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

using namespace dx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  data += 1;
  size -= 1;
  const uint8_t* header = data;
  size_t headerBytes = size;
  const uint8_t* pixels = nullptr;
  size_t pixelBytes = 0;
  if (mode & 1) {  // a bitmap file: header at byte 14, pixels at bfOffBits
    if (size < 14) return 0;
    uint32_t offBits;
    std::memcpy(&offBits, data + 10, 4);
    header = data + 14;
    headerBytes = size - 14;
    if (offBits > size) return 0;  // the loader refuses this before decoding
    pixels = data + offBits;
    pixelBytes = size - offBits;
  } else {  // a packed DIB: pixels after header, masks and colour table
    dib::Header h;
    if (dib::readHeader(header, headerBytes, h) != dib::Failure::none) return 0;
    if (h.packedPixelOffset > headerBytes) return 0;
    pixels = header + h.packedPixelOffset;
    pixelBytes = headerBytes - h.packedPixelOffset;
  }
  dib::Image image;
  if (dib::decode(header, headerBytes, pixels, pixelBytes, image) != dib::Failure::none) return 0;
  if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) __builtin_trap();

  // Conversion at one depth; small pictures only, to keep the run fast.
  if (static_cast<int64_t>(image.width) * image.height > 256 * 256) return 0;
  const auto depth = testsupport::allDepths[(mode >> 1) % std::size(testsupport::allDepths)];
  testsupport::openDisplay(depth, 64, 48);
  if (dxBitmap* bitmap = dxloaddib(header, headerBytes, pixels, pixelBytes)) {
    if (bitmap->width != image.width || bitmap->height != image.height) __builtin_trap();
    dxfree(bitmap);
  }
  testsupport::closeDisplay();
  return 0;
}
