// Plain RGBA and palette-indexed images that the picture generator draws, reduces and encodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picgen {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Straight (not premultiplied) RGBA, rows top to bottom.
struct Image {
  int width = 0, height = 0;
  std::vector<Rgba> pixels;
  Image() = default;
  Image(int w, int h, Rgba fill = {}) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  Rgba& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  const Rgba& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A picture reduced to a colour table; rows top to bottom, one index per pixel.
struct Indexed {
  int width = 0, height = 0;
  std::vector<Rgb> palette;  // at most 256 (8 bits) or 16 (4 bits) entries
  std::vector<uint8_t> indices;
  uint8_t at(int x, int y) const { return indices[size_t(y) * width + x]; }
};

// The transparent colour of every picture, and the near-black used for visible outlines.
inline constexpr Rgb kKey{0, 0, 0};
inline constexpr Rgb kInk{16, 16, 32};

}  // namespace picgen
