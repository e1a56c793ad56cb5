// A strict reader of run-length packed DIBs for the picture tests, written apart from the
// generator so that both must agree on the format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picturetest {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool black() const { return r == 0 && g == 0 && b == 0; }
  int luma() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};

struct Dib {
  uint32_t headerSize = 0, compression = 0, colourCount = 0;
  int32_t width = 0, height = 0;
  int planes = 0, bits = 0;
  std::vector<Rgb> table;
  std::vector<uint8_t> indices;  // rows top to bottom
  std::vector<Rgb> pixels;       // rows top to bottom
  const Rgb& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// Reads header, table and BI_RLE8 / BI_RLE4 pixels. Every row must be filled exactly (no
// skips, no overflow), every row must end with an end-of-line code and the last with the
// end-of-bitmap code. Returns "" or what is wrong.
inline std::string readRleDib(const uint8_t* bytes, size_t size, Dib& d) {
  if (size < 40) return "shorter than a header";
  d.headerSize = le32(bytes);
  d.width = int32_t(le32(bytes + 4));
  d.height = int32_t(le32(bytes + 8));
  d.planes = le16(bytes + 12);
  d.bits = le16(bytes + 14);
  d.compression = le32(bytes + 16);
  d.colourCount = le32(bytes + 32);
  if (d.headerSize != 40) return "header is not 40 bytes";
  if (d.width <= 0 || d.height <= 0) return "run-length pictures are stored bottom to top";
  if (!((d.bits == 8 && d.compression == 1) || (d.bits == 4 && d.compression == 2)))
    return "not BI_RLE8 at 8 bits or BI_RLE4 at 4 bits";
  const size_t entries = d.colourCount ? d.colourCount : size_t(1) << d.bits;
  if (entries > (size_t(1) << d.bits)) return "colour table too long";
  size_t at = 40 + 4 * entries;
  if (size < at) return "colour table cut short";
  for (size_t i = 0; i < entries; ++i)
    d.table.push_back({bytes[40 + 4 * i + 2], bytes[40 + 4 * i + 1], bytes[40 + 4 * i]});

  d.indices.assign(size_t(d.width) * d.height, 0);
  std::vector<int> filled(d.height, 0);
  int x = 0, row = 0;  // row 0 is the bottom row
  auto put = [&](uint8_t v) {
    if (row >= d.height || x >= d.width) return false;
    d.indices[size_t(d.height - 1 - row) * d.width + x++] = v;
    return true;
  };
  for (;;) {
    if (at + 2 > size) return "codes run past the end";
    const uint8_t count = bytes[at], value = bytes[at + 1];
    at += 2;
    if (count) {
      for (int k = 0; k < count; ++k)
        if (!put(d.bits == 8 ? value : (k & 1 ? value & 15 : value >> 4)))
          return "run overflows its row";
    } else if (value == 0 || value == 1) {
      if (row >= d.height) return "more rows than the height";
      if (x != d.width)
        return "row " + std::to_string(row) + " holds " + std::to_string(x) + " pixels";
      x = 0;
      ++row;
      if (value == 1) break;
    } else if (value == 2) {
      return "a skip leaves pixels unset";
    } else {
      const size_t data = d.bits == 8 ? value : (value + 1u) / 2;
      if (at + data > size) return "absolute block runs past the end";
      for (int k = 0; k < value; ++k) {
        uint8_t v =
            d.bits == 8 ? bytes[at + k] : (k & 1 ? bytes[at + k / 2] & 15 : bytes[at + k / 2] >> 4);
        if (!put(v)) return "absolute block overflows its row";
      }
      at += (data + 1) & ~size_t(1);  // blocks keep the codes on 16-bit boundaries
    }
  }
  if (row != d.height) return "end of bitmap after " + std::to_string(row) + " rows";
  for (uint8_t v : d.indices)
    if (v >= d.table.size()) return "index outside the colour table";
  for (uint8_t v : d.indices) d.pixels.push_back(d.table[v]);
  return "";
}

}  // namespace picturetest
