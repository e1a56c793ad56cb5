// Prints what the music reader makes of a Standard MIDI File, one event per line, so that
// scripts can compare it with other readers:
//   first <firstNoteTime>, loudest <loudest>, end <endTime>, then "<time> <msg hex> <sysex hex|->".
// Exit status 2 when the file cannot be read, 1 when the reader refuses it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "dx/midi/midi.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: midi_dump FILE.mid\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 2;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  dx::MIDISONG song;
  if (!dx::dxmidiparse(bytes.data(), bytes.size(), 0, song)) {
    std::printf("refused\n");
    return 1;
  }
  std::printf("first %u\nloudest %u\nend %u\n", song.firstNoteTime, song.loudest, song.endTime);
  for (const dx::MIDIDATA& e : song.events) {
    std::printf("%u %08x ", e.time, e.msg);
    if (e.sysexIndex < 0) {
      std::printf("-\n");
      continue;
    }
    for (unsigned char b : song.sysex.at(e.sysexIndex)) std::printf("%02x", b);
    std::printf("%s\n", song.sysex[e.sysexIndex].empty() ? "." : "");
  }
  return 0;
}
