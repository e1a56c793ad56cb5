// Off-screen pictures (dxBitmap), colour values in the display's format, the palette, bitmap
// loading, the blits onto the back buffer and the drawing context that text draws through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

#include "dx/core/state.h"

namespace dx {

// ---------------------------------------------------------------------------------------------
// Colour values. A colour value is one pixel of the display's format in its low dxbpp bits:
// a palette index at 8 bits, packed fields at 16, 24 and 32 bits. 0 is black and is the
// transparent colour of every picture; dxrgb never returns 0 for any other colour.

// red, green, blue 0..255 to a colour value at the current depth (dxbpp, dxformat).
// 8 bits: the 3-3-2 rule while dxpalettepristine, else the nearest palette entry 1..255
// (lowest index among equals), remembered in dxcolorcache.
uint32_t dxrgb(int red, int green, int blue);
// The colour reference that text drawing uses: 0x00bbggrr, or at 8 bits 0x01000000 | index.
uint32_t dxcolorref(uint32_t colour);
// 0x00bbggrr of the colour the value shows (at 8 bits: the dxpalette entry's colour).
uint32_t dxcolorrgb(uint32_t colour);

// Sets one palette entry (8 bits only; entries 0 and 255 belong to the desktop in a window
// on an 8-bit desktop and are left alone). Marks the palette changed and empties the caches.
void dxsetpalette(int index, int red, int green, int blue);
// restore: put dxstartpalette back entry by entry first. Always marks the palette pristine
// and dirty and empties the caches.
void dxresetpalette(bool restore);

// A 4 x 4 ordered-dither pattern of palette indices, row-major: index[row * 4 + column] is
// used for pixels whose row and column are congruent to row and column modulo 4.
struct DITHERPATTERN8 {
  uint8_t index[16] = {};
};
// The pattern that mixes palette entries to show (red, green, blue) with the changed palette.
// The pointer stays valid until the pattern cache is next emptied.
const DITHERPATTERN8* dxditherpattern(int red, int green, int blue);

// Thresholds 16 * b + 8 of the 4 x 4 Bayer matrix b, indexed row * 4 + column (mod 4 each).
extern const uint8_t dxdithertable[16];
// The Bayer matrix itself, in the same layout.
extern const int dxditherorder[16];

// The 8-bit caches, keyed red + green * 256 + blue * 65536. Each is emptied whole when it
// holds dxcachelimit entries and a new key comes, and whenever the palette changes.
inline constexpr size_t dxcachelimit = 0x4000;
extern std::map<uint32_t, uint8_t> dxcolorcache;
extern std::map<uint32_t, DITHERPATTERN8> dxpatterncache;

// ---------------------------------------------------------------------------------------------
// Pictures: system-memory pixel buffers in the display's format (see Picture in state.h).

// A new picture of width x height (each at least 1) at bytesperpixel 1..4, filled with 0.
// Rows are padded to a multiple of 4 bytes. Ends the program when memory runs out.
Picture* dxnewpicture(int width, int height, int bytesperpixel);
// Releases the picture and its pixels; null: nothing.
void dxdeletepicture(Picture* picture);

// One pixel's value at (x, y), which must lie inside the picture.
inline uint32_t dxreadpixel(const Picture& p, int x, int y) {
  const uint8_t* at = p.pixels + static_cast<ptrdiff_t>(y) * p.pitch + x * p.bytesperpixel;
  uint32_t v = 0;
  std::memcpy(&v, at, p.bytesperpixel);  // little-endian host
  return v;
}
inline void dxwritepixel(Picture& p, int x, int y, uint32_t v) {
  uint8_t* at = p.pixels + static_cast<ptrdiff_t>(y) * p.pitch + x * p.bytesperpixel;
  std::memcpy(at, &v, p.bytesperpixel);
}

// Pixel access to a rectangle of a picture: the address of its top-left pixel and the pitch.
// A rectangle that is empty or not wholly inside the picture is refused (pixels null), and
// the caller draws nothing. Every successful dxlock is followed by dxunlock.
struct PixelLock {
  uint8_t* pixels = nullptr;  // the rectangle's first pixel
  int pitch = 0;              // bytes from one row to the next
  int bytesperpixel = 0;
  explicit operator bool() const { return pixels != nullptr; }
};
PixelLock dxlock(Picture* picture, const Rect& area);
PixelLock dxlock(Picture* picture);  // the whole picture
void dxunlock(Picture* picture);

// ---------------------------------------------------------------------------------------------
// dxBitmap: one off-screen picture owned by whoever made it, listed in dxsurfaces.

// width or height of 0 or less becomes 1. The picture is made on first use.
dxBitmap* dxcreate(int width, int height);
// Null or a pointer not in dxsurfaces: nothing.
void dxfree(dxBitmap* bitmap);
// Frees every dxBitmap still listed (the display's tear-down).
void dxfreeallsurfaces();
// The bitmap's picture, made (filled with 0) at the current depth if it has none yet.
Picture* dxsurfacepicture(dxBitmap* bitmap);
// Fills dxcliprect of the back buffer with the colour value. 0 on success, -1 without a
// back buffer.
int dxclear(uint32_t colour);
// A new bitmap of w x h holding the back buffer's rectangle (x, y, w, h); parts outside
// dxcliprect stay 0 (transparent). keep changes nothing: every picture lives in system memory.
dxBitmap* dxgrab(int x, int y, int width, int height, bool keep);

// ---------------------------------------------------------------------------------------------
// Bitmap loading. Failures end the program through dxerror; the result is never null.

// The bitmap resource of that name (a packed DIB), else the named data of that name read as
// a bitmap file. Missing: "ビットマップ "%s" のロードに失敗しました。"; damaged or not
// decodable: "ビットマップのロードに失敗しました。".
dxBitmap* dxloadbmp(const char* name);
// A DIB given as its header (header size, masks and colour table) and its pixel bytes, each
// with the number of bytes that may be read; converted to the display format (exact at 24 and
// 32 bits, ordered dither at 16 and 8 bits; exact black becomes 0, every other colour non-zero).
dxBitmap* dxloaddib(const uint8_t* header, size_t headersize, const uint8_t* pixels,
                    size_t pixelsize);

// ---------------------------------------------------------------------------------------------
// Blitting onto the back buffer, clipped to dxcliprect. Results: 0 (also when nothing was
// visible), -1 when there is no back buffer or the bitmap is not live. Callers ignore them.

// The shared clipping rule: moves D's edges into dxcliprect and S's by the same amounts.
// True when something is left to draw.
bool dxclip(Rect& destination, Rect& source);
// The bitmap at (x, y), skipping its pixels of value 0.
int dxput(dxBitmap* bitmap, int x, int y);
// The bitmap at (x, y), every pixel copied, 0 included.
int dxputsolid(dxBitmap* bitmap, int x, int y);
// The source rectangle (sx, sy, w, h) of the bitmap at (dx, dy), keyed. A source rectangle
// reaching outside the picture draws nothing.
void dxputpart(dxBitmap* bitmap, int dx, int dy, int sx, int sy, int width, int height);
// The whole bitmap scaled (nearest pixel) into (x, y, w, h), keyed.
int dxputstretch(dxBitmap* bitmap, int x, int y, int width, int height);
// Writes the colour value into every pixel of (x, y, w, h) within dxcliprect.
int dxfill(int x, int y, int width, int height, uint32_t colour);

// ---------------------------------------------------------------------------------------------
// The drawing context through which text draws into the back buffer: the target and the clip
// (dxcliprect within the back buffer). Nothing else draws into the back buffer between
// dxgetdc and dxreleasedc.
struct DXDC {
  Picture* target = nullptr;
  Rect clip;
  // One pixel of colour value c; nothing outside clip.
  void plot(int x, int y, uint32_t c) const;
  // count pixels from (x, y) to the right; clipped.
  void span(int x, int y, int count, uint32_t c) const;
  // Mixes colour value c over the pixel with coverage 0..255 (grey text): the blend of the
  // shown colours, converted back with dxrgb. 255 writes c exactly, 0 changes nothing.
  void blend(int x, int y, uint32_t c, int coverage) const;
};
// The context on the back buffer, or null without one (the caller then draws nothing).
DXDC* dxgetdc();
// Gives the context back; null: nothing.
void dxreleasedc(DXDC* dc);

}  // namespace dx
