// The rows of the back buffer given out for writing since the last present. Every write into
// the back buffer goes through dxlock, the unclipped put or dxgetdc, and each marks the rows
// it gives out; the present compares only the marked rows with what it last sent.
#pragma once

#include <cstdint>

#include "dx/core/state.h"

namespace dx {

// Marks the rows top..bottom-1 (cut to the picture) when the picture is the back buffer.
void dxmarkrows(const Picture* picture, int top, int bottom);
// Every row of the back buffer counts as written (a new back buffer, a picture deleted).
void dxmarkallrows();
// The marks of the back buffer's rows, one byte a row (non-zero: written), or null when every
// row is to be taken as written. Valid until the next mark or clear.
const uint8_t* dxwrittenrows(const Picture* backbuffer);
// Forgets every mark: the present has seen the rows.
void dxclearrowmarks(const Picture* backbuffer);

}  // namespace dx
