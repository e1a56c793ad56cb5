// The Standard MIDI File reader and song assembly, on small files the tests build themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dx/core/error.h"
#include "dx/core/state.h"
#include "dx/data/data.h"
#include "dx/midi/midi.h"
#include "smf_writer.h"

using namespace dx;
using smftest::Bytes;
using smftest::pack;
using smftest::smf;
using smftest::Track;

namespace {

// Parses a file that is expected to be good. A refusal marks the test as failed but does not stop
// it, because the fatal assertions of googletest cannot be used in a function that returns a
// value. The base is added to the event times.
MIDISONG parsed(const Bytes& file, uint32_t base = 0) {
  MIDISONG song;
  EXPECT_TRUE(dxmidiparse(file.data(), file.size(), base, song));
  return song;
}

// Keeps the messages alone, for tests where times and sysex indexes do not matter.
std::vector<uint32_t> messages(const MIDISONG& song) {
  std::vector<uint32_t> out;
  for (const MIDIDATA& e : song.events) out.push_back(e.msg);
  return out;
}

// Time runs at 100000 units per quarter note, so at division 96 tick 48 becomes 50000 and tick 96
// becomes 100000. At 100000 the first track's note comes before the second's, as the tracks stand
// in the file. Each track keeps its own End of Track, and the song ends with the latest of them.
TEST(MidiReader, TracksMergeByTimeAndInTrackOrderAtEqualTimes) {
  Track a, b, c;
  a.program(0, 0, 5).noteOn(96, 0, 60).end(96);
  b.program(0, 1, 6).noteOn(96, 1, 62).end(0);
  c.noteOn(48, 2, 64).end(0);
  MIDISONG song = parsed(smf({a, b, c}, 96));
  std::vector<MIDIDATA> expected = {
      {0, pack(0xC0, 5), -1},
      {0, pack(0xC1, 6), -1},
      {50000, pack(0x92, 64, 100), -1},
      {50000, dxmidiendoftrack, -1},
      {100000, pack(0x90, 60, 100), -1},
      {100000, pack(0x91, 62, 100), -1},
      {100000, dxmidiendoftrack, -1},
      {200000, dxmidiendoftrack, -1},
  };
  EXPECT_EQ(song.events, expected);
  EXPECT_EQ(song.endTime, 200000u);
  EXPECT_EQ(song.firstNoteTime, 50000u);
}

// The dropped events still move the clock: the track name's delta of 10 and the tempo's of 20 put
// the tempo at tick 30, which is 30000 at division 100. The tempo travels in the low bits of its
// message and does not change the times: the note at tick 60 is at 60000.
TEST(MidiReader, OnlyEndOfTrackAndSetTempoAmongMetaEventsStayButEveryDeltaCounts) {
  Track t;
  t.meta(0, 0x58, {4, 2, 24, 8})       // time signature
      .meta(0, 0x7F, {0x00, 0x21, 1})  // sequencer-specific
      .meta(10, 0x03, {'a', 'b'})      // track name
      .meta(0, 0x59, {0, 0})           // key signature
      .tempo(20, 0x07A120)
      .noteOn(30, 0, 60)
      .end(40);
  MIDISONG song = parsed(smf({t}, 100, 0));
  std::vector<MIDIDATA> expected = {
      {30000, dxmiditempomsg | 500000, -1},
      {60000, pack(0x90, 60, 100), -1},
      {100000, dxmidiendoftrack, -1},
  };
  EXPECT_EQ(song.events, expected);
}

// A data byte where a status is expected repeats the last channel status, here 0x91, even after a
// meta or sysex event. Program change and channel pressure take one data byte; reading two would
// swallow the next delta and put the rest of the track out of step.
TEST(MidiReader, RunningStatusSurvivesMetaAndSysexAndProgramChangeHasOneDataByte) {
  Track t;
  t.raw(0, {0x91, 60, 100})
      .raw(1, {62, 0})  // running status
      .meta(1, 0x01, {'x'})
      .raw(1, {64, 90})  // still note-on channel 1
      .sysex(1, 0xF0, {0x7E, 0x7F, 0xF7})
      .raw(1, {65, 80})  // still note-on channel 1
      .raw(1, {0xC3, 7})
      .raw(1, {8})         // running program change: one byte
      .raw(1, {0xD4, 50})  // channel pressure: one byte
      .raw(1, {0xE5, 0x00, 0x40})
      .end(0);
  MIDISONG song = parsed(smf({t}, 1));
  std::vector<uint32_t> expected = {pack(0x91, 60, 100), pack(0x91, 62, 0),  pack(0x91, 64, 90),
                                    dxmidisysexmsg,      pack(0x91, 65, 80), pack(0xC3, 7),
                                    pack(0xC3, 8),       pack(0xD4, 50),     pack(0xE5, 0, 0x40),
                                    dxmidiendoftrack};
  EXPECT_EQ(messages(song), expected);
}

// Sysex bytes are kept in song.sysex, and each event carries its index there, with -1 for events
// that have none. An empty escape still gets its own entry, so indexes and events stay in step.
TEST(MidiReader, SysexKeepsItsF0AndAnEscapeItsBareBytes) {
  Track t;
  t.sysex(0, 0xF0, {0x41, 0x10, 0xF7}).sysex(5, 0xF7, {0xF8, 0x01}).sysex(0, 0xF7, {}).end();
  MIDISONG song = parsed(smf({t}, 10));
  ASSERT_EQ(song.sysex.size(), 3u);
  EXPECT_EQ(song.sysex[0], (Bytes{0xF0, 0x41, 0x10, 0xF7}));
  EXPECT_EQ(song.sysex[1], (Bytes{0xF8, 0x01}));
  EXPECT_TRUE(song.sysex[2].empty());
  ASSERT_EQ(song.events.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(song.events[i].msg, dxmidisysexmsg);
    EXPECT_EQ(song.events[i].sysexIndex, i);
  }
  EXPECT_EQ(song.events[1].time, 50000u);
  EXPECT_EQ(song.events[3].sysexIndex, -1);
}

TEST(MidiReader, TimesRoundHalfAwayFromZeroFromTheAccumulatedTickCount) {
  struct Case {
    uint32_t division, ticks, time;
  } cases[] = {
      {3, 1, 33333},                       // 33333.33
      {3, 2, 66667},                       // 66666.67
      {64, 1, 1563},                       // 1562.5
      {384, 1536, 400000}, {7, 3, 42857},  // 42857.14
  };
  for (const Case& c : cases) {
    Track t;
    t.noteOn(c.ticks, 0, 60).end(0);
    EXPECT_EQ(parsed(smf({t}, c.division)).events[0].time, c.time) << c.division << " " << c.ticks;
  }
  // Three steps of one tick at division 3 land on 100000, not on 3 x 33333.
  Track t;
  // Each time comes from the whole tick count, 3 * 100000 / 3. Adding up rounded steps would give
  // 99999, and the error would grow along the song.
  t.noteOn(1, 0, 60).noteOn(1, 0, 61).noteOn(1, 0, 62).end(0);
  EXPECT_EQ(parsed(smf({t}, 3)).events[2].time, 100000u);
  EXPECT_EQ(parsed(smf({t}, 3), 7).events[2].time, 100007u);  // shifted by the base
}

// The note-off at tick 10 is passed over and the note-on of velocity 0 at tick 20 counts, giving
// 20000 at division 100; the sounding note at tick 30 comes too late to matter.
TEST(MidiReader, FirstNoteTimeCountsEveryNoteOnIncludingVelocityZeroAndNoNoteOff) {
  Track t;
  t.noteOff(10, 0, 60).raw(10, {0x95, 60, 0}).noteOn(10, 0, 60).end(0);
  MIDISONG song = parsed(smf({t}, 100));
  EXPECT_EQ(song.firstNoteTime, 20000u);
}

// Controller 7 gives the upper seven bits and controller 39 the lower seven: 100 * 128 + 5 =
// 12805. The largest value reached is kept, so a later 20 * 128 = 2560 does not lower it. Where
// the largest is 0, or no volume was set at all, the result is the full 16383.
TEST(MidiReader, LoudestIsTheLargestFourteenBitVolume) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> controllers;  // (controller, value) on channel 3
    uint32_t loudest;
  } cases[] = {
      {"no volume controller", {{10, 64}}, 16383},
      {"one controller 7 of 100", {{7, 100}}, 12800},
      {"then a controller 39 of 5", {{7, 100}, {39, 5}}, 12805},
      {"a lower controller 7 later", {{7, 100}, {7, 20}}, 12800},
      {"controller 39 raises only the low bits", {{7, 100}, {39, 5}, {39, 3}}, 12805},
      {"controller 39 alone", {{39, 5}}, 5},
      {"controller 7 of 0 only", {{7, 0}}, 16383},
  };
  for (const Case& c : cases) {
    Track t;
    for (auto [cc, value] : c.controllers) t.control(0, 3, cc, value);
    t.end();
    EXPECT_EQ(parsed(smf({t})).loudest, c.loudest) << c.what;
  }
}

// Reading stops after the number of tracks given in the header, so the seven extra bytes are
// neither read as a chunk nor a reason to refuse the file. The two events are the note and its End
// of Track.
TEST(MidiReader, BytesAfterTheAnnouncedTracksAreIgnored) {
  Track t;
  t.noteOn(0, 0, 60).end();
  Bytes file = smf({t});
  file.insert(file.end(), {'J', 'U', 'N', 'K', 1, 2, 3});
  EXPECT_EQ(parsed(file).events.size(), 2u);
}

TEST(MidiReader, DamagedFilesAreRefusedWithoutReadingPastTheEnd) {
  Track good;
  good.noteOn(0, 0, 60).end();
  Bytes base = smf({good});
  // Changes single bytes of a good one-track file. The offsets follow its layout: header length at
  // 4 to 7, track count at 10 and 11, division at 12 and 13, "MTrk" at 14 to 17, chunk length at
  // 18 to 21, high byte first, then the events.
  auto edit = [&](auto change) {
    Bytes b = base;
    change(b);
    return b;
  };
  // Puts hand-written event bytes into an otherwise good file, so that only the events can be the
  // cause of a refusal. The leading 0 in most of the cases is the first event's delta.
  auto withTrack = [](Bytes events) {
    Track t;
    t.bytes = std::move(events);
    return smf({t});
  };
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"short header", Bytes(base.begin(), base.begin() + 12)},
      {"not MThd", edit([](Bytes& b) { b[0] = 'X'; })},
      {"header length 7", edit([](Bytes& b) { b[7] = 7; })},
      {"division 0", edit([](Bytes& b) { b[12] = b[13] = 0; })},
      {"not MTrk", edit([](Bytes& b) { b[17] = 'x'; })},
      {"more tracks announced than present", edit([](Bytes& b) { b[11] = 2; })},
      {"chunk longer than the data", edit([](Bytes& b) { b[21] += 1; })},
      {"chunk length far beyond", edit([](Bytes& b) { b[18] = 0x7F; })},
      {"End of Track of length 1", withTrack({0, 0xFF, 0x2F, 1, 0})},
      {"Set Tempo of length 2", withTrack({0, 0xFF, 0x51, 2, 7, 0xA1})},
      {"Set Tempo of length 4", withTrack({0, 0xFF, 0x51, 4, 0, 7, 0xA1, 0x20})},
      {"meta data past the chunk", withTrack({0, 0xFF, 0x01, 5, 'a'})},
      {"sysex past the chunk", withTrack({0, 0xF0, 4, 0x7E, 0xF7})},
      {"note cut after its key", withTrack({0, 0x90, 60})},
      {"status byte missing", withTrack({0})},
      {"delta cut short", withTrack({0x81})},
      {"five-byte delta", withTrack({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1})},
      {"five-byte meta length", withTrack({0, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x00})},
  };
  for (const Case& c : cases) {
    // An exact-size heap copy lets the address sanitizer catch a read past the end.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[c.file.size() + 1]);
    std::copy(c.file.begin(), c.file.end(), exact.get());
    MIDISONG song;
    EXPECT_FALSE(dxmidiparse(exact.get(), c.file.size(), 0, song)) << c.what;
  }
}

TEST(MidiReader, AFourByteDeltaAndOddStatusBytesAreRead) {
  Track t;
  t.raw(0x0FFFFFFF, {0x90, 60, 1})  // the longest quantity a file may hold
      .raw(0, {0xF3, 1, 2})         // a system status is read as a two-byte channel message
      .end();
  MIDISONG song = parsed(smf({t}, 0x7FFF));
  ASSERT_EQ(song.events.size(), 3u);
  // The product, about 2.7e13, needs more than 32 bits although the result, about 819 million,
  // fits in them.
  EXPECT_EQ(song.events[0].time, dxmidimuldiv(0x0FFFFFFF, 100000, 0x7FFF));
  EXPECT_EQ(song.events[1].msg, pack(0xF3, 1, 2));
  // A data byte with no status before it reads as a message of status 0.
  Track orphan;
  orphan.raw(0, {60, 70}).end();
  EXPECT_EQ(parsed(smf({orphan})).events[0].msg, pack(0x00, 60, 70));
}

// A zero divisor and a quotient too large for 32 bits both give the largest time. At division 1
// even the first note, at 268435455 * 100000, is past that limit, so the events all share the
// largest value. A wrapped time could land before its predecessor and break the order that the
// last check asks for.
TEST(MidiReader, TimesThatDoNotFitSaturateInsteadOfWrapping) {
  EXPECT_EQ(dxmidimuldiv(1, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dxmidimuldiv(0xFFFFFFFFull * 4, 100000, 1), 0xFFFFFFFFu);
  Track t;
  for (int i = 0; i < 40; ++i) t.raw(0x0FFFFFFF, {0x90, 60, 1});
  t.end();
  MIDISONG song = parsed(smf({t}, 1));
  EXPECT_EQ(song.events.back().time, 0xFFFFFFFFu);
  EXPECT_TRUE(std::is_sorted(song.events.begin(), song.events.end(),
                             [](auto& a, auto& b) { return a.time < b.time; }));
}

// ---- Loading by name and assembling intro and loop ---------------------------------------

class MidiSongAssembly : public ::testing::Test {
 protected:
  // The module is still empty here; each test fills it through add before assembling a song.
  void SetUp() override {
    saved_ = dxstate.dxinstance;
    dxstate.dxinstance = &module_;
  }
  // Puts the earlier instance back and closes what a failed test may have left open, since some
  // tests check that dxdataitems is empty.
  void TearDown() override {
    dxstate.dxinstance = saved_;
    dxclosealldata();
  }
  // Registers one resource. Predefined types come as a number with a null typeName, custom ones as
  // 0 with a name such as "MIDI". The entry points into the stored bytes, and module_ is set again
  // on each call because a growing entries_ may move its array.
  void add(const char* name, unsigned type, const char* typeName, Bytes bytes) {
    blobs_.push_back(std::move(bytes));
    entries_.push_back(
        {name, type, typeName, blobs_.back().data(), static_cast<unsigned>(blobs_.back().size())});
    module_ = {entries_.data(), entries_.size()};
  }
  // A deque leaves its elements in place when it grows at the end, so the entries' pointers into
  // earlier blobs stay valid.
  std::deque<Bytes> blobs_;
  std::vector<ResourceEntry> entries_;
  ResourceModule module_{nullptr, 0};
  const ResourceModule* saved_ = nullptr;
};

// The floor piece pair: a one-bar lead-in, first note at tick 1536, End of Track at 26112;
// the loop piece's End of Track at 24576.
Bytes introPiece() {
  // The deltas before the end add up to 1536 + 384 = 1920, so the last one is shortened by that
  // much to put End of Track at tick 26112. This makes six events, the number that the loop index
  // is checked against.
  Track t;
  t.tempo(0, 500000)
      .program(0, 0, 10)
      .control(0, 0, 10, 64)
      .noteOn(1536, 0, 60)
      .noteOff(384, 0, 60)
      .end(26112 - 1920);
  return smf({t}, 384, 0);
}
Bytes loopPiece() {
  Track t;
  t.tempo(0, 400000).program(0, 0, 11).noteOn(0, 0, 62).noteOff(384, 0, 62).end(24576 - 384);
  return smf({t}, 384, 0);
}

// The loop piece is placed right where the intro ends, its times shifted by the intro's length.
// The first note, at tick 1536, is at 1536 * 100000 / 384 = 400000. The pieces' different tempos
// leave these figures alone, and controller 10 is no volume, so the loudest stays at 16383.
TEST_F(MidiSongAssembly, IntroAndLoopGiveTheLoopPointAndTheFigures) {
  add("MIDI_1", RT_RCDATA, nullptr, introPiece());
  add("MIDIL_1", RT_RCDATA, nullptr, loopPiece());
  dxmidiassemble("MIDI_1", "MIDIL_1");
  const MIDISONG& s = dxmidisong;
  EXPECT_EQ(s.firstNoteTime, 400000u);
  EXPECT_EQ(s.loopTime, 6800000u);               // 26112 x 100000 / 384
  EXPECT_EQ(s.endTime, 6800000u + 6400000u);     // + 24576 x 100000 / 384
  ASSERT_EQ(s.loopIndex, 6);                     // the intro's six events stay in front
  EXPECT_EQ(s.events[5].msg, dxmidiendoftrack);  // the intro's end, at the join
  EXPECT_EQ(s.events[5].time, s.loopTime);
  EXPECT_EQ(s.events[6].msg, dxmiditempomsg | 400000);
  EXPECT_EQ(s.events[6].time, s.loopTime);
  EXPECT_EQ(s.loudest, 16383u);
  EXPECT_TRUE(dxdataitems.empty());  // each piece closed after reading
}

// With no intro in front, the loop point is the song's own beginning, index 0 and time 0.
TEST_F(MidiSongAssembly, OnlyALoopPieceLoopsFromTheStart) {
  add("MIDI_TOWER", RT_RCDATA, nullptr, loopPiece());
  dxmidiassemble(nullptr, "MIDI_TOWER");
  EXPECT_EQ(dxmidisong.loopIndex, 0);
  EXPECT_EQ(dxmidisong.loopTime, 0u);
  EXPECT_EQ(dxmidisong.firstNoteTime, 0u);
  EXPECT_EQ(dxmidisong.endTime, 6400000u);
}

// Index -1 says there is no loop, and the loop time is then the largest 32-bit value rather than
// 0, which would be a valid loop point.
TEST_F(MidiSongAssembly, OnlyAnIntroPlaysOnce) {
  add("MIDI_ENDING", RT_RCDATA, nullptr, introPiece());
  dxmidiassemble("MIDI_ENDING", nullptr);
  EXPECT_EQ(dxmidisong.loopIndex, -1);
  EXPECT_EQ(dxmidisong.loopTime, 0xFFFFFFFFu);
  EXPECT_EQ(dxmidisong.endTime, 6800000u);
}

// Both calls fill the same dxmidisong. Anything left from the first would show: its six events,
// its first note at 400000 or its end at 6800000. A song without notes reports 0 as its first note
// time, and 100 * 128 gives the loudest of 12800.
TEST_F(MidiSongAssembly, ASongWithoutNotesStartsAtZeroAndReassemblyStartsAfresh) {
  Track t;
  t.control(0, 0, 7, 100).end(384);
  add("QUIET", RT_RCDATA, nullptr, smf({t}));
  add("MIDI_1", RT_RCDATA, nullptr, introPiece());
  dxmidiassemble("MIDI_1", nullptr);
  dxmidiassemble("QUIET", nullptr);
  EXPECT_EQ(dxmidisong.firstNoteTime, 0u);
  EXPECT_EQ(dxmidisong.loudest, 12800u);
  EXPECT_EQ(dxmidisong.events.size(), 2u);
  EXPECT_EQ(dxmidisong.endTime, 100000u);
}

// The two resources share a name and differ in channel, so the first message tells which was
// taken. The one of type "MIDI" is added last, so it wins by its type and not by its place in the
// table.
TEST_F(MidiSongAssembly, AMidiResourceComesBeforeRawDataAndRawDataBeforeAFile) {
  Track one, two;
  one.noteOn(0, 1, 60).end();
  two.noteOn(0, 2, 60).end();
  add("SONG", RT_RCDATA, nullptr, smf({two}));
  add("SONG", 0, "MIDI", smf({one}));
  dxmidiassemble("SONG", nullptr);
  EXPECT_EQ(dxmidisong.events[0].msg, pack(0x91, 60, 100));

  auto dir = std::filesystem::temp_directory_path() / "dx_midi_reader_test";
  std::filesystem::create_directories(dir);
  auto path = (dir / "SONG").string();
  Bytes file = smf({two});
  // The temporary stream closes the file at the end of this statement, before the song is read
  // from it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  dxmidiassemble(path.c_str(), nullptr);  // not a resource: the file
  EXPECT_EQ(dxmidisong.events[0].msg, pack(0x92, 60, 100));
  std::filesystem::remove_all(dir);
}

// dxerror carries its message in a dx_runtime_error on its way to the last-chance handler.
std::string loadFailure(const char* intro, const char* loop) {
  // A load that succeeds returns a text of its own, so a missing error fails the comparison with a
  // readable message.
  try {
    dxmidiassemble(intro, loop);
  } catch (const dx_runtime_error& e) {
    return e.what();
  }
  return "no error";
}

// A name found nowhere and a piece that the reader refuses give the same message. In the second
// call the intro is good, so the message has to name the loop piece, whose first byte no longer
// matches "MThd".
TEST_F(MidiSongAssembly, AMissingOrDamagedPieceIsAFatalErrorNamingIt) {
  Bytes damaged = introPiece();
  damaged[0] = 'X';
  add("BROKEN", RT_RCDATA, nullptr, damaged);
  add("MIDI_1", RT_RCDATA, nullptr, introPiece());
  EXPECT_EQ(loadFailure("MIDI_NOWHERE", nullptr),
            "MIDIデータ \"MIDI_NOWHERE\" のロードに失敗しました。");
  EXPECT_EQ(loadFailure("MIDI_1", "BROKEN"), "MIDIデータ \"BROKEN\" のロードに失敗しました。");
  EXPECT_TRUE(dxdataitems.empty());  // the damaged piece was closed before the error
}

}  // namespace
