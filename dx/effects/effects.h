// Screen effects: the whole-screen fades and the copies beyond plain blits (translucent,
// screen-door, silhouette) and the solid triangle, all drawn into the back buffer.
#pragma once

#include <cstdint>

#include "dx/core/state.h"

namespace dx {

// Fades the picture on the screen into the colour value over ms milliseconds of the
// millisecond clock, drawing and presenting (dxpoll) as many frames as the machine allows;
// ends with the back buffer cleared to the colour and shown. At 8 bits, full screen or on a
// desktop of another depth, only the palette changes and is put back afterwards. 0 ms (or
// less) goes straight to the end.
void dxfadeout(uint32_t colour, int ms);
// Fades from the colour into the picture now in the back buffer; ends with that picture shown.
void dxfadein(uint32_t colour, int ms);

// The bitmap drawn at (x, y), clipped to dxcliprect, leaving the screen under its transparent
// pixels (channel bits all 0). A bitmap that is not live, or whose picture is of another depth,
// draws nothing. Strength 0..100; values outside are taken as the nearest end.

// Translucent copy: 24 and 32 bits d + floor((s - d) * a / 256), a = p * 256 / 100;
// 8 (3-3-2 fields) and 16 bits (d * (32 - w) + s * w) / 32, w = p * 33 / 101.
void dxputalpha(dxBitmap* bitmap, int x, int y, int strength);
// Copies the source pixels where the 4 x 4 pattern is on, the pattern laid over the clipped
// rectangle as dxfillpattern lays it. A null pattern draws nothing.
void dxputpattern(dxBitmap* bitmap, int x, int y, const uint32_t pattern[4]);
// dxputpattern through dxdithermask(strength): 100 is a keyed copy, 0 draws nothing.
void dxputdither(dxBitmap* bitmap, int x, int y, int strength);
// The bitmap's non-transparent pixels in one colour value.
void dxputsilhouette(dxBitmap* bitmap, int x, int y, uint32_t colour);

// A solid triangle with vertices at whole pixels, x carried with 12 fraction bits: the rows
// from the top vertex's down to (not including) the bottom vertex's, each from the left edge
// up to (not including) the right edge. Coordinates outside -524287..524287 draw nothing.
void dxtriangle(int x0, int y0, int x1, int y1, int x2, int y2, uint32_t colour);

// The rows of that triangle within clip, top to bottom: emit(context, y, left, right) for each
// drawn row, covering left <= x < right (left < right). Pure: touches no picture.
using TriangleSpanFn = void (*)(void* context, int y, int left, int right);
void dxtrianglespans(int x0, int y0, int x1, int y1, int x2, int y2, const Rect& clip,
                     TriangleSpanFn emit, void* context);

}  // namespace dx
