// The MIDI output on Linux: a FluidSynth synthesizer rendered into SDL's audio callback, so the
// music goes wherever SDL sends sound (and to SDL's dummy or disk drivers in tests).
#include <SDL.h>
#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "dx/midi/output.h"

namespace dx {
namespace {

constexpr int sampleRate = 44100;
constexpr int bufferFrames = 1024;  // about 23 ms of latency
// The game's loudest piece peaks near -7 dBFS at this gain with the General MIDI SoundFont, and
// a fade's first step (volume 127 instead of the default 100) adds about 4 dB: headroom left.
constexpr double synthGain = 0.4;

const char* const soundFontPlaces[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};

class FluidOutput final : public MidiOutput {
 public:
  ~FluidOutput() override { close(); }

  bool open(MidiLongDone done) override {
    close();
    done_ = done;
    Synth made = takeSynth();
    settings_ = made.settings;
    synth_ = made.synth;
    if (!synth_) return fail(made.why.c_str(), nullptr);

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("no audio device", SDL_GetError());
    audioInitialised_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = bufferFrames;
    want.callback = render;
    want.userdata = this;
    // The synthesizer is made for 44.1 kHz before the device is known: SDL converts for a
    // device that runs at another rate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return fail("no audio device", SDL_GetError());

    SDL_PauseAudioDevice(device_, 0);  // the callback starts only now that the synth exists
    return true;
  }

  // The synthesizer takes resets and system-exclusive messages at once.
  uint32_t settleMs() const override { return 0; }

  // Makes the next open's synthesizer on a thread of its own (once).
  void prepare() {
    if (!prepared_.valid()) prepared_ = std::async(std::launch::async, makeSynth);
  }

  void shortmsg(uint32_t msg) override {
    if (!synth_) return;
    int status = msg & 0xFF, channel = msg & 0x0F;
    int data1 = (msg >> 8) & 0x7F, data2 = (msg >> 16) & 0x7F;
    switch (status & 0xF0) {
      case 0x80:
        fluid_synth_noteoff(synth_, channel, data1);
        break;
      case 0x90:
        fluid_synth_noteon(synth_, channel, data1, data2);
        break;  // 0 = note off
      case 0xA0:
        fluid_synth_key_pressure(synth_, channel, data1, data2);
        break;
      case 0xB0:
        fluid_synth_cc(synth_, channel, data1, data2);
        break;
      case 0xC0:
        fluid_synth_program_change(synth_, channel, data1);
        break;
      case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, data1);
        break;
      case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, data1 | data2 << 7);
        break;
      default:
        break;  // system messages mean nothing to the synthesizer
    }
  }

  // The synthesizer takes a system-exclusive message without its F0 and F7 and handles it at
  // once; other byte strings (escapes) have no meaning for it. Done is reported right away.
  void longmsg(MidiLongHeader* header) override {
    const unsigned char* data = header->data;
    uint32_t size = header->size;
    if (synth_ && size >= 2 && data[0] == 0xF0) {
      uint32_t inner = size - 1 - (data[size - 1] == 0xF7 ? 1 : 0);
      fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data + 1), static_cast<int>(inner),
                        nullptr, nullptr, nullptr, 0);
    }
    if (done_) done_(header);
  }

  void reset() override {
    if (!synth_) return;
    fluid_synth_all_notes_off(synth_, -1);
    fluid_synth_all_sounds_off(synth_, -1);
  }

  void close() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    if (synth_) delete_fluid_synth(synth_);
    synth_ = nullptr;
    if (settings_) delete_fluid_settings(settings_);
    settings_ = nullptr;
    if (audioInitialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInitialised_ = false;
  }

 private:
  static void SDLCALL render(void* self, Uint8* stream, int bytes) {
    auto* out = static_cast<FluidOutput*>(self);
    auto* samples = reinterpret_cast<float*>(stream);
    int frames = bytes / static_cast<int>(2 * sizeof(float));
    fluid_synth_write_float(out->synth_, frames, samples, 0, 2, samples, 1, 2);
  }

  // A synthesizer with its SoundFont loaded, or why there is none.
  struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::string why;
  };

  // The prepared synthesizer when there is one (waiting for it if it is still loading), else
  // one made now.
  Synth takeSynth() {
    if (prepared_.valid()) return prepared_.get();
    return makeSynth();
  }

  static Synth makeSynth() {
    // FluidSynth would print its own complaints; we say why in one line of our own.
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
    Synth made;
    made.settings = new_fluid_settings();
    fluid_settings_t* settings = made.settings;
    if (settings) {
      fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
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
      made.synth = new_fluid_synth(settings);
    }
    if (!made.synth) {
      made.why = "the synthesizer cannot start";
    } else if (!loadSoundFont(made.synth, settings, made.why)) {
      delete_fluid_synth(made.synth);
      made.synth = nullptr;
    }
    if (!made.synth && settings) {
      delete_fluid_settings(settings);
      made.settings = nullptr;
    }
    return made;
  }

  static bool tryLoad(fluid_synth_t* synth, const char* path) {
    return path && *path && fluid_synth_sfload(synth, path, 1) != FLUID_FAILED;
  }

  // VARDELIN_SOUNDFONT when set (and then only it), else FluidSynth's default, else the
  // usual Debian places.
  static bool loadSoundFont(fluid_synth_t* synth, fluid_settings_t* settings, std::string& why) {
    if (const char* chosen = std::getenv("VARDELIN_SOUNDFONT"); chosen && *chosen) {
      why = std::string("the SoundFont ") + chosen + " (VARDELIN_SOUNDFONT) cannot be loaded";
      return tryLoad(synth, chosen);
    }
    char* configured = nullptr;
    bool loaded = false;
    if (fluid_settings_dupstr(settings, "synth.default-soundfont", &configured) == FLUID_OK)
      loaded = tryLoad(synth, configured);
    fluid_free(configured);
    for (const char* path : soundFontPlaces) {
      if (loaded) break;
      loaded = tryLoad(synth, path);
    }
    why = "no SoundFont found (install fluid-soundfont-gm or set VARDELIN_SOUNDFONT)";
    return loaded;
  }

  bool fail(const char* why, const char* detail) {
    close();
    if (!warned_) {  // one line per run, however often the music tries again
      warned_ = true;
      if (detail && *detail)
        std::fprintf(stderr, "dx: music is off: %s (%s)\n", why, detail);
      else
        std::fprintf(stderr, "dx: music is off: %s\n", why);
    }
    return false;
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  bool audioInitialised_ = false;
  bool warned_ = false;
  MidiLongDone done_ = nullptr;
  std::future<Synth> prepared_;
};

FluidOutput& theFluidOutput() {
  // Never destroyed: it is first made after dxinit has set its exit hook, so a static object
  // would be destroyed before that hook's dxterm closes the music on a return from main.
  static FluidOutput* output = new FluidOutput;
  return *output;
}

}  // namespace

MidiOutput& dxfluidoutput() { return theFluidOutput(); }

void dxfluidprepare() { theFluidOutput().prepare(); }

}  // namespace dx
