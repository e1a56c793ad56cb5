// The library's music: the Standard MIDI File reader and the sequencer (player thread).
#pragma once

namespace dx {

// Stops the music and closes the MIDI output (part of dxterm).
void dxmidiclose();
// Suspends / resumes the music while the window is minimised.
void dxmidisuspend();
void dxmidiresume();

}  // namespace dx
