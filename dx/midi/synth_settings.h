// The game's synthesizer in one place: its settings, where its SoundFont may be, and how a
// packed message reaches it. The MIDI output uses them, and so does any program that must
// render exactly as the game does.
#pragma once

#include <fluidsynth.h>

#include <cstdint>

namespace dx {

inline constexpr int dxsynthsamplerate = 44100;
inline constexpr int dxsynthbufferframes = 1024;  // a buffer of the audio device, about 23 ms

// The game's settings: rate, gain, chorus off, mild reverb, the GS device id, samples loaded
// per instrument when a channel first selects it.
void dxsynthconfigure(fluid_settings_t* settings);

// The usual places of a General MIDI SoundFont, in the order they are tried (after
// VARDELIN_SOUNDFONT and FluidSynth's own default).
inline constexpr const char* dxsoundfontplaces[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};

// A packed short message (status in the low byte, then two data bytes) to the synthesizer;
// system messages mean nothing to it.
void dxsynthshortmsg(fluid_synth_t* synth, uint32_t msg);
// A system-exclusive message with its F0 (and F7, when there) to the synthesizer, which takes
// it without them; other byte strings (escapes) mean nothing to it.
void dxsynthlongmsg(fluid_synth_t* synth, const unsigned char* data, uint32_t size);

}  // namespace dx
