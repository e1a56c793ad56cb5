// Where the back buffer goes in the window: a whole scale factor where it fits, its own
// aspect kept, centred with black bars; and the way back from window pixels to back-buffer pixels.
#pragma once

namespace dx {

struct Viewport {
  int x = 0, y = 0;  // top-left of the picture in the output
  int w = 0, h = 0;  // size of the picture in the output
};

// The picture's place in an output of outw x outh for a buffer of bufw x bufh: the largest
// whole factor that fits; an output smaller than the buffer gets the largest fit of the
// same aspect.
Viewport dxfitviewport(int outw, int outh, int bufw, int bufh);

// The whole factor of a window for this buffer on a desktop of desktopw x desktoph: the largest
// whose window (with room for a frame) fits, at least 1.
int dxwindowscale(int desktopw, int desktoph, int bufw, int bufh);

struct BufferPoint {
  int x = 0, y = 0;     // back-buffer pixel (floor), may lie outside the buffer
  bool inside = false;  // over the picture, not over the bars
};
// A point in output pixels to a back-buffer pixel.
BufferPoint dxtobuffer(const Viewport& view, int outx, int outy, int bufw, int bufh);

// The window in both its units: its size in the window system's coordinates (the pointer's;
// points on a scaled desktop) and in the pixels the picture is drawn in.
struct WindowPlace {
  int pointw = 0, pointh = 0;
  int pixelw = 0, pixelh = 0;
};
// A point in window coordinates to a back-buffer pixel, the picture placed in the window's
// pixels as dxfitviewport puts it: the point is taken at its first pixel.
BufferPoint dxwindowtobuffer(const WindowPlace& place, int x, int y, int bufw, int bufh);

}  // namespace dx
