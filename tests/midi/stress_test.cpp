// Thousands of random music calls from the main thread against a running player thread; built
// a second time with ThreadSanitizer, where any data race or deadlock fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <thread>

#include "dx/core/state.h"
#include "dx/data/data.h"
#include "dx/midi/midi.h"
#include "dx/midi/output.h"
#include "smf_writer.h"

using namespace dx;
using smftest::Bytes;
using smftest::smf;
using smftest::Track;

namespace {

// Virtual time that both threads move: every player sleep and main-thread wait adds its
// length, and real time passes only briefly, so fades and resets cost almost nothing.
class FastClock final : public MidiClock {
 public:
  uint32_t now() override { return now_.load(); }
  void sleep(uint32_t ms) override {
    now_.fetch_add(ms);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  void wait(uint32_t ms) override {
    now_.fetch_add(ms);
    std::this_thread::yield();
  }

 private:
  std::atomic<uint32_t> now_{0xFFFF0000u};  // wraps during the run
};

// Busy songs: tempo changes (0 and absurdly fast ones too), volume controllers, sysex, loops.
Bytes busySong(std::mt19937& random, bool tiny) {
  Track t;
  std::uniform_int_distribution<int> key(30, 90), gap(0, 96), kind(0, 9);
  t.tempo(0, tiny ? 1 : 400000);
  for (int i = 0; i < 120; ++i) {
    switch (kind(random)) {
      case 0:
        t.tempo(gap(random), 200000 + 1000 * key(random));
        break;
      case 1:
        t.tempo(gap(random), 0);
        break;
      case 2:
        t.control(gap(random), i % 16, 7, key(random));
        break;
      case 3:
        t.control(gap(random), i % 16, 39, key(random));
        break;
      case 4:
        t.sysex(gap(random), 0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
        break;
      case 5:
        t.program(gap(random), i % 16, key(random));
        break;
      default:
        t.noteOn(gap(random), i % 16, key(random)).noteOff(gap(random), i % 16, 60);
    }
  }
  t.end(gap(random));
  return smf({t}, 96, 0);
}

TEST(MidiStress, RandomCallsAgainstThePlayerThread) {
  std::mt19937 random(20261218);
  std::deque<Bytes> blobs;
  std::deque<std::string> names;
  std::vector<ResourceEntry> entries;
  for (int i = 0; i < 6; ++i) {
    blobs.push_back(busySong(random, i == 5));
    names.push_back("SONG" + std::to_string(i));
    entries.push_back({names.back().c_str(), RT_RCDATA, nullptr, blobs.back().data(),
                       static_cast<unsigned>(blobs.back().size())});
  }
  ResourceModule module{entries.data(), entries.size()};
  const ResourceModule* saved = dxstate.dxinstance;
  dxstate.dxinstance = &module;
  RecordingMidiOutput out;
  FastClock clock;
  dxsetmidioutput(&out);
  dxsetmidiclock(&clock);

  auto name = [&](int pick) { return pick < 6 ? names[pick].c_str() : nullptr; };
  std::uniform_int_distribution<int> op(0, 11), song(0, 7), small(0, 300);
  std::uniform_int_distribution<uint32_t> level(0, 70000);
  for (int i = 0; i < 4000; ++i) {
    switch (op(random)) {
      case 0:
      case 1:
        dxmidiplay(name(song(random)), name(song(random)), 0, small(random) > 30);
        break;
      case 2:
        dxmidiplay(name(song(random)), nullptr, small(random) * 1000, true);
        break;
      case 3:
        dxmidistop();
        break;
      case 4:
        dxmidifade(small(random));
        break;
      case 5:
      case 6:
        dxmidivolume(level(random));
        break;
      case 7:
        dxmidisuspend();
        break;
      case 8:
        dxmidiresume();
        break;
      case 9:
        out.failOpen = small(random) < 20;
        break;
      case 10:
        (void)dxmidiplaying();
        break;
      default:
        std::this_thread::sleep_for(std::chrono::microseconds(small(random) * 3));
        break;
    }
    EXPECT_LE(dxmidigetvolume(), 65535u);
    (void)dxmidipaused();
    if (i % 64 == 0) out.clear();
  }
  dxmidiclose();
  EXPECT_FALSE(dxmidiplaying());
  EXPECT_FALSE(dxmidiplayer.device);

  dxsetmidiclock(nullptr);
  dxsetmidioutput(nullptr);
  dxstate.dxinstance = saved;
  dxclosealldata();
}

}  // namespace
