// The .cur file reader.
#include "dx/shell/curfile.h"

namespace dx {
namespace {

uint32_t read16(const unsigned char* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t read32(const unsigned char* p) { return read16(p) | (read16(p + 2) << 16); }

}  // namespace

bool dxreadcursorfile(const unsigned char* bytes, unsigned size, CursorImage& image) {
  // Directory: reserved 0, type 2 (cursor), count, then 16-byte entries.
  if (!bytes || size < 22) return false;
  if (read16(bytes) != 0 || read16(bytes + 2) != 2 || read16(bytes + 4) < 1) return false;
  const unsigned char* entry = bytes + 6;
  const uint32_t hotx = read16(entry + 4), hoty = read16(entry + 6);
  const uint32_t length = read32(entry + 8), offset = read32(entry + 12);
  if (offset > size || length > size - offset) return false;
  // The image: a 40-byte header, 2 colours, the XOR bits, the AND bits; rows bottom-up.
  constexpr uint32_t header = 40, rowBytes = 4, rows = 32;
  constexpr uint32_t needed = header + 8 + 2 * rowBytes * rows;
  if (length < needed) return false;
  const unsigned char* bmp = bytes + offset;
  const int32_t width = static_cast<int32_t>(read32(bmp + 4));
  const int32_t height = static_cast<int32_t>(read32(bmp + 8));
  if (read32(bmp) < header || width != 32 || (height != 64 && height != 32)) return false;
  if (read16(bmp + 12) != 1 || read16(bmp + 14) != 1 || read32(bmp + 16) != 0) return false;
  if (read32(bmp) > length - (needed - header)) return false;
  if (hotx >= 32 || hoty >= 32) return false;
  const unsigned char* colours = bmp + read32(bmp);
  const unsigned char* xorBits = colours + 8;
  const unsigned char* andBits = xorBits + rowBytes * rows;
  // Which of the two colours is dark (3 R + 6 G + B below the half of 2550).
  bool dark[2];
  for (int c = 0; c < 2; ++c) {
    const unsigned char* q = colours + 4 * c;  // B, G, R, 0
    dark[c] = 3 * q[2] + 6 * q[1] + q[0] < 1275;
  }
  for (uint32_t row = 0; row < rows; ++row) {
    const uint32_t from = (rows - 1 - row) * rowBytes;  // bottom-up
    for (uint32_t byte = 0; byte < rowBytes; ++byte) {
      const uint8_t x = xorBits[from + byte], a = andBits[from + byte];
      uint8_t data = 0, mask = 0;
      for (int bit = 7; bit >= 0; --bit) {
        const int xb = (x >> bit) & 1, ab = (a >> bit) & 1;
        const uint8_t m = static_cast<uint8_t>(1u << bit);
        if (!ab) {
          mask |= m;  // opaque: black or white from the colour table
          if (dark[xb]) data |= m;
        } else if (xb) {
          data |= m;  // screen inverted
        }
      }
      image.data[row * rowBytes + byte] = data;
      image.mask[row * rowBytes + byte] = mask;
    }
  }
  image.hotx = static_cast<int>(hotx);
  image.hoty = static_cast<int>(hoty);
  return true;
}

}  // namespace dx
