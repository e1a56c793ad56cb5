// What the library asks of the platform beneath it, behind one small interface with two
// drivers, chosen once by dxinit:
//   the SDL driver  - the real window system: its events, its waits, the real clock, the box;
//   the headless driver (dxtestmode, DX_TESTSCRIPT) - the virtual clock, the scripted events,
//                     each presented frame handed to the observer, no box. Its window and
//                     present still go through SDL (the dummy video driver), so that the way to
//                     the screen is the one the player's program takes.
// The window, the renderer and the present themselves are SDL code that both drivers share
// (display.cpp, shell.cpp); the driver decides only where the two ways part.
#pragma once

#include <cstdint>
#include <string>

namespace dx {

class ShellDriver {
 public:
  virtual ~ShellDriver() = default;

  // Events: the window system's input (keys, mouse, focus, minimise) counts only where the
  // driver takes it; a driver may add events of its own to each pump pass.
  virtual bool takeswindowinput() const = 0;
  virtual void deliverevents() = 0;
  // Lets up to ms milliseconds pass, ending early when an event is waiting; false when the time
  // passed with nothing to pump.
  virtual bool waitforevents(uint32_t ms) = 0;
  // One wait of the pump while the window is minimised; false: nothing will ever restore it.
  virtual bool waitwhileminimised() = 0;

  // The window: the desktop depth to report (0: measure it), whether the resting pointer is
  // read again from the window system when the window changes, and whether the way to the
  // screen about to be made is to be refused (as a lost graphics driver refuses it).
  virtual int desktopbpp() = 0;
  virtual bool readsrestingpointer() const = 0;
  virtual bool refusesdisplay() = 0;

  // Present: whether changed rows are sent to the window, and the frame as presented
  // (XRGB8888), after every present.
  virtual bool sendsframes() const = 0;
  // Whether each present checks that no row changed without being marked written (a writer
  // that bypasses the marks would leave its rows unsent): the headless driver's screen tests.
  virtual bool checksrowmarks() const = 0;
  virtual void presented(const uint32_t* xrgb, int width, int height) = 0;

  // The message box (the standard-error line is written before either way).
  virtual void messagebox(const char* caption, const std::string& message) = 0;
};

// The driver in force: the SDL driver unless dxinit chose the headless one.
ShellDriver& dxdriver();
// Chooses the driver (dxinit: the headless one when test mode is on, else SDL's).
void dxchoosedriver();

ShellDriver& dxsdldriver();       // sdldriver.cpp
ShellDriver& dxheadlessdriver();  // testmode.cpp

}  // namespace dx
