// Key translation tables: SDL scan codes to keyboard scan codes (the DIK numbering that
// dxkey takes) and back, and scan codes to Windows virtual keys.
#pragma once

namespace dx {

// The scan code (1..255) of an SDL scancode, 0 for keys without one.
int dxsdltoscan(int sdlscancode);
// The SDL scancode of a scan code, 0 (SDL_SCANCODE_UNKNOWN) for codes without one.
int dxscantosdl(int scancode);

}  // namespace dx
