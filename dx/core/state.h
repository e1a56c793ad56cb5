// The dx library's process-wide state: the shell's dxstate, the pixel format, the palette,
// the back buffer and the off-screen picture record shared by every module of the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

namespace dx {

struct ResourceModule;  // dx/data/resources.h

// A rectangle in pixels: left and top inside, right and bottom outside.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The shell's state, one instance for the process, zero until dxinit.
struct DxState {
  char dxcaption[256] = {};                    // UTF-8, window caption and error-box title
  const ResourceModule* dxinstance = nullptr;  // the program's embedded resources
  void* dxwindow = nullptr;                    // the SDL_Window, none before creation
  int dxwidth = 0, dxheight = 0;               // back-buffer size in pixels
  int dxbpp = 0;                               // 8, 16, 24 or 32
  int dxdesktopbpp = 0;                        // measured once at the first dxinit (15 = 5-5-5)
  bool dxfullscreen = false;
  bool dxquit = false;     // a quit was requested
  int dxhittest = 0;       // 1 (client) while the pointer is over the picture
  Rect dxcliprect;         // clipping of every drawing operation
  bool firststart = true;  // process-wide set-up not run yet
};
extern DxState dxstate;

// The back buffer's pixel layout; masks describe a 32-bit word (4 pixels at 8 bits, 2 at 16).
struct PixelFormat {
  uint32_t rmask = 0, gmask = 0, bmask = 0, allmask = 0;
  int rshift = 0, gshift = 0, bshift = 0;
  int rloss = 0, gloss = 0, bloss = 0;
  uint32_t lowmask = 0, halfmask = 0, topmask = 0;
  int bytesperpixel = 0;
};
extern PixelFormat dxformat;

struct PaletteEntry {
  uint8_t red = 0, green = 0, blue = 0, flags = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
extern PaletteEntry dxpalette[256];       // the palette in force at 8 bits per pixel
extern PaletteEntry dxstartpalette[256];  // the 3-3-2 palette built by dxopendisplay
extern bool dxpalettedirty;               // send the palette at the next present
extern bool dxpalettepristine;            // dxpalette still equals dxstartpalette

// A system-memory pixel buffer in the display format: rows top to bottom, pitch bytes apart,
// pixels of bytesperpixel bytes, little-endian. Colour 0 is the transparent key.
struct Picture {
  int width = 0, height = 0;
  int pitch = 0;              // bytes from one row to the next, at least width * bytesperpixel
  int bytesperpixel = 0;      // dxbpp / 8 at creation
  uint8_t* pixels = nullptr;  // owned: allocated by dxnewpicture, on a 64-byte line
};

// One off-screen picture; the picture is made on first use (dxsurfacepicture).
struct dxBitmap {
  int32_t width = 1, height = 1;
  Picture* picture = nullptr;
};

// Every live dxBitmap, by address; dxclosedisplay frees what is left.
extern std::set<dxBitmap*> dxsurfaces;

// The display's back buffer; none until dxopendisplay, none again after dxclosedisplay.
extern Picture* dxbackbuffer;

}  // namespace dx
