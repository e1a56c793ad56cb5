// The display: the system-memory back buffer (dx::dxbackbuffer), its pixel format
// (dx::dxformat), the 3-3-2 start palette, and presenting a frame (the window's own pixels or
// an SDL texture).
#pragma once

#include <cstdint>

#include "dx/core/state.h"

namespace dx {

// Creates the way to the screen (a window at scale 1: its own pixels; else the renderer and
// the streaming texture) and the back buffer at dxbpp; builds the
// palette. False when the display was refused (dxinit then tears down and returns false).
bool dxopendisplay();
// Frees every dxBitmap left, the back buffer, the texture and the renderer.
void dxclosedisplay();
// Shows the back buffer: converts the rows that changed since the last present to XRGB8888
// (through dxpalette at 8 bits; a palette change counts as every row), sends them, through a
// renderer scaled by a whole factor keeping 4:3 with black bars (vsync where offered); then
// counts the frame and records the present time for the pacer.
void dxpresent();
// Fills dxformat from dxbpp (16 bits: 5-6-5, or 5-5-5 on a 15-bit desktop).
void dxreadformat();

// Palette hand-over of palette-based desktops: nothing to do on this platform.
void dxsavesyscolors();
void dxrestoresyscolors();

// Brings the renderer and its texture back after the platform reset them; the back buffer
// lives in system memory and keeps its pixels.
void dxrestore();

}  // namespace dx
