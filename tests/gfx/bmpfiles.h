// Building bitmap files and packed DIBs byte by byte for the decoder and loader tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace dx::testbmp {

struct Colour {
  uint8_t r, g, b;
};

inline void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
inline void set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 0xFF;
}

// A 40-byte info header, the masks when given, and the colour table.
struct Dib {
  int32_t width = 1, height = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  std::vector<Colour> table;
  std::vector<uint32_t> masks;  // BI_BITFIELDS: red, green, blue
  std::vector<uint8_t> pixels;

  std::vector<uint8_t> header() const {
    std::vector<uint8_t> h;
    put32(h, 40);
    put32(h, static_cast<uint32_t>(width));
    put32(h, static_cast<uint32_t>(height));
    put16(h, 1);
    put16(h, bitCount);
    put32(h, compression);
    put32(h, static_cast<uint32_t>(pixels.size()));
    put32(h, 2835);
    put32(h, 2835);
    put32(h, clrUsed);
    put32(h, 0);
    for (uint32_t m : masks) put32(h, m);
    for (const Colour& c : table) {
      h.push_back(c.b);
      h.push_back(c.g);
      h.push_back(c.r);
      h.push_back(0);
    }
    return h;
  }
  // Header, table, pixels: the form of a bitmap resource.
  std::vector<uint8_t> packed() const {
    std::vector<uint8_t> v = header();
    v.insert(v.end(), pixels.begin(), pixels.end());
    return v;
  }
  // With the 14-byte file header in front; pixels right after the table.
  std::vector<uint8_t> file() const {
    std::vector<uint8_t> h = header();
    std::vector<uint8_t> v{'B', 'M'};
    put32(v, static_cast<uint32_t>(14 + h.size() + pixels.size()));
    put32(v, 0);
    put32(v, static_cast<uint32_t>(14 + h.size()));
    v.insert(v.end(), h.begin(), h.end());
    v.insert(v.end(), pixels.begin(), pixels.end());
    return v;
  }
};

// Uncompressed bottom-up 24-bit rows from top-down colours.
inline std::vector<uint8_t> rows24(const std::vector<Colour>& topDown, int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> v(static_cast<size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &v[static_cast<size_t>(height - 1 - y) * stride];
    for (int x = 0; x < width; ++x) {
      const Colour& c = topDown[static_cast<size_t>(y) * width + x];
      row[x * 3] = c.b;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.r;
    }
  }
  return v;
}

}  // namespace dx::testbmp
