// The shell's platform state behind the public headers (SDL objects, focus, pointer, key
// buffer) and the platform-neutral events that both SDL and a test script feed in.
#pragma once

#include <cstdint>
#include <vector>

#include "dx/shell/inputrules.h"
#include "dx/shell/viewport.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace dx {

struct DxCursor;

// The window system's objects: the window, the way to the screen, and what SDL reported of them.
struct SdlHandles {
  bool videoup = false;  // SDL's video subsystem started by dxinit
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // A window at scale 1 shows the frame through its own pixels, without a renderer.
  SDL_Surface* windowsurface = nullptr;
  bool resetpending = false;  // the renderer reported lost targets or a lost device
  bool devicereset = false;
  int windowscale = 1;
  // OpenGL failed (no driver, X errors on its start): SDL's software renderer scales instead.
  bool noopengl = false;
  // The window's size in pixels as the X server has it (0: not on X11, ask SDL), kept up to
  // date at the window's size and move events and after a mode switch.
  int xwidth = 0, xheight = 0;
  bool softwarerenderer = false;  // a window at scale 1: its surface, or SDL's software renderer
};

// The input as the events left it, whichever driver delivered them.
struct InputState {
  bool focus = false;      // the window is in front
  bool minimised = false;  // minimised or hidden: the pump waits

  // The pointer as the last event left it, in back-buffer pixels, and in window coordinates
  // (SDL's events), to be placed again when the window changes under it.
  bool pointerinwindow = false;
  BufferPoint pointer;
  int pointerwindowx = 0, pointerwindowy = 0;
  bool buttons[3] = {};  // left, middle, right
  bool pressed[3] = {};  // went down over the picture since the last mouse poll
  int wheelaccumulator = 0;

  KeyBuffer keys;
  uint8_t devicekeys[256] = {};  // the keyboard device's whole state
};

// What the present keeps between frames.
struct PresentCache {
  std::vector<uint32_t> frame;  // the last presented frame, XRGB8888
  // The back buffer as it was at the last present, at its own depth: a row equal to its copy
  // here (with the same palette at 8 bits) is neither converted nor sent again.
  std::vector<uint8_t> shown;
  uint32_t shownpalette[256] = {};
  bool repaint = true;  // the next present must reach the screen even if the picture is the same
  uint32_t xrgbpalette[256] = {};
};

// What the cursor rule last put on the screen (tests read it): the cursor, or none.
struct CursorRecord {
  DxCursor* appliedcursor = nullptr;
  bool cursorvisible = true;
};

// The shell's state behind the public headers, one part for each concern.
struct ShellPlatform : SdlHandles, InputState, PresentCache, CursorRecord {};
extern ShellPlatform dxplatform;

// Events as the shell understands them, from SDL or from a test script.
enum class ShellEventKind {
  keydown,
  keyup,
  pointer,
  buttondown,
  buttonup,
  wheel,
  leave,
  enter,
  focuslost,
  focusgained,
  minimise,
  restore,
  close,
  expose,
};
struct ShellEvent {
  ShellEventKind kind;
  int code = 0;      // scan code, button 1..3, or wheel units
  BufferPoint at{};  // for pointer and buttons: where (back-buffer pixels)
  bool hasposition = false;
};
void dxhandleevent(const ShellEvent& event);

// The window's size in its own coordinates and in pixels, as it really is.
WindowPlace dxwindowplace();
// Reads the window's real size again and places the resting pointer anew (at the window's
// size and move events and after a mode switch); the next present sends the whole picture.
void dxwindowchanged();

// Cursor rule plumbing (cursor.cpp).
void dxapplycursor(DxCursor* cursor);  // none hides it
void dxapplysystemarrow();
void dxreleasecursors();  // SDL cursors go with the video subsystem

// DX_TESTSCRIPT: test mode with the script of that file (testmode.cpp).
void dxtestfromenvironment();

// Joysticks plugged in or out while the library runs (input.cpp).
void dxjoystickadded(int deviceIndex);
void dxjoystickremoved(int instance);

// Lets up to ms milliseconds pass without using the processor, ending early when the window
// system has an event (left queued for the pump); the test clock simply advances (the driver).
// False when the time passed with nothing to pump (SDL has already read the window system).
bool dxwaitforevents(uint32_t ms);

// The desktop depth as the knob or SDL reports it (15 for a 5-5-5 desktop).
int dxmeasuredesktopbpp();

}  // namespace dx
