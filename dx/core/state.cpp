// Definitions of the library's shared global state.
#include "dx/core/state.h"

namespace dx {
DxState dxstate;
PixelFormat dxformat;
PaletteEntry dxpalette[256];
PaletteEntry dxstartpalette[256];
bool dxpalettedirty = false;
bool dxpalettepristine = false;
std::set<dxBitmap*> dxsurfaces;
Picture* dxbackbuffer = nullptr;
}  // namespace dx
