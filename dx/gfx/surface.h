// Off-screen pictures (dxBitmap) and colour values in the display's format.
#pragma once

#include <cstdint>

#include "dx/core/state.h"

namespace dx {

dxBitmap* dxcreate(int width, int height);
void dxfree(dxBitmap* bitmap);      // null or an unknown pointer: nothing
int dxclear(uint32_t colour);       // fills dxcliprect of the back buffer; 0 on success

}  // namespace dx
