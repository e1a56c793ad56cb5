// The game's 21 pieces as the program carries them, read back through the library's reader:
// where each song starts, where its loop joins, how long it plays, what it may contain, and
// how it is played: phrased, varied, its tune on channel 1 clear of the accompaniment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dx/midi/midi.h"

using namespace dx;

namespace {

constexpr uint32_t ticksPerQuarter = 384;

uint32_t units(uint64_t ticks) {
  return dxmidimuldiv(ticks, dxmidiunitsperquarter, ticksPerQuarter);
}

uint32_t microsPerQuarter(int bpm) { return static_cast<uint32_t>(std::lround(60000000.0 / bpm)); }

struct Figures {
  const char* intro;  // null: a loop piece alone
  const char* loop;
  int bpm;
  uint32_t barTicks;
  uint32_t introBars;  // the one-bar lead-in included
  uint32_t loopBars;
};

const Figures pairs[] = {
    {"MIDI_TITLE", "MIDIL_TITLE", 76, 1536, 5, 12},
    {"MIDI_1", "MIDIL_1", 112, 1536, 5, 16},
    {"MIDI_2", "MIDIL_2", 120, 1536, 5, 16},
    {"MIDI_3", "MIDIL_3", 96, 1152, 5, 24},
    {"MIDI_4", "MIDIL_4", 72, 1536, 5, 12},
    {"MIDI_5", "MIDIL_5", 144, 1536, 5, 20},
    {"MIDI_6", "MIDIL_6", 100, 1152, 5, 20},
    {"MIDI_7", "MIDIL_7", 116, 1536, 5, 16},
    {"MIDI_8", "MIDIL_8", 124, 1536, 5, 16},
    {"MIDI_LASTFLOOR", "MIDIL_LASTFLOOR", 88, 1536, 5, 16},
    {nullptr, "MIDI_TOWER", 104, 1536, 0, 16},
};

bool isNoteOn(uint32_t msg) { return msg < dxmidimetafloor && (msg & 0xF0) == 0x90; }
bool isNoteOff(uint32_t msg) { return msg < dxmidimetafloor && (msg & 0xF0) == 0x80; }

// What the songs may hold: notes, program changes, bank select and pan, tempo, end of track.
void expectOnlyPlainEvents(size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    uint32_t msg = dxmidisong.events[i].msg;
    SCOPED_TRACE("event " + std::to_string(i));
    if (msg >= dxmidimetafloor) {
      EXPECT_TRUE((msg & 0xFF000000) == dxmiditempomsg || msg == dxmidiendoftrack);
      continue;
    }
    uint32_t kind = msg & 0xF0;
    EXPECT_TRUE(kind == 0x80 || kind == 0x90 || kind == 0xB0 || kind == 0xC0) << std::hex << msg;
    if (kind == 0xB0) {
      EXPECT_TRUE(((msg >> 8) & 0xFF) == 0 || ((msg >> 8) & 0xFF) == 10) << std::hex << msg;
    }
    if (kind == 0x90) {
      EXPECT_GT((msg >> 16) & 0x7F, 0u) << "a note-on of velocity 0";
    }
  }
  EXPECT_TRUE(dxmidisong.sysex.empty());
  EXPECT_EQ(dxmidisong.loudest, 16383u) << "no volume controllers";
}

// One section of the song (the intro or the loop piece) played on its own terms: every note
// ends inside it, no key is struck twice at once, every melodic channel has its program before
// its first note, and something sounds into its last eighth, so the join has no silent gap.
void expectSelfContainedSection(size_t from, size_t to, uint32_t start, uint32_t end,
                                const char* name) {
  SCOPED_TRACE(name);
  std::map<uint32_t, int> sounding;  // channel << 8 | key
  std::set<uint32_t> programmed;
  uint32_t lastNoteOff = 0;
  for (size_t i = from; i < to; ++i) {
    const MIDIDATA& e = dxmidisong.events[i];
    EXPECT_GE(e.time, start);
    EXPECT_LE(e.time, end);
    uint32_t channel = e.msg & 0x0F;
    uint32_t key = channel << 8 | ((e.msg >> 8) & 0x7F);
    if (e.msg < dxmidimetafloor && (e.msg & 0xF0) == 0xC0) programmed.insert(channel);
    if (isNoteOn(e.msg)) {
      EXPECT_LT(e.time, end) << "a note struck at the very end";
      EXPECT_EQ(sounding[key]++, 0) << "key struck twice at once, channel " << channel;
      if (channel != 9) {
        EXPECT_TRUE(programmed.count(channel)) << "no program before channel " << channel + 1;
      }
    } else if (isNoteOff(e.msg)) {
      EXPECT_EQ(--sounding[key], 0) << "a note-off without its note";
      lastNoteOff = std::max(lastNoteOff, e.time);
    }
  }
  for (const auto& [key, count] : sounding)
    EXPECT_EQ(count, 0) << "still sounding at the end: " << key;
  EXPECT_GE(lastNoteOff, end - units(ticksPerQuarter / 2)) << "silence before the join";
}

// Every note with its channel (0-based) and velocity.
struct Struck {
  uint32_t channel;
  uint32_t start;
  uint32_t end;
  int key;
  int velocity;
};

std::vector<Struck> struck(size_t from, size_t to) {
  std::vector<Struck> out;
  std::map<uint32_t, size_t> open;  // channel << 8 | key -> index in out
  for (size_t i = from; i < to; ++i) {
    const MIDIDATA& e = dxmidisong.events[i];
    uint32_t channel = e.msg & 0x0F;
    int key = int((e.msg >> 8) & 0x7F);
    uint32_t id = channel << 8 | uint32_t(key);
    if (isNoteOn(e.msg)) {
      open[id] = out.size();
      out.push_back({channel, e.time, e.time, key, int((e.msg >> 16) & 0x7F)});
    } else if (isNoteOff(e.msg) && open.count(id)) {
      out[open[id]].end = e.time;
      open.erase(id);
    }
  }
  return out;
}

constexpr uint32_t tuneChannel = 0;
constexpr uint32_t drumChannel = 9;

std::vector<std::pair<uint32_t, uint32_t>> tempos(size_t from, size_t to) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (size_t i = from; i < to; ++i)
    if ((dxmidisong.events[i].msg & 0xFF000000) == dxmiditempomsg)
      out.push_back({dxmidisong.events[i].time, dxmidisong.events[i].msg & 0xFFFFFF});
  return out;
}

// Wall-clock seconds from song time a to b under the song's own tempo changes.
double seconds(uint32_t a, uint32_t b) {
  double total = 0;
  uint32_t tempo = 500000;
  uint32_t at = a;
  for (const auto& [time, value] : tempos(0, dxmidisong.events.size())) {
    if (time > at && time < b) {
      total += double(time - at) / dxmidiunitsperquarter * tempo / 1e6;
      at = time;
    }
    if (time <= at) tempo = value;
  }
  return total + double(b - at) / dxmidiunitsperquarter * tempo / 1e6;
}

// The rhythm of each bar (onsets and lengths; for drums also which drum), empty for a bar in
// which nothing is struck.
std::vector<std::set<std::vector<uint32_t>>> barRhythms(const std::vector<Struck>& notes,
                                                        uint32_t start, uint32_t bar,
                                                        uint32_t bars) {
  std::vector<std::set<std::vector<uint32_t>>> out(bars);
  for (const Struck& n : notes) {
    uint32_t b = (n.start - start) / bar;
    if (b >= bars) continue;
    std::vector<uint32_t> shape = {(n.start - start) % bar, n.end - n.start};
    if (n.channel == drumChannel) shape.push_back(uint32_t(n.key));
    out[b].insert(shape);
  }
  return out;
}

// The longest run of one rhythm bar after bar, counted round the loop's join.
size_t longestRun(const std::vector<std::set<std::vector<uint32_t>>>& bars) {
  size_t best = 0, run = 0;
  for (size_t i = 0; i < 2 * bars.size(); ++i) {
    const auto& here = bars[i % bars.size()];
    const auto& before = bars[(i + bars.size() - 1) % bars.size()];
    run = here.empty() ? 0 : (i > 0 && here == before ? run + 1 : 1);
    best = std::max(best, run);
  }
  return std::min(best, bars.size());
}

TEST(MusicPieces, IntroAndLoopJoinAtTheIntrosEndAndTheLoopRunsAtLeastHalfAMinute) {
  for (const Figures& f : pairs) {
    SCOPED_TRACE(f.loop);
    dxmidiassemble(f.intro, f.loop);
    const MIDISONG& s = dxmidisong;
    uint32_t introEnd = units(uint64_t(f.introBars) * f.barTicks);
    uint32_t loopTicks = f.loopBars * f.barTicks;

    // The intro's silent lead-in bar is skipped by starting at the first note.
    EXPECT_EQ(s.firstNoteTime, f.intro ? units(f.barTicks) : 0u);
    EXPECT_EQ(s.loopTime, introEnd);
    ASSERT_GE(s.loopIndex, 0);
    if (f.intro) {
      ASSERT_GT(s.loopIndex, 0);
      EXPECT_EQ(s.events[s.loopIndex - 1].msg, dxmidiendoftrack);
      EXPECT_EQ(s.events[s.loopIndex - 1].time, introEnd);
    }
    EXPECT_EQ(s.events[s.loopIndex].time, introEnd);
    EXPECT_EQ(s.endTime, introEnd + units(loopTicks));
    EXPECT_EQ(s.events.back().msg, dxmidiendoftrack);

    // One tempo at the start of each piece; the loop sets its own each time round.
    std::vector<std::pair<uint32_t, uint32_t>> introTempo,
        loopTempo = {{introEnd, microsPerQuarter(f.bpm)}};
    if (f.intro) introTempo = {{0, microsPerQuarter(f.bpm)}};
    EXPECT_EQ(tempos(0, s.loopIndex), introTempo);
    EXPECT_EQ(tempos(s.loopIndex, s.events.size()), loopTempo);
    EXPECT_GE(seconds(s.loopTime, s.endTime), 30.0);

    expectOnlyPlainEvents(0, s.events.size());
    if (f.intro) expectSelfContainedSection(0, s.loopIndex, 0, introEnd, f.intro);
    expectSelfContainedSection(s.loopIndex, s.events.size(), introEnd, s.endTime, f.loop);
  }
}

TEST(MusicPieces, TheLoopStartsOnItsFirstBeatWithNotesEveryPartSetUpAgain) {
  for (const Figures& f : pairs) {
    SCOPED_TRACE(f.loop);
    dxmidiassemble(f.intro, f.loop);
    const MIDISONG& s = dxmidisong;
    bool downbeat = false;
    std::set<uint32_t> introPrograms, loopPrograms;
    for (size_t i = 0; i < s.events.size(); ++i) {
      const MIDIDATA& e = s.events[i];
      if (e.msg < dxmidimetafloor && (e.msg & 0xF0) == 0xC0)
        (int32_t(i) < s.loopIndex ? introPrograms : loopPrograms).insert(e.msg & 0xFFFF);
      if (int32_t(i) >= s.loopIndex && e.time == s.loopTime && isNoteOn(e.msg)) downbeat = true;
    }
    EXPECT_TRUE(downbeat) << "nothing sounds on the loop's first beat";
    // The same instruments on the same channels on both sides of the join.
    if (f.intro) {
      EXPECT_EQ(introPrograms, loopPrograms);
    }
  }
}

TEST(MusicPieces, TheEndingPlaysOnceForAboutFourMinutesWithFiveTempiAndEndsOnTheTonic) {
  dxmidiassemble("MIDI_ENDING", nullptr);
  const MIDISONG& s = dxmidisong;
  EXPECT_EQ(s.loopIndex, -1);
  EXPECT_EQ(s.loopTime, 0xFFFFFFFFu);
  EXPECT_EQ(s.firstNoteTime, units(1536));
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0, microsPerQuarter(66)},
      {units(4 * 1536), microsPerQuarter(84)},
      {units(8 * 1536), microsPerQuarter(96)},
      {units(48 * 1536), microsPerQuarter(104)},
      {units(76 * 1536), microsPerQuarter(76)},
  };
  EXPECT_EQ(tempos(0, s.events.size()), expected);
  EXPECT_EQ(s.endTime, units(86 * 1536));

  // From its first note it outlasts the rays, the tower's fade, the spring and the staff roll
  // (a little over three minutes), leaving time for the last key press.
  double playing = seconds(s.firstNoteTime, s.endTime);
  EXPECT_GT(playing, 200.0);
  EXPECT_LT(playing, 260.0);

  // The theme arrives with the staff roll (about 16 s after the music starts) and the finale
  // as the roll's last screen comes up (about 188 s).
  EXPECT_GT(seconds(s.firstNoteTime, expected[2].first), 15.0);
  EXPECT_LT(seconds(s.firstNoteTime, expected[2].first), 30.0);
  EXPECT_GT(seconds(s.firstNoteTime, expected[4].first), 175.0);
  EXPECT_LT(seconds(s.firstNoteTime, expected[4].first), 200.0);

  expectOnlyPlainEvents(0, s.events.size());
  expectSelfContainedSection(0, s.events.size(), 0, s.endTime, "MIDI_ENDING");

  // The last chord: a G major triad with G in the bass.
  std::vector<Struck> played = struck(0, s.events.size());
  uint32_t lastStart = 0;
  for (const Struck& n : played)
    if (n.channel != drumChannel) lastStart = std::max(lastStart, n.start);
  std::set<int> pitchClasses;
  int lowest = 128;
  for (const Struck& n : played) {
    if (n.channel == drumChannel || n.start > lastStart || n.end <= lastStart) continue;
    pitchClasses.insert(n.key % 12);
    lowest = std::min(lowest, n.key);
  }
  EXPECT_EQ(pitchClasses, (std::set<int>{7, 11, 2}));
  EXPECT_EQ(lowest % 12, 7);
}

TEST(MusicPieces, EveryLoopIsPhrasedItsAccompanimentVariesAndStaysOutOfTheTunesOctave) {
  for (const Figures& f : pairs) {
    SCOPED_TRACE(f.loop);
    dxmidiassemble(f.intro, f.loop);
    const MIDISONG& s = dxmidisong;
    std::vector<Struck> notes = struck(s.loopIndex, s.events.size());
    std::vector<int> tune;
    for (const Struck& n : notes)
      if (n.channel == tuneChannel) tune.push_back(n.key);
    ASSERT_FALSE(tune.empty()) << "no tune on channel 1";
    std::nth_element(tune.begin(), tune.begin() + tune.size() / 2, tune.end());
    int middle = tune[tune.size() / 2];

    std::map<uint32_t, std::vector<Struck>> parts;
    for (const Struck& n : notes) parts[n.channel].push_back(n);
    for (const auto& [channel, mine] : parts) {
      SCOPED_TRACE("channel " + std::to_string(channel + 1));
      // No part keeps to one velocity.
      std::map<int, size_t> velocities;
      for (const Struck& n : mine) ++velocities[n.velocity];
      size_t commonest = 0;
      for (const auto& [v, count] : velocities) commonest = std::max(commonest, count);
      EXPECT_LE(commonest * 10, mine.size() * 6) << "one velocity on most notes";
      if (channel == tuneChannel) continue;

      auto bars = barRhythms(mine, s.loopTime, units(f.barTicks), f.loopBars);
      if (channel == drumChannel) {
        std::set<std::set<std::vector<uint32_t>>> different(bars.begin(), bars.end());
        different.erase(std::set<std::vector<uint32_t>>{});
        EXPECT_GE(different.size(), 3u) << "a drum part of fewer than three bars";
        continue;
      }
      EXPECT_LE(longestRun(bars), 4u) << "one bar repeated for more than a phrase";
      size_t inTunesOctave = 0;
      for (const Struck& n : mine) inTunesOctave += n.key >= middle - 6 && n.key < middle + 6;
      EXPECT_LE(inTunesOctave * 3, mine.size()) << "the accompaniment masks the tune";
    }
  }
}

TEST(MusicPieces, TheTuneCarriesAcrossEveryLoopsJoin) {
  for (const Figures& f : pairs) {
    SCOPED_TRACE(f.loop);
    dxmidiassemble(f.intro, f.loop);
    const MIDISONG& s = dxmidisong;
    uint32_t first = s.endTime, last = s.loopTime;
    for (const Struck& n : struck(s.loopIndex, s.events.size())) {
      if (n.channel != tuneChannel) continue;
      first = std::min(first, n.start);
      last = std::max(last, n.end);
    }
    // Silence from the tune's last note to the loop's end, then to its first note again.
    EXPECT_LT(seconds(last, s.endTime) + seconds(s.loopTime, first), 0.5);
  }
}

TEST(MusicPieces, TheEndingQuotesTheTitleTheme) {
  // The title tune's first eight notes, as steps between keys and lengths.
  auto phrase = [](const std::vector<Struck>& notes, size_t at) {
    std::vector<int64_t> shape;
    for (size_t i = at + 1; i < at + 8; ++i) {
      shape.push_back(notes[i].key - notes[i - 1].key);
      shape.push_back(int64_t(notes[i].start) - int64_t(notes[i - 1].start));
    }
    return shape;
  };
  auto tuneOf = [](size_t from, size_t to) {
    std::vector<Struck> tune;
    for (const Struck& n : struck(from, to))
      if (n.channel == tuneChannel) tune.push_back(n);
    return tune;
  };
  dxmidiassemble(nullptr, "MIDIL_TITLE");
  std::vector<Struck> title = tuneOf(0, dxmidisong.events.size());
  ASSERT_GE(title.size(), 8u);
  std::vector<int64_t> theme = phrase(title, 0);
  // The ending's tempo differs from the title's; its quarter notes are the same units.
  dxmidiassemble("MIDI_ENDING", nullptr);
  std::vector<Struck> ending = tuneOf(0, dxmidisong.events.size());
  int quotes = 0;
  for (size_t i = 0; i + 8 <= ending.size(); ++i) quotes += phrase(ending, i) == theme;
  EXPECT_GE(quotes, 1) << "the title theme is not heard in the ending";
}

}  // namespace
