// Fuzzes the Standard MIDI File reader: any bytes, read once alone and once after a first
// song, as intro and loop pieces are assembled.
#include <cstdint>

#include "dx/midi/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dx::MIDISONG song;
  dx::dxmidiparse(data, size, 0, song);
  for (size_t i = 1; i < song.events.size(); ++i) {
    if (song.events[i - 1].time > song.events[i].time) __builtin_trap();  // stays sorted
  }
  dx::dxmidiparse(data, size, song.endTime, song);
  return 0;
}
