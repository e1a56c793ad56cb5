// The whole-screen fades: by drawing (a grabbed copy of the screen under a fill of growing
// strength) or, at 8 bits full screen or beside a desktop of another depth, by the palette.
// Both run by the millisecond clock and present through dxpoll.
#include <cstdint>
#include <cstring>

#include "dx/core/clock.h"
#include "dx/effects/effects.h"
#include "dx/effects/fill.h"
#include "dx/gfx/surface.h"
#include "dx/shell/shell.h"

namespace dx {
namespace {

enum class Direction { out, in };

bool usesPalette() {
  return dxstate.dxbpp == 8 && (dxstate.dxfullscreen || dxstate.dxdesktopbpp != 8);
}

// Milliseconds since start on the wrapping clock.
int64_t elapsedSince(uint32_t start) { return static_cast<uint32_t>(dxtimems() - start); }

// The grabbed screen, given back on every way out (dxpoll may end the program by exception).
struct HeldScreen {
  dxBitmap* bitmap;
  ~HeldScreen() { dxfree(bitmap); }
};

void fadeByPicture(uint32_t colour, int ms, Direction direction) {
  const HeldScreen held{dxgrab(0, 0, dxstate.dxwidth, dxstate.dxheight, false)};
  dxBitmap* screen = held.bitmap;
  const uint32_t start = dxtimems();
  for (int64_t e = elapsedSince(start); e < ms; e = elapsedSince(start)) {
    const int strength = static_cast<int>((direction == Direction::out ? e : ms - e) * 100 / ms);
    dxputsolid(screen, 0, 0);
    if (dxstate.dxbpp == 8) {
      dxfilldither(0, 0, dxstate.dxwidth, dxstate.dxheight, colour, strength);
    } else {
      dxfillalpha(0, 0, dxstate.dxwidth, dxstate.dxheight, colour, strength);
    }
    dxpoll();
  }
  if (direction == Direction::out) {
    dxclear(colour);
  } else {
    dxputsolid(screen, 0, 0);
  }
  dxpoll();
}

int mix(int own, int target, int64_t d, Direction direction) {
  const int64_t weight = direction == Direction::out ? 100 - d : d;
  return static_cast<int>((weight * own + (100 - weight) * target) / 100);
}

// The palette as it was before the fade, put back when the fade ends or is left by exception.
class SavedPalette {
 public:
  SavedPalette() : pristine_(dxpalettepristine) {
    std::memcpy(entries_, dxpalette, sizeof entries_);
  }
  ~SavedPalette() { restore(); }
  const PaletteEntry& operator[](int i) const { return entries_[i]; }
  void restore() {
    if (restored_) return;
    restored_ = true;
    if (pristine_) {
      dxresetpalette(true);
    } else {
      for (int i = 0; i < 256; ++i)
        dxsetpalette(i, entries_[i].red, entries_[i].green, entries_[i].blue);
    }
  }

 private:
  PaletteEntry entries_[256];
  bool pristine_;
  bool restored_ = false;
};

void fadeByPalette(uint32_t colour, int ms, Direction direction) {
  const uint32_t rgb = dxcolorrgb(colour);
  const int red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
  SavedPalette saved;

  const uint32_t start = dxtimems();
  for (int64_t e = elapsedSince(start); e < ms; e = elapsedSince(start)) {
    const int64_t d = e * 100 / ms;
    for (int i = 0; i < 256; ++i) {
      dxsetpalette(i, mix(saved[i].red, red, d, direction),
                   mix(saved[i].green, green, d, direction),
                   mix(saved[i].blue, blue, d, direction));
    }
    dxpoll();
  }
  if (direction == Direction::out) {
    dxclear(colour);
    dxpoll();
  }
  saved.restore();
  if (direction == Direction::in) dxpoll();
}

void fade(uint32_t colour, int ms, Direction direction) {
  if (usesPalette()) {
    fadeByPalette(colour, ms, direction);
  } else {
    fadeByPicture(colour, ms, direction);
  }
}

}  // namespace

void dxfadeout(uint32_t colour, int ms) { fade(colour, ms, Direction::out); }
void dxfadein(uint32_t colour, int ms) { fade(colour, ms, Direction::in); }

}  // namespace dx
