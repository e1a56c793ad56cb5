// Stand-ins until the surfaces land.
#include "dx/gfx/surface.h"

namespace dx {
dxBitmap* dxcreate(int, int) { return nullptr; }
void dxfree(dxBitmap*) {}
int dxclear(uint32_t) { return 0; }
}  // namespace dx
