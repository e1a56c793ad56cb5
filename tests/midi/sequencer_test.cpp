// The sequencer on the recording output and a lock-step virtual clock: timing, chase, loop,
// end of song, volume, fade, suspension and the no-device paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "dx/core/state.h"
#include "dx/data/data.h"
#include "dx/midi/midi.h"
#include "dx/midi/output.h"
#include "smf_writer.h"
#include "step_clock.h"

using namespace dx;
using smftest::Bytes;
using smftest::pack;
using smftest::smf;
using smftest::Track;
using Kind = RecordingMidiOutput::Kind;
using Entry = RecordingMidiOutput::Entry;

namespace {

constexpr uint32_t startMs = 1000;

bool isController(const Entry& e, uint32_t cc) {
  return e.kind == Kind::shortmsg && (e.msg & 0xF0) == 0xB0 && ((e.msg >> 8) & 0x7F) == cc;
}
bool isNoteOn(const Entry& e) { return e.kind == Kind::shortmsg && (e.msg & 0xF0) == 0x90; }

class Sequencer : public ::testing::Test {
 protected:
  void SetUp() override {
    savedModule_ = dxstate.dxinstance;
    dxstate.dxinstance = &module_;
    dxsetmidioutput(&out);
    dxsetmidiclock(&clock);
  }
  void TearDown() override {
    clock.runFree(true);
    dxmidiclose();
    dxsetmidiclock(nullptr);
    dxsetmidioutput(nullptr);
    dxstate.dxinstance = savedModule_;
    dxclosealldata();
  }
  void song(const std::string& name, const std::vector<Track>& tracks, uint32_t division = 384) {
    blobs_.push_back(smf(tracks, division));
    names_.push_back(name);
    entries_.push_back({names_.back().c_str(), RT_RCDATA, nullptr, blobs_.back().data(),
                        static_cast<unsigned>(blobs_.back().size())});
    module_ = {entries_.data(), entries_.size()};
  }
  // Plays and forgets what the reset sent.
  void play(const char* intro, const char* loop, uint32_t start = 0, bool playing = true) {
    dxmidiplay(intro, loop, start, playing);
    out.clear();
  }
  // Runs the main-thread call with the player thread free to end.
  template <typename F>
  void withThreadFree(F call) {
    clock.runFree(true);
    call();
    clock.runFree(false);
  }
  std::vector<Entry> shorts() {
    std::vector<Entry> all = out.entries(), result;
    for (auto& e : all)
      if (e.kind == Kind::shortmsg) result.push_back(e);
    return result;
  }

  RecordingMidiOutput out;
  midistep::StepClock clock{startMs};

 private:
  std::deque<Bytes> blobs_;
  std::deque<std::string> names_;
  std::vector<ResourceEntry> entries_;
  ResourceModule module_{nullptr, 0};
  const ResourceModule* savedModule_ = nullptr;
};

Track longNote(int ch = 0) {
  Track t;
  t.noteOn(0, ch, 60).noteOff(384 * 64, ch, 60).end();
  return t;
}

TEST_F(Sequencer, PlayOpensAndResetsTheOutputThenStartsThePlayer) {
  song("A", {longNote()});
  dxmidivolume(1234);  // a master set before play does not survive it
  dxmidiplay("A", nullptr);
  std::vector<Entry> e = out.entries();
  ASSERT_EQ(e.size(), 1 + 16 * 6 + 1 + 2u);
  EXPECT_EQ(e[0].kind, Kind::open);
  for (uint32_t ch = 0; ch < 16; ++ch) {
    const uint32_t expected[6] = {pack(0xB0 | ch, 121), pack(0xB0 | ch, 123), pack(0xB0 | ch, 120),
                                  pack(0xB0 | ch, 0),   pack(0xB0 | ch, 32),  pack(0xC0 | ch, 0)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e[1 + ch * 6 + i].msg, expected[i]) << ch << " " << i;
  }
  EXPECT_EQ(e[97].kind, Kind::reset);
  EXPECT_EQ(e[98].bytes, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(e[99].bytes, (Bytes{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}));
  EXPECT_EQ(e[99].ms - e[98].ms, 100u);
  EXPECT_EQ(clock.now() - e[98].ms, 200u);
  EXPECT_TRUE(dxmidiplaying());
  EXPECT_FALSE(dxmidipaused());
  EXPECT_EQ(dxmidigetvolume(), 65535u);
  for (uint32_t v : dxmidiplayer.channelVolume) EXPECT_EQ(v, 16383u);

  // A second play keeps the output open: no second open, the old song stopped first.
  out.clear();
  withThreadFree([] { dxmidiplay("A", nullptr); });
  e = out.entries();
  EXPECT_EQ(std::count_if(e.begin(), e.end(), [](auto& x) { return x.kind == Kind::open; }), 0);
}

// A device that takes resets at once (the software synthesizer) is not waited for: the reset
// messages follow each other without a pause, and a resume starts the player at once.
TEST_F(Sequencer, AnOutputThatSettlesAtOnceIsNotWaitedFor) {
  struct Immediate final : RecordingMidiOutput {
    uint32_t settleMs() const override { return 0; }
  } immediate;
  dxsetmidioutput(&immediate);
  song("A", {longNote()});
  dxmidiplay("A", nullptr);
  std::vector<Entry> e = immediate.entries();
  ASSERT_EQ(e.size(), 1 + 16 * 6 + 1 + 2u);
  EXPECT_EQ(e[99].ms, e[98].ms);
  EXPECT_EQ(clock.now(), startMs);
  EXPECT_TRUE(dxmidiplaying());

  withThreadFree([] { dxmidisuspend(); });
  const uint32_t before = clock.now();
  dxmidiresume();
  EXPECT_EQ(clock.now(), before);
  EXPECT_TRUE(dxmidiplaying());
  withThreadFree([] { dxmidiclose(); });
  dxsetmidioutput(&out);
}

// A least reset pause keeps a screen's pace where the output itself needs none, and adds
// nothing where the output already waits as long; a resume is no reset and stays unpaused.
TEST_F(Sequencer, ALeastResetPauseLengthensOnlyShorterPauses) {
  struct Settling final : RecordingMidiOutput {
    uint32_t ms = 0;
    uint32_t settleMs() const override { return ms; }
  } output;
  dxsetmidioutput(&output);
  song("A", {longNote()});
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 100}, {100, 100}, {150, 150}};  // needs, pause
  for (const auto& [needs, pause] : cases) {
    output.ms = needs;
    dxmidisetresetpause(100);
    output.clear();
    const uint32_t start = clock.now();
    withThreadFree([] { dxmidiplay("A", nullptr); });
    dxmidisetresetpause(0);
    // The two resets are the long messages; the player thread may already have sent notes.
    std::vector<Entry> resets;
    for (const Entry& entry : output.entries())
      if (entry.kind == Kind::longmsg) resets.push_back(entry);
    ASSERT_EQ(resets.size(), 2u) << needs;
    const Entry& gm = resets[0];
    const Entry& gs = resets[1];
    ASSERT_EQ(gs.bytes.size(), 11u) << needs;  // the GS Reset came last
    EXPECT_EQ(gs.ms - gm.ms, pause) << needs;
    EXPECT_EQ(clock.now() - start, 2 * pause) << needs;
  }
  output.ms = 0;
  withThreadFree([] { dxmidisuspend(); });
  const uint32_t before = clock.now();
  dxmidiresume();
  EXPECT_EQ(clock.now(), before);
  withThreadFree([] { dxmidiclose(); });
  dxsetmidioutput(&out);  // the test's own output goes with it
  dxsetmidioutput(&out);
}

TEST_F(Sequencer, PositionAdvancesByTheMeasuredTimeAtTheTempoInForce) {
  struct Case {
    uint32_t tempo;  // 0: no Set Tempo in the song
    uint32_t per20ms;
  } cases[] = {{0, 4000}, {500000, 4000}, {250000, 8000}, {1000000, 2000}, {333333, 6000}};
  for (const Case& c : cases) {
    Track t;
    if (c.tempo) t.tempo(0, c.tempo);
    t.noteOn(0, 0, 60).end(384 * 100);
    std::string name = "T" + std::to_string(c.tempo);
    song(name, {t});
    play(name.c_str(), nullptr);
    ASSERT_TRUE(clock.step(20));  // the first tick follows the 200 ms reset: a stall, no time
    EXPECT_EQ(dxmidiplayer.position, 0u);
    ASSERT_TRUE(clock.step(20));  // plays the Set Tempo at time 0
    EXPECT_EQ(dxmidiplayer.position, 4000u);
    ASSERT_TRUE(clock.step(20));
    EXPECT_EQ(dxmidiplayer.position - 4000u, c.per20ms) << c.tempo;
    withThreadFree([] { dxmidistop(); });
  }
}

TEST_F(Sequencer, ASetTempoOfZeroKeepsTheTempoInForce) {
  Track t;
  t.tempo(0, 250000).noteOn(0, 0, 60).tempo(1, 0).end(384 * 100);
  song("Z", {t});
  play("Z", nullptr);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(clock.step(20));
  uint32_t before = dxmidiplayer.position;
  ASSERT_TRUE(clock.step(20));
  EXPECT_EQ(dxmidiplayer.position - before, 8000u);
  EXPECT_EQ(dxmidiplayer.tempo, 250000);
}

TEST_F(Sequencer, AGapAbove200msCountsAsNoTimeAndTheClockMayWrap) {
  midistep::StepClock nearWrap(0xFFFFFFFFu - 230);
  dxsetmidiclock(&nearWrap);
  song("A", {longNote()});
  dxmidiplay("A", nullptr);
  ASSERT_TRUE(nearWrap.step(20));
  ASSERT_TRUE(nearWrap.step(20));  // crosses the 32-bit wrap of the millisecond clock
  EXPECT_EQ(dxmidiplayer.position, 4000u);
  ASSERT_TRUE(nearWrap.step(250));
  EXPECT_EQ(dxmidiplayer.position, 4000u);
  ASSERT_TRUE(nearWrap.step(201));
  EXPECT_EQ(dxmidiplayer.position, 4000u);
  ASSERT_TRUE(nearWrap.step(200));
  EXPECT_EQ(dxmidiplayer.position, 44000u);
  nearWrap.runFree(true);
  dxmidistop();
  dxsetmidiclock(&clock);
}

Track leadInSong() {
  Track t;
  t.tempo(0, 500000)
      .program(0, 0, 10)
      .control(0, 0, 10, 30)  // pan
      .control(0, 0, 7, 100)  // volume: the loudest, so it plays at full scale
      .sysex(0, 0xF0, {0x43, 0x10, 0xF7})
      .noteOn(1536, 0, 60)  // the first note, song time 400000
      .noteOff(264, 0, 60)  // song time 468750
      .noteOn(120, 0, 62)   // song time 500000
      .end(384 * 16);
  return t;
}

TEST_F(Sequencer, TheChaseSendsTheStateBeforeTheFirstNoteAtOnceAndNoNoteEarly) {
  song("MIDI_1", {leadInSong()});
  play("MIDI_1", nullptr);
  ASSERT_TRUE(clock.step(20));
  EXPECT_EQ(dxmidiplayer.position, 400000u);
  std::vector<Entry> e = out.entries();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].msg, pack(0xC0, 10));
  EXPECT_EQ(e[1].msg, pack(0xB0, 10, 30));
  EXPECT_EQ(e[2].msg, pack(0xB0, 7, 127));  // scaled: 12800 is the loudest
  EXPECT_EQ(e[3].msg, pack(0xB0, 39, 127));
  EXPECT_EQ(e[4].bytes, (Bytes{0xF0, 0x43, 0x10, 0xF7}));
  uint32_t chaseMs = e[0].ms;

  ASSERT_TRUE(clock.step(20));  // the first note sounds on the next tick
  e = out.entries();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[5].msg, pack(0x90, 60, 100));
  EXPECT_EQ(e[5].ms, chaseMs + 20);
}

TEST_F(Sequencer, AGivenStartChasesPastNotesWithoutSoundingThem) {
  song("MIDI_1", {leadInSong()});
  play("MIDI_1", nullptr, 500000);
  ASSERT_TRUE(clock.step(20));
  std::vector<Entry> e = shorts();
  EXPECT_TRUE(std::none_of(e.begin(), e.end(), isNoteOn));
  EXPECT_EQ(e.back().msg, pack(0x80, 60, 0));  // note-offs are not held back
  ASSERT_TRUE(clock.step(20));
  EXPECT_EQ(shorts().back().msg, pack(0x90, 62, 100));
}

TEST_F(Sequencer, PastTheEndTheLoopPieceStartsAgain) {
  Track intro, loop;
  intro.noteOn(0, 0, 60).end(384);  // song time 0 and 100000
  loop.noteOn(0, 1, 62).end(192);   // song time 100000 and 150000
  song("I", {intro});
  song("L", {loop});
  play("I", "L");
  ASSERT_EQ(dxmidisong.loopIndex, 2);
  std::vector<uint32_t> positions;
  for (int i = 0; i < 45; ++i) {
    ASSERT_TRUE(clock.step(20));
    positions.push_back(dxmidiplayer.position);
  }
  // 0, 4000, ..., 148000, then 152000 runs past the end and becomes the loop time.
  ASSERT_EQ(positions[37], 148000u);
  EXPECT_EQ(positions[38], 100000u);
  EXPECT_EQ(positions[39], 104000u);
  EXPECT_EQ(dxmidiplayer.index, 3u);
  std::vector<Entry> e = shorts();
  auto count = [&](uint32_t msg) {
    return std::count_if(e.begin(), e.end(), [&](auto& x) { return x.msg == msg; });
  };
  EXPECT_EQ(count(pack(0x90, 60, 100)), 1);  // the intro plays once
  EXPECT_EQ(count(pack(0x91, 62, 100)), 2);  // the loop twice so far (104000 and after the jump)
  EXPECT_TRUE(dxmidiplaying());
}

TEST_F(Sequencer, ASongWithoutLoopEndsByItselfAndLeavesTheOutputOpen) {
  Track t;
  t.noteOn(0, 0, 60).noteOff(96, 0, 60).end(0);  // ends at song time 25000
  song("ONCE", {t});
  play("ONCE", nullptr);
  int steps = 0;
  while (clock.step(20) && ++steps < 100) {
  }
  EXPECT_EQ(steps, 8);  // 0, 0, 4000, ..., 28000 > 25000
  EXPECT_FALSE(dxmidiplaying());
  EXPECT_TRUE(dxmidiplayer.device);
  EXPECT_TRUE(out.isopen());
  EXPECT_FALSE(dxmidisong.events.empty());
  EXPECT_EQ(shorts().back().msg, pack(0x80, 60, 0));
  // Stopping later silences, resets and empties the song, and still keeps the output open.
  out.clear();
  dxmidistop();
  std::vector<Entry> e = out.entries();
  ASSERT_EQ(e.size(), 33u);
  EXPECT_EQ(e[0].msg, pack(0xB0, 123));
  EXPECT_EQ(e[1].msg, pack(0xB0, 120));
  EXPECT_EQ(e[32].kind, Kind::reset);
  EXPECT_TRUE(dxmidisong.events.empty());
  EXPECT_EQ(dxmidisong.endTime, 0u);
  EXPECT_TRUE(out.isopen());
}

TEST_F(Sequencer, AHeldSongKeepsItsTimeStill) {
  song("A", {longNote()});
  play("A", nullptr, 0, false);
  EXPECT_TRUE(dxmidipaused());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(clock.step(20));
  EXPECT_EQ(dxmidiplayer.position, 0u);
  EXPECT_TRUE(out.entries().empty());
  withThreadFree([] { dxmidistop(); });
  EXPECT_FALSE(dxmidipaused());
}

// Every 16-channel volume batch sent, as (time, controller 7 value, controller 39 value) of
// channel 0, after checking that all channels of the batch agree.
struct Batch {
  uint32_t ms, coarse, fine;
};
std::vector<Batch> volumeBatches(const std::vector<Entry>& all) {
  std::vector<Entry> vol;
  for (auto& e : all)
    if (isController(e, 7) || isController(e, 39)) vol.push_back(e);
  std::vector<Batch> batches;
  EXPECT_EQ(vol.size() % 32, 0u);
  for (size_t i = 0; i + 32 <= vol.size(); i += 32) {
    for (uint32_t ch = 0; ch < 16; ++ch) {
      EXPECT_EQ(vol[i + 2 * ch].msg & 0xFFFF, 0x07B0 | ch);
      EXPECT_EQ(vol[i + 2 * ch + 1].msg & 0xFFFF, 0x27B0 | ch);
      EXPECT_EQ(vol[i + 2 * ch].msg >> 16, vol[i].msg >> 16);
      EXPECT_EQ(vol[i + 2 * ch + 1].msg >> 16, vol[i + 1].msg >> 16);
    }
    batches.push_back({vol[i].ms, vol[i].msg >> 16, vol[i + 1].msg >> 16});
  }
  return batches;
}

TEST_F(Sequencer, AFadeSendsFallingVolumesEvery50msStopsAndRestoresTheMaster) {
  for (uint32_t master : {65535u, 30000u}) {
    song("A", {longNote()});
    play("A", nullptr);
    ASSERT_TRUE(clock.step(20));
    dxmidivolume(master);
    out.clear();
    uint32_t t0 = clock.now();
    withThreadFree([] { dxmidifade(1000); });
    std::vector<Batch> b = volumeBatches(out.entries());
    ASSERT_EQ(b.size(), 22u) << master;  // elapsed 0, 50, ..., 1000, then the restore
    for (uint32_t k = 0; k <= 20; ++k) {
      uint32_t m = master * (1000 - 50 * k) / 1000;
      uint32_t level = 16383 * m / 65535;
      EXPECT_EQ(b[k].ms, t0 + 50 * k);
      EXPECT_EQ(b[k].coarse, level >> 7) << k;
      EXPECT_EQ(b[k].fine, level & 0x7F) << k;
    }
    EXPECT_EQ(b[20].coarse + b[20].fine, 0u);
    uint32_t restored = 16383 * master / 65535;
    EXPECT_EQ(b[21].coarse, restored >> 7);
    EXPECT_EQ(b[21].fine, restored & 0x7F);
    EXPECT_EQ(dxmidigetvolume(), master);
    EXPECT_FALSE(dxmidiplaying());
    EXPECT_TRUE(dxmidisong.events.empty());
    EXPECT_TRUE(out.isopen());
  }
}

TEST_F(Sequencer, AFadeOfZeroStopsAtOnce) {
  for (int ms : {0, -5}) {
    song("A", {longNote()});
    play("A", nullptr);
    uint32_t t0 = clock.now();
    withThreadFree([ms] { dxmidifade(ms); });
    EXPECT_EQ(clock.now(), t0);
    std::vector<Batch> b = volumeBatches(out.entries());
    ASSERT_EQ(b.size(), 1u);  // only the restore
    EXPECT_EQ(b[0].coarse, 127u);
    EXPECT_FALSE(dxmidiplaying());
    EXPECT_TRUE(dxmidisong.events.empty());
  }
}

TEST_F(Sequencer, ChannelVolumesKeepTheirRatioToTheLoudestAndNeverExceedFullScale) {
  Track t;
  t.control(0, 1, 7, 32)  // 4096: half scale
      .control(0, 2, 7, 32)
      .control(0, 2, 39, 100)  // 4096 | 100
      .control(0, 0, 7, 64)    // 8192, the loudest: channel 0 at full scale
      .noteOn(384, 0, 60)
      .end(384 * 64);
  song("V", {t});
  play("V", nullptr);
  ASSERT_TRUE(clock.step(20));
  std::vector<Entry> e = shorts();
  ASSERT_EQ(e.size(), 8u);
  ASSERT_EQ(dxmidisong.loudest, 8192u);
  const uint32_t expected[8] = {pack(0xB1, 7, 63),   pack(0xB1, 39, 127), pack(0xB2, 7, 63),
                                pack(0xB2, 39, 127), pack(0xB2, 7, 65),   pack(0xB2, 39, 71),
                                pack(0xB0, 7, 127),  pack(0xB0, 39, 127)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e[i].msg, expected[i]) << i;

  out.clear();
  dxmidivolume(32768);
  e = shorts();
  ASSERT_EQ(e.size(), 32u);
  // b = a x master / 65535 with a = 16383 (channel 0 and the untouched channels), 8191, 8391.
  EXPECT_EQ(e[0].msg, pack(0xB0, 7, 8191 >> 7));
  EXPECT_EQ(e[1].msg, pack(0xB0, 39, 8191 & 0x7F));
  EXPECT_EQ(e[2].msg, pack(0xB1, 7, 4095 >> 7));
  EXPECT_EQ(e[3].msg, pack(0xB1, 39, 4095 & 0x7F));
  EXPECT_EQ(e[4].msg, pack(0xB2, 7, 4195 >> 7));
  EXPECT_EQ(e[5].msg, pack(0xB2, 39, 4195 & 0x7F));
  for (uint32_t ch = 3; ch < 16; ++ch) EXPECT_EQ(e[2 * ch].msg, pack(0xB0 | ch, 7, 8191 >> 7));

  dxmidivolume(100000);  // beyond full: full
  EXPECT_EQ(dxmidigetvolume(), 65535u);
  EXPECT_EQ(shorts().back().msg, pack(0xBF, 39, 127));
}

TEST_F(Sequencer, SuspendClosesTheOutputKeepingSongAndPlaceAndResumeChasesBackToIt) {
  Track t;
  t.program(0, 0, 42).noteOn(0, 0, 60).noteOn(1, 0, 64).end(384 * 64);
  song("L", {t});
  play(nullptr, "L");
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(clock.step(20));
  uint32_t place = dxmidiplayer.position;
  ASSERT_EQ(place, 20000u);
  out.clear();
  withThreadFree([] { dxmidisuspend(); });
  std::vector<Entry> e = out.entries();
  ASSERT_EQ(e.size(), 34u);
  EXPECT_EQ(e[0].msg, pack(0xB0, 123));
  EXPECT_EQ(e[31].msg, pack(0xBF, 120));
  EXPECT_EQ(e[32].kind, Kind::reset);
  EXPECT_EQ(e[33].kind, Kind::close);
  EXPECT_FALSE(dxmidiplayer.device);
  EXPECT_FALSE(dxmidiplaying());
  EXPECT_EQ(dxmidiplayer.position, place);
  EXPECT_FALSE(dxmidisong.events.empty());

  dxmidisuspend();  // again: nothing more
  EXPECT_EQ(out.entries().size(), 34u);

  out.clear();
  uint32_t before = clock.now();
  dxmidiresume();
  EXPECT_EQ(clock.now() - before, 100u);
  e = out.entries();
  ASSERT_EQ(e.size(), 1u);  // no reset: the chase rebuilds the state
  EXPECT_EQ(e[0].kind, Kind::open);
  dxmidiresume();  // already playing: nothing
  ASSERT_TRUE(clock.step(20));
  EXPECT_EQ(dxmidiplayer.position, place);
  e = shorts();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].msg, pack(0xC0, 42));
  ASSERT_TRUE(clock.step(20));
  EXPECT_EQ(dxmidiplayer.position, place + 4000);
}

TEST_F(Sequencer, WithoutAnOutputTheSongIsDroppedAndAFadeStillTakesItsTime) {
  out.failOpen = true;
  song("A", {longNote()});
  dxmidiplay("A", nullptr);
  EXPECT_FALSE(dxmidiplaying());
  EXPECT_FALSE(dxmidiplayer.device);
  EXPECT_TRUE(dxmidisong.events.empty());
  uint32_t t0 = clock.now();
  dxmidifade(300);
  EXPECT_EQ(clock.now() - t0, 300u);
  dxmidiresume();  // nothing kept: nothing to resume
  dxmidivolume(1000);
  EXPECT_TRUE(out.entries().empty());
}

TEST_F(Sequencer, StoppingWithNoOutputOnlyEmptiesTheSong) {
  song("A", {longNote()});
  dxmidiassemble("A", nullptr);
  ASSERT_FALSE(dxmidiplayer.device);
  dxmidistop();
  EXPECT_TRUE(out.entries().empty());
  EXPECT_TRUE(dxmidisong.events.empty());
  EXPECT_EQ(dxmidisong.endTime, 0u);
  dxmidiplay(nullptr, nullptr);  // no names: the music stays stopped
  EXPECT_TRUE(out.entries().empty());
  EXPECT_FALSE(dxmidiplaying());
}

// The main thread's waits pump the window, and the pump may suspend the music in the middle
// of a call: a clock whose first wait does what a minimised window's pump does.
class PumpingClock final : public MidiClock {
 public:
  explicit PumpingClock(midistep::StepClock& inner) : inner_(inner) {}
  uint32_t now() override { return inner_.now(); }
  void sleep(uint32_t ms) override { inner_.sleep(ms); }
  void wait(uint32_t ms) override {
    inner_.wait(ms);
    if (armed) {
      armed = false;
      inner_.runFree(true);
      dxmidisuspend();
      inner_.runFree(false);
    }
  }
  bool armed = false;

 private:
  midistep::StepClock& inner_;
};

TEST_F(Sequencer, MinimisedDuringTheResetOrTheResumeWaitNoSilentPlayerIsLeftRunning) {
  PumpingClock pumping(clock);
  dxsetmidiclock(&pumping);
  song("A", {longNote()});
  pumping.armed = true;
  dxmidiplay("A", nullptr);
  EXPECT_FALSE(dxmidiplayer.device);
  EXPECT_FALSE(dxmidiplaying());
  EXPECT_FALSE(dxmidisong.events.empty());  // kept, like any suspended song

  dxmidiresume();  // the window is back
  ASSERT_TRUE(dxmidiplaying());
  ASSERT_TRUE(clock.step(20));
  EXPECT_EQ(dxmidiplayer.position, dxmidisong.firstNoteTime);

  clock.runFree(true);
  dxmidisuspend();
  clock.runFree(false);
  pumping.armed = true;
  dxmidiresume();  // minimised again during the resume's wait
  EXPECT_FALSE(dxmidiplayer.device);
  EXPECT_FALSE(dxmidiplaying());

  dxmidiresume();  // a fade whose music is suspended half-way ends cleanly
  ASSERT_TRUE(dxmidiplaying());
  pumping.armed = true;
  clock.runFree(true);
  dxmidifade(200);
  clock.runFree(false);
  EXPECT_FALSE(dxmidiplaying());
  EXPECT_TRUE(dxmidisong.events.empty());
  dxsetmidiclock(&clock);
}

}  // namespace
