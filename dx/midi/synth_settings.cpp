// The game's synthesizer settings and its message mapping.
#include "dx/midi/synth_settings.h"

namespace dx {
namespace {

// The game's loudest piece peaks near -7 dBFS at this gain with the General MIDI SoundFont, and
// a fade's first step (volume 127 instead of the default 100) adds about 4 dB: headroom left.
constexpr double synthGain = 0.4;

}  // namespace

void dxsynthconfigure(fluid_settings_t* settings) {
  fluid_settings_setnum(settings, "synth.sample-rate", dxsynthsamplerate);
  fluid_settings_setnum(settings, "synth.gain", synthGain);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  // The GS Reset the sequencer sends is addressed to device 0x10; GM System On to all.
  fluid_settings_setint(settings, "synth.device-id", 0x10);
  fluid_settings_setint(settings, "synth.reverb.active", 1);
  fluid_settings_setnum(settings, "synth.reverb.room-size", 0.3);
  fluid_settings_setnum(settings, "synth.reverb.level", 0.3);
  // The samples of an instrument are read when a channel first selects it, not all of the
  // SoundFont's at once: a third of the time to start and a fraction of the memory.
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
}

void dxsynthshortmsg(fluid_synth_t* synth, uint32_t msg) {
  const int status = msg & 0xF0, channel = msg & 0x0F;
  const int data1 = (msg >> 8) & 0x7F, data2 = (msg >> 16) & 0x7F;
  switch (status) {
    case 0x80:
      fluid_synth_noteoff(synth, channel, data1);
      break;
    case 0x90:
      fluid_synth_noteon(synth, channel, data1, data2);  // velocity 0 = note off
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth, channel, data1, data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth, channel, data1, data2);
      break;
    case 0xC0:
      fluid_synth_program_change(synth, channel, data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth, channel, data1);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7);
      break;
    default:
      break;  // system messages mean nothing to the synthesizer
  }
}

void dxsynthlongmsg(fluid_synth_t* synth, const unsigned char* data, uint32_t size) {
  if (size < 2 || data[0] != 0xF0) return;
  const uint32_t inner = size - 1 - (data[size - 1] == 0xF7 ? 1 : 0);
  fluid_synth_sysex(synth, reinterpret_cast<const char*>(data + 1), static_cast<int>(inner),
                    nullptr, nullptr, nullptr, 0);
}

}  // namespace dx
