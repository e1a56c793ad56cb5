// The values the library's two environment settings accept: DX_WINDOWED (a switch) and
// DX_DESKTOP_BPP (a desktop depth). Pure.
#pragma once

namespace dx {

enum class KnobSwitch { unset, on, off, invalid };

// Null or empty: unset. "1", "yes", "true": on; "0", "no", "false": off (letters in any case).
// Anything else is invalid.
KnobSwitch dxreadswitch(const char* value);

// 8, 15, 16, 24 or 32 written exactly so; 0 for null or empty; -1 for anything else.
int dxreaddepth(const char* value);

}  // namespace dx
