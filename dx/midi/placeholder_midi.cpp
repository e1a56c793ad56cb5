// Silent stand-ins until the sequencer lands.
#include "dx/midi/midi.h"

namespace dx {
void dxmidiclose() {}
void dxmidisuspend() {}
void dxmidiresume() {}
}  // namespace dx
