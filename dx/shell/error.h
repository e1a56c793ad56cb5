// The error box of the shell; the errors themselves and the ways the program ends are in
// dx/core/error.h.
#pragma once

#include <string>

#include "dx/core/error.h"

namespace dx {

// Shows the error box (SDL message box titled with the caption, error icon) and writes the
// same text on standard error. Headless runs (dummy or offscreen video, test mode) write
// only the standard-error line.
void dxshowerrorbox(const std::string& message);

// SDL's error box, titled with the caption, with the error icon; nothing where no window
// system runs (dummy or offscreen video, no display).
void dxsdlerrorbox(const char* caption, const std::string& message);

// Puts the shell's tear-down (dxterm) and error box behind the core's error hooks.
void dxinstallerrorhooks();

}  // namespace dx
