// The parts of the dx library that the game's screens use, in one place.
#pragma once

#include <memory>

#include "dx/core/clock.h"
#include "dx/core/state.h"
#include "dx/core/translate.h"
#include "dx/effects/effects.h"
#include "dx/effects/fill.h"
#include "dx/gfx/surface.h"
#include "dx/midi/midi.h"
#include "dx/shell/cursor.h"
#include "dx/shell/error.h"
#include "dx/shell/input.h"
#include "dx/shell/shell.h"
#include "dx/text/text.h"

// A dxBitmap that is given back when its holder goes away, exceptions included.
struct BitmapRelease {
  void operator()(dx::dxBitmap* bitmap) const { dx::dxfree(bitmap); }
};
using HeldBitmap = std::unique_ptr<dx::dxBitmap, BitmapRelease>;

// A copy of the whole screen that the holder owns.
inline HeldBitmap grabScreen() {
  return HeldBitmap(dx::dxgrab(0, 0, dx::dxstate.dxwidth, dx::dxstate.dxheight, true));
}

// Starts a song (with its loop piece, or none) where the screen is paced by the pause of
// 100 ms after each of the two reset messages that a MIDI device needs: the synthesizer needs
// none, but the title card's hold, the tower map's start and the ending's tower keep their time.
// Only with music: without an output no reset is sent and nothing waits.
inline void playSongPaced(const char* intro, const char* loop) {
  dx::dxmidisetresetpause(100);
  dx::dxmidiplay(intro, loop, 0, true);
  dx::dxmidisetresetpause(0);
}

inline uint32_t white() { return dx::dxrgb(255, 255, 255); }
inline uint32_t black() { return 0; }

// Text centred on x = 320: its left edge at 320 - w / 2, w halved toward zero.
inline int centredLeft(const char* text) { return 320 - dx::dxtextwidth(text) / 2; }
// Text drawn with its shadow: blue 8 pixels right and down, then white in place.
inline void drawShadowedCentred(const char* text, int y) {
  int x = centredLeft(text);
  dx::dxtext(x + 8, y + 8, text, dx::dxrgb(0, 0, 255));
  dx::dxtext(x, y, text, white());
}
