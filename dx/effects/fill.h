// Translucent fills of back-buffer rectangles: a true blend at a strength, the half-strength
// blend, and the screen-door fill through a 4 x 4 on/off pattern.
#pragma once

#include <cstdint>

namespace dx {

// Every fill draws into (x, y, x + width, y + height) within dxcliprect; a rectangle with no
// visible pixel (also a width or height of 0 or less) changes nothing and locks nothing.
// Strength is a percentage, 0 (no change) to 100 (the colour alone); values outside are
// taken as the nearest end. Nothing is drawn at a depth other than 8, 16, 24 or 32. At 8 bits
// the pixels are blended as 3-3-2 colours, whatever the palette holds.

// Blends the colour value over every pixel: per channel (c * a + o * (scale - a)) / scale,
// with a = p * 33 / 101 of 32 at 8 bits, p * 1024 / 100 of 1024 at 16, p * 256 / 100 of 256
// at 24 and 32. 0 when drawn or nothing visible, -1 when the back buffer cannot be locked.
int dxfillalpha(int x, int y, int width, int height, uint32_t colour, int strength);
// The same picture as strength 50, per channel (c + o) / 2; results as dxfillalpha.
int dxfillhalf(int x, int y, int width, int height, uint32_t colour);

// The screen-door mask of a strength: byte j (0 = least significant) of mask[i] is 0xFF when
// strength * 255 / 100 + dxdithertable[i * 4 + j] >= 256, else 0. 8 cells on at 50.
void dxdithermask(int strength, uint32_t mask[4]);
// Writes the colour where the mask is on. The pattern is anchored at the clipped rectangle's
// left and bottom edges: its bottom row uses mask row 2, the row above it row 1, then 0, 3...;
// column j of the rectangle uses byte j mod 4. A null mask draws nothing.
void dxfillpattern(int x, int y, int width, int height, uint32_t colour, const uint32_t mask[4]);
// dxfillpattern through dxdithermask(strength): 100 is a solid fill, 0 changes nothing.
void dxfilldither(int x, int y, int width, int height, uint32_t colour, int strength);

}  // namespace dx
