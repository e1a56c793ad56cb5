// Reading a Windows .cur file image: one 32 x 32 two-colour cursor with its hot spot.
#pragma once

#include <cstdint>

namespace dx {

// SDL's monochrome cursor layout: rows top to bottom, 4 bytes a row, most significant bit
// first. data 1 + mask 1 = black, data 0 + mask 1 = white, 0 + 0 = transparent, 1 + 0 = inverted.
struct CursorImage {
  static constexpr int size = 32;
  uint8_t data[128] = {};
  uint8_t mask[128] = {};
  int hotx = 0, hoty = 0;
};

// False when the bytes are not a .cur file whose first image is a 32 x 32 one-bit cursor
// lying wholly inside them.
bool dxreadcursorfile(const unsigned char* bytes, unsigned size, CursorImage& image);

}  // namespace dx
