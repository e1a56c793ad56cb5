// The music's costs: reading and sorting a long song (done once per dxmidiplay, on the main
// thread) and one sequencer tick over a dense passage (every 20 ms on the player thread).
#include <benchmark/benchmark.h>

#include "dx/midi/midi.h"
#include "dx/midi/output.h"
#include "smf_writer.h"

namespace {

using smftest::Track;

// About 16000 events over four tracks, the size of the game's longest piece.
smftest::Bytes longSong() {
  std::vector<Track> tracks(4);
  for (int t = 0; t < 4; ++t) {
    tracks[t].tempo(0, 500000).program(0, t, 10 * t);
    for (int i = 0; i < 2000; ++i)
      tracks[t].noteOn(t == 0 ? 48 : 0, t, 40 + i % 40).noteOff(48, t, 40 + i % 40);
    tracks[t].end();
  }
  return smftest::smf(tracks, 384);
}

void BM_ReadLongSong(benchmark::State& state) {
  smftest::Bytes file = longSong();
  for (auto _ : state) {
    dx::MIDISONG song;
    benchmark::DoNotOptimize(dx::dxmidiparse(file.data(), file.size(), 0, song));
    benchmark::DoNotOptimize(song.events.data());
  }
  state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_ReadLongSong)->Unit(benchmark::kMillisecond);

class NullOutput final : public dx::MidiOutput {
 public:
  bool open(dx::MidiLongDone done) override {
    done_ = done;
    return true;
  }
  void shortmsg(uint32_t msg) override { benchmark::DoNotOptimize(msg); }
  void longmsg(dx::MidiLongHeader* header) override { done_(header); }
  void reset() override {}
  void close() override {}

 private:
  dx::MidiLongDone done_ = nullptr;
};

class ManualClock final : public dx::MidiClock {
 public:
  uint32_t now() override { return ms; }
  void sleep(uint32_t) override {}
  void wait(uint32_t) override {}
  uint32_t ms = 0;
};

// One tick that sends 64 notes, as a thick chord on every channel would.
void BM_TickDensePassage(benchmark::State& state) {
  dx::MIDISONG& song = dx::dxmidisong;
  song = {};
  for (uint32_t i = 0; i < 64; ++i)
    song.events.push_back({100, 0x90u | (i % 16) | (60 + i / 16) << 8 | 100u << 16, -1});
  song.endTime = 0xFFFFFFF0u;
  song.loudest = 16383;
  NullOutput out;
  ManualClock clock;
  dx::dxsetmidioutput(&out);
  dx::dxsetmidiclock(&clock);
  out.open(nullptr);
  dx::dxmidiplayer.device = true;
  for (auto _ : state) {
    dx::dxmidiplayer.position = 0;
    dx::dxmidiplayer.index = 0;
    dx::dxmidiplayer.lastTick = clock.ms;
    clock.ms += 20;
    dx::dxmiditick();
  }
  dx::dxmidiplayer.device = false;
  dx::dxsetmidioutput(nullptr);
  dx::dxsetmidiclock(nullptr);
}
BENCHMARK(BM_TickDensePassage);

}  // namespace

BENCHMARK_MAIN();
