// FluidSynth's own cost on the seconds of a song that the game played: the game's sequencer and
// song assembly in lock-step, rendered by fluid_synth_write_float at the game's settings in the
// game's 1024-frame buffers, with no audio device and nothing else on the thread.
//   synth_peer [--soundfont PATH] [--paced] [--frames N] START SECONDS INTRO [LOOP]
// Renders from the first note to START + SECONDS (song time in seconds, as the game's player
// thread counts it) and prints one line: "cpu_seconds S seconds N percent P soundfont PATH",
// where S is the processor time of the rendering from START on. INTRO and LOOP are the names
// of the embedded songs ("MIDI_TITLE" "MIDIL_TITLE"); "-" for none. --paced renders the timed
// part at playing speed, one buffer when a sound device would ask for it, as the game does
// (its caches then go cold between buffers as the game's do); otherwise as fast as it can.
// --frames: another buffer size than the game's 1024 frames, to see what one would cost.
#include <fluidsynth.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dx/midi/midi.h"
#include "dx/midi/output.h"
#include "dx/midi/synth_settings.h"
#include "step_clock.h"

namespace {

// The game's synthesizer, with the library's own settings.
constexpr int sampleRate = dx::dxsynthsamplerate;
constexpr int gameBufferFrames = dx::dxsynthbufferframes;

fluid_settings_t* gameSettings() {
  for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, nullptr, nullptr);
  fluid_settings_t* settings = new_fluid_settings();
  dx::dxsynthconfigure(settings);
  return settings;
}

// The SoundFont the game would load: the one named, else VARDELIN_SOUNDFONT, else FluidSynth's
// default, else the first of the usual places that loads.
std::string loadSoundFont(fluid_synth_t* synth, fluid_settings_t* settings, const char* named) {
  std::vector<std::string> tries;
  if (named) {
    tries.push_back(named);
  } else if (const char* chosen = std::getenv("VARDELIN_SOUNDFONT"); chosen && *chosen) {
    tries.push_back(chosen);
  } else {
    char* configured = nullptr;
    if (fluid_settings_dupstr(settings, "synth.default-soundfont", &configured) == FLUID_OK &&
        configured)
      tries.push_back(configured);
    fluid_free(configured);
    tries.insert(tries.end(), std::begin(dx::dxsoundfontplaces), std::end(dx::dxsoundfontplaces));
  }
  for (const std::string& path : tries)
    if (fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED) return path;
  return {};
}

// The sequencer's messages straight into the synthesizer, as the game's output gives them.
class SynthOutput final : public dx::MidiOutput {
 public:
  explicit SynthOutput(fluid_synth_t* synth) : synth_(synth) {}
  bool open(dx::MidiLongDone done) override {
    done_ = done;
    return true;
  }
  uint32_t settleMs() const override { return 0; }
  void shortmsg(uint32_t msg) override { dx::dxsynthshortmsg(synth_, msg); }
  void longmsg(dx::MidiLongHeader* header) override {
    dx::dxsynthlongmsg(synth_, header->data, header->size);
    if (done_) done_(header);
  }
  void reset() override {
    fluid_synth_all_notes_off(synth_, -1);
    fluid_synth_all_sounds_off(synth_, -1);
  }
  void close() override {}

 private:
  fluid_synth_t* synth_;
  dx::MidiLongDone done_ = nullptr;
};

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int usage() {
  std::fprintf(
      stderr,
      "usage: synth_peer [--soundfont PATH] [--paced] [--frames N] START SECONDS INTRO [LOOP]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* soundfont = nullptr;
  bool paced = false;
  int bufferFrames = gameBufferFrames;
  int arg = 1;
  for (;;) {
    if (arg + 1 < argc && std::strcmp(argv[arg], "--soundfont") == 0) {
      soundfont = argv[arg + 1];
      arg += 2;
    } else if (arg + 1 < argc && std::strcmp(argv[arg], "--frames") == 0) {
      bufferFrames = std::atoi(argv[arg + 1]);
      arg += 2;
    } else if (arg < argc && std::strcmp(argv[arg], "--paced") == 0) {
      paced = true;
      ++arg;
    } else {
      break;
    }
  }
  if (argc - arg < 3) return usage();
  const double start = std::atof(argv[arg]), seconds = std::atof(argv[arg + 1]);
  auto song = [](const char* name) { return std::strcmp(name, "-") == 0 ? nullptr : name; };
  const char* intro = song(argv[arg + 2]);
  const char* loop = argc - arg > 3 ? song(argv[arg + 3]) : nullptr;
  if (start < 0 || seconds <= 0 || (!intro && !loop) || bufferFrames < 64 || bufferFrames > 16384)
    return usage();

  fluid_settings_t* settings = gameSettings();
  fluid_synth_t* synth = new_fluid_synth(settings);
  const std::string loaded = synth ? loadSoundFont(synth, settings, soundfont) : std::string();
  if (loaded.empty()) {
    std::fprintf(stderr, "synth_peer: no SoundFont could be loaded\n");
    return 1;
  }

  SynthOutput output(synth);
  midistep::StepClock clock;
  dx::dxsetmidioutput(&output);
  dx::dxsetmidiclock(&clock);
  dx::dxmidiplay(intro, loop);

  // The player thread ticks every 20 ms of song time; the audio takes 1024 frames at a time.
  constexpr uint32_t tickMs = 20;
  const auto first = static_cast<uint64_t>(start * sampleRate);
  const auto last = static_cast<uint64_t>((start + seconds) * sampleRate);
  std::vector<float> buffer(2 * static_cast<size_t>(bufferFrames));
  uint64_t rendered = 0, ticked = 0, timedFrom = 0;
  double spent = 0, began = 0;
  std::chrono::steady_clock::time_point due;
  bool timing = false;
  while (rendered < last) {
    while (ticked * tickMs * sampleRate / 1000 <= rendered && clock.step(tickMs)) ++ticked;
    if (!timing && rendered >= first) {
      timing = true;
      timedFrom = rendered;
      began = threadSeconds();
      due = std::chrono::steady_clock::now();
    }
    if (timing && paced) {  // the next buffer is due when the last one has played
      due += std::chrono::microseconds(1000000LL * bufferFrames / sampleRate);
      std::this_thread::sleep_until(due);
    }
    float* samples = buffer.data();
    fluid_synth_write_float(synth, bufferFrames, samples, 0, 2, samples, 1, 2);
    rendered += bufferFrames;
  }
  if (timing) spent = threadSeconds() - began;
  const double measured = static_cast<double>(rendered - timedFrom) / sampleRate;
  clock.runFree(true);
  dx::dxmidistop();
  dx::dxsetmidioutput(nullptr);
  dx::dxsetmidiclock(nullptr);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  std::printf("cpu_seconds %.4f seconds %.3f percent %.3f soundfont %s\n", spent, measured,
              measured > 0 ? 100.0 * spent / measured : 0.0, loaded.c_str());
  return 0;
}
