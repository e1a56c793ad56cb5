// Measures how far from their due times the sequencer sends a song's events on the real clock:
//   miditiming [MINUTES]   (default 3; plays a generated song in real time, no sound needed)
// The song has a note every eighth and tempo changes; every note message is stamped when the
// sequencer sends it and compared with its due time from the tempo map, counted from the
// first tick.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "dx/midi/midi.h"
#include "dx/midi/output.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr uint32_t division = 384;

void quantity(Bytes& out, uint32_t v) {
  unsigned char g[5];
  int n = 0;
  do g[n++] = v & 0x7F, v >>= 7;
  while (v);
  while (n-- > 0) out.push_back(g[n] | (n ? 0x80 : 0));
}

struct Tempo {
  uint32_t tick, us;
};

// Eighth notes on two channels; the tempo changes every 32 bars among a few values.
Bytes song(double minutes, std::vector<Tempo>& tempi) {
  const uint32_t cycle[] = {500000, 400000, 600000, 450000};
  Bytes track;
  uint32_t lastTick = 0, tick = 0;
  double seconds = 0;
  auto event = [&](uint32_t at, std::initializer_list<unsigned char> bytes) {
    quantity(track, at - lastTick);
    lastTick = at;
    track.insert(track.end(), bytes);
  };
  for (int n = 0; seconds < minutes * 60; ++n) {
    if (n % 256 == 0) {
      uint32_t us = cycle[(n / 256) % 4];
      tempi.push_back({tick, us});
      event(tick, {0xFF, 0x51, 3, static_cast<unsigned char>(us >> 16),
                   static_cast<unsigned char>(us >> 8), static_cast<unsigned char>(us)});
    }
    unsigned char key = static_cast<unsigned char>(60 + n % 12);
    event(tick, {0x90, key, 90});
    event(tick, {0x91, static_cast<unsigned char>(key - 12), 70});
    event(tick + division / 2 - 10, {0x80, key, 0});
    event(tick + division / 2 - 10, {0x81, static_cast<unsigned char>(key - 12), 0});
    tick += division / 2;
    seconds += tempi.back().us / 2e6;
  }
  event(tick, {0xFF, 0x2F, 0});
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, division >> 8, division & 0xFF,
                'M', 'T', 'r', 'k'};
  for (int i = 3; i >= 0; --i) file.push_back((track.size() >> (8 * i)) & 0xFF);
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// The real clock, noting the first reading taken by the player thread: the end of its first
// tick, from which the song's due times count.
class MarkingClock final : public dx::MidiClock {
 public:
  uint32_t now() override {
    if (std::this_thread::get_id() != main_ && !marked_.exchange(true))
      firstTickNs_ = nanoseconds();
    return dx::dxmidirealclock().now();
  }
  void sleep(uint32_t ms) override { dx::dxmidirealclock().sleep(ms); }
  void wait(uint32_t ms) override { dx::dxmidirealclock().wait(ms); }
  static uint64_t nanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  uint64_t firstTickNs() const { return firstTickNs_; }

 private:
  std::thread::id main_ = std::this_thread::get_id();
  std::atomic<bool> marked_{false};
  uint64_t firstTickNs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  double minutes = argc > 1 ? std::atof(argv[1]) : 3.0;
  std::vector<Tempo> tempi;
  Bytes file = song(minutes, tempi);
  auto path = std::filesystem::temp_directory_path() / "miditiming.mid";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  dx::RecordingMidiOutput out;
  MarkingClock clock;
  dx::dxsetmidioutput(&out);
  dx::dxsetmidiclock(&clock);
  dx::dxmidiplay(path.string().c_str(), nullptr);
  // The due time of each note message, in ns after the first tick, from the tempo map.
  std::vector<double> due;
  {
    uint32_t start = dx::dxmidisong.firstNoteTime;
    double ns = 0;
    uint32_t lastTime = 0;
    int32_t tempo = 500000;
    for (const dx::MIDIDATA& e : dx::dxmidisong.events) {
      uint32_t from = std::max(lastTime, start);
      if (e.time > from) ns += double(e.time - from) * tempo / 100.0;  // units x us / 100000
      lastTime = e.time;
      if ((e.msg >> 24) == 0x51)
        tempo = static_cast<int32_t>(e.msg & 0xFFFFFF);
      else if (e.msg < dx::dxmidimetafloor && e.time >= start)
        due.push_back(ns);
    }
  }
  out.clear();
  std::fprintf(stderr, "playing %.1f minutes in real time...\n", minutes);
  while (dx::dxmidiplaying()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  dx::dxmidiclose();
  dx::dxsetmidiclock(nullptr);
  dx::dxsetmidioutput(nullptr);
  std::filesystem::remove(path);

  std::vector<double> errors;
  size_t sent = 0;
  for (const auto& e : out.entries()) {
    if (e.kind != dx::RecordingMidiOutput::Kind::shortmsg || (e.msg & 0xE0) != 0x80) continue;
    if (sent < due.size()) errors.push_back((double(e.ns - clock.firstTickNs()) - due[sent]) / 1e6);
    ++sent;
  }
  if (errors.empty() || sent != due.size()) {
    std::fprintf(stderr, "sent %zu note messages, expected %zu\n", sent, due.size());
    return 1;
  }
  std::vector<double> sorted = errors;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double q) { return sorted[static_cast<size_t>(q * (sorted.size() - 1))]; };
  double late = 0;
  for (double e : errors) late = std::max(late, std::abs(e));
  std::printf(
      "%zu note messages over %.1f min: error against due time (ms): min %.2f, median %.2f, "
      "p90 %.2f, p99 %.2f, max %.2f, worst |error| %.2f\n",
      errors.size(), due.back() / 6e10, sorted.front(), at(0.5), at(0.9), at(0.99), sorted.back(),
      late);
  return 0;
}
