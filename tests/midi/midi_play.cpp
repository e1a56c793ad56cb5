// Plays Standard MIDI Files once through the real sequencer, the real clock and the software
// synthesizer, and prints how long the song played: midi_play INTRO [LOOP SECONDS].
// The song's time runs from the call that starts it to its end, so no sound of it lies outside.
// With a loop piece it stops after SECONDS; the output closes 1.5 s after the end, time enough
// for the last notes to die away. Used by the audio tests with SDL's disk driver.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "dx/midi/midi.h"
#include "dx/midi/output.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: midi_play INTRO [LOOP SECONDS]\n");
    return 2;
  }
  const char* loop = argc == 4 ? argv[2] : nullptr;
  double limit = argc == 4 ? std::atof(argv[3]) : 600.0;
  auto start = std::chrono::steady_clock::now();
  dx::dxsetdefaultmidioutput(&dx::dxfluidoutput);  // dxinit's choice, without a window
  dx::dxmidiprepare();  // as the game does: the synthesizer is made on its own thread and taken
  auto played = std::chrono::steady_clock::now();
  dx::dxmidiplay(argv[1], loop);
  if (!dx::dxmidiplayer.device) return 3;  // no output: the reason is already on stderr
  auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - played).count();
  };
  while (dx::dxmidiplaying() && seconds() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  double song = seconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // let the last notes die away
  dx::dxmidiclose();
  std::printf("reset %.3f s, song %.3f s\n", std::chrono::duration<double>(played - start).count(),
              song);
  return 0;
}
