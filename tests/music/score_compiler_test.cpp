// The score compiler: exact output for a small score, what each notation does, and the
// line-and-column errors for broken scores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tools/scorec/score.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds short scores to scorec::compileScore and compares what comes out with fixed expectations.
// A score's text becomes MIDI file bytes, decode turns those into events at absolute ticks, and
// notes or velocities reduce the events to the values a test looks at. Times are in ticks, 384 to
// the quarter, so a 4/4 bar is 1536 and a half note 768. Scores meant to compile must fill whole
// bars, since the compiler rejects a piece that ends inside one. Broken scores are checked through
// the position and message of the ScoreError thrown, and the last test runs the command-line tool
// as a separate process.
struct TimedEvent {
  std::uint32_t tick;
  Bytes bytes;
  bool operator==(const TimedEvent&) const = default;
};

// A deliberately small reader of what the compiler writes: format 0, one track, division 384,
// no running status. Anything else fails the test.
std::vector<TimedEvent> decode(const Bytes& f) {
  std::vector<TimedEvent> out;
  // Reads n bytes at an offset as one big-endian number. The checked at() turns a file that is too
  // short into an exception, which fails the test instead of reading past the end.
  auto big = [&](size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | f.at(at + i);
    return v;
  };
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "MThd");
  EXPECT_EQ(big(4, 4), 6u);
  EXPECT_EQ(big(8, 2), 0u) << "format";
  EXPECT_EQ(big(10, 2), 1u) << "tracks";
  EXPECT_EQ(big(12, 2), 384u) << "division";
  EXPECT_EQ(std::string(f.begin() + 14, f.begin() + 18), "MTrk");
  // The track's data starts at 22: 14 bytes of file header, then the 4-byte id and 4-byte length
  // of the track chunk. The track has to end exactly where the file does, so stray bytes after it
  // are noticed.
  size_t end = 22 + big(18, 4);
  EXPECT_EQ(end, f.size());
  size_t i = 22;
  std::uint32_t tick = 0;
  while (i < end) {
    std::uint32_t delta = 0;
    std::uint8_t b;
    // Delta times are variable-length: seven bits per byte, most significant first, with the top
    // bit set on all but the last byte. For example 0x83 0x00 gives 3 << 7 | 0 = 384, one quarter.
    do {
      b = f.at(i++);
      delta = delta << 7 | (b & 0x7F);
    } while (b & 0x80);
    tick += delta;
    std::uint8_t status = f.at(i);
    // Size of the whole event with its status byte. A meta event is status, type, a length byte
    // and the data, so a tempo event takes 3 + 3 = 6 bytes; this holds for data of up to 127
    // bytes, where the length fits in one byte.
    size_t n;
    if (status == 0xFF)
      n = 3 + f.at(i + 2);
    else if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0)
      n = 2;
    else if (status >= 0x80 && status < 0xF0)
      n = 3;
    else {
      // Without a known size the next event cannot be found, so decoding stops here and hands back
      // what it has read so far.
      ADD_FAILURE() << "unexpected status " << int(status);
      return out;
    }
    out.push_back({tick, Bytes(f.begin() + i, f.begin() + i + n)});
    i += n;
  }
  return out;
}

// The notes as (start tick, key, length) from a decoded file, in start order.
struct Played {
  std::uint32_t start;
  int key;
  // Ticks from note-on to note-off, which is the sounding length after the gate and not the
  // written one: a quarter under q4 is 192 here.
  std::uint32_t length;
  bool operator==(const Played&) const = default;
};

// Pairs a note-on with the first later note-off of the same channel and key. That is the right one
// as long as a key is released before it is struck again, an order the compiler keeps even within
// one tick. A note-on that has no note-off is left out, so it shows up as a missing entry. Notes
// of a chord come out as separate entries with the same start.
std::vector<Played> notes(const std::vector<TimedEvent>& events) {
  std::vector<Played> out;
  for (size_t i = 0; i < events.size(); ++i) {
    const Bytes& b = events[i].bytes;
    if ((b[0] & 0xF0) != 0x90) continue;
    for (size_t j = i + 1; j < events.size(); ++j) {
      const Bytes& o = events[j].bytes;
      if ((o[0] & 0xF0) == 0x80 && (o[0] & 0x0F) == (b[0] & 0x0F) && o[1] == b[1]) {
        out.push_back({events[i].tick, b[1], events[j].tick - events[i].tick});
        break;
      }
    }
  }
  return out;
}

// The head goes between the tempo and the piece, so it can carry score-wide statements such as the
// time signature. The music must not rely on anything after it but a line end.
std::string onePart(const std::string& music, const std::string& head) {
  return "tempo 120\n" + head + "\npiece p\npart a ch=1\n  " + music + "\n";
}

// The events of a one-part piece holding this music.
std::vector<TimedEvent> compiled(const std::string& music, const std::string& head = "time 4/4") {
  auto pieces = scorec::compileScore(onePart(music, head));
  // This expectation does not stop the test; if no piece came back, at(0) below throws instead of
  // reading outside the vector.
  EXPECT_EQ(pieces.size(), 1u);
  return decode(pieces.at(0).smf);
}

// Pins the complete file, so any change of event order, default velocity (0x60) or release
// velocity (0x40) fails here. The track length 0x43 is 67 bytes: 18 for tempo, bank, program and
// pan, 45 for the notes and 4 for the end of track. An edit to the score or to the bytes has to
// keep that sum right. The tempo 0x07A120 is 60000000 / 120 = 500000 microseconds.
TEST(ScoreCompiler, SmallScoreGivesExactlyTheseBytes) {
  auto pieces = scorec::compileScore(
      "# a tiny piece\n"
      "tempo 120\n"
      "piece tiny\n"
      "part lead ch=2 prog=5 bank=0 pan=32\n"
      "  o4 l4 c d8 e8 r4 {ce}4 |\n");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].name, "tiny");
  // clang-format off
  const Bytes expected = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0x80,  // format 0, 1 track, 384
      'M', 'T', 'r', 'k', 0, 0, 0, 0x43,
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 120 to the quarter
      0x00, 0xB1, 0x00, 0x00,                    // bank
      0x00, 0xC1, 0x05,                          // program
      0x00, 0xB1, 0x0A, 0x20,                    // pan
      0x00, 0x91, 0x3C, 0x60,                    // c
      0x83, 0x00, 0x81, 0x3C, 0x40,              // 384 later
      0x00, 0x91, 0x3E, 0x60,                    // d
      0x81, 0x40, 0x81, 0x3E, 0x40,              // 192 later
      0x00, 0x91, 0x40, 0x60,                    // e
      0x81, 0x40, 0x81, 0x40, 0x40,
      0x83, 0x00, 0x91, 0x3C, 0x60,              // after the rest: the chord
      0x00, 0x91, 0x40, 0x60,
      0x83, 0x00, 0x81, 0x3C, 0x40,
      0x00, 0x81, 0x40, 0x40,
      0x00, 0xFF, 0x2F, 0x00,                    // end of track on the bar line
  };
  // clang-format on
  EXPECT_EQ(pieces[0].smf, expected);
}

// A dot adds half: c4. is 384 + 192 = 576. '%' gives a length directly in ticks, and '^' joins two
// lengths into one note, so c2^8. is 768 + 288 = 1056. The short rest r%48 is there to fill the
// bar to 1536, which the bar check demands.
TEST(ScoreCompiler, LengthsDotsTiesAndGate) {
  EXPECT_EQ(notes(compiled("c4. c8 c2 | c%96 c16. c2^8. c8 r%48 |")),
            (std::vector<Played>{{0, 60, 576},
                                 {576, 60, 192},
                                 {768, 60, 768},
                                 {1536, 60, 96},
                                 {1632, 60, 144},
                                 {1776, 60, 1056},
                                 {2832, 60, 192}}));
  // A tie makes one note; the gate shortens only the sounding part of the last segment.
  EXPECT_EQ(notes(compiled("r2 c2 & | c2 q4 d4 e4 |")),
            (std::vector<Played>{{768, 60, 1536}, {2304, 62, 192}, {2688, 64, 192}}));
  // The gate counts eighths of the length: the first half note sounds for its full 768 ticks, the
  // tied one for 768 * 4 / 8 = 384, together 1152.
  EXPECT_EQ(notes(compiled("q4 c2 & c2 |")), (std::vector<Played>{{0, 60, 1152}}));
  // The default length keeps its dot until the next 'l': the first four notes are 288 ticks apart,
  // so the fourth starts at 864, and after l8 the sixth starts at 1152 + 192 = 1344.
  auto defaults = notes(compiled("l8. c c c c l8 c c |"));
  EXPECT_EQ(defaults[3], (Played{864, 60, 288}));
  EXPECT_EQ(defaults[5], (Played{1344, 60, 192}));
}

TEST(ScoreCompiler, OctavesAccidentalsAndChordsThatRise) {
  EXPECT_EQ(notes(compiled("o4 c+4 d-4 > c4 < < b4 |")),
            (std::vector<Played>{{0, 61, 384}, {384, 61, 384}, {768, 72, 384}, {1152, 59, 384}}));
  // Each chord note lies above the one before; '>' lifts the next one a further octave.
  auto chord = notes(compiled("o3 {gce}2 {c>e}2 |"));
  // From o3 the first chord climbs g 55, c 60, e 64. The second begins again at c 48, which shows
  // that climbing inside a chord leaves the octave outside it alone; its e would be 52 but '>'
  // makes it 64.
  std::vector<int> keys;
  for (const Played& p : chord) keys.push_back(p.key);
  EXPECT_EQ(keys, (std::vector<int>{55, 60, 64, 48, 64}));
  EXPECT_EQ(chord[0].length, 768u);
}

// The last pass of a repeat leaves at ':', so [c d : e]3 plays e twice and goes on to f. The rests
// after it only complete the second bar.
TEST(ScoreCompiler, RepeatsWithALastPassExitMacrosAndTransposition) {
  std::vector<int> keys;
  for (const Played& p : notes(compiled("l8 [c d : e]3 f r2 r4. |"))) keys.push_back(p.key);
  EXPECT_EQ(keys, (std::vector<int>{60, 62, 64, 60, 62, 64, 60, 62, 65}));

  keys.clear();
  // A macro is played under the transposition in force where it is called. K and J add up and are
  // set separately: K2 gives 62, J-12 on top gives 50, and K0 then takes back just the 2, leaving
  // 60 - 12 = 48.
  std::string score =
      "tempo 120\nmacro m c4 e4\npiece p\npart a ch=1\n  $m K2 $m | J-12 $m K0 $m |\n";
  for (const Played& p : notes(decode(scorec::compileScore(score)[0].smf))) keys.push_back(p.key);
  EXPECT_EQ(keys, (std::vector<int>{60, 64, 62, 66, 50, 54, 48, 52}));
}

// The old c ends and the new c begins at tick 768 on the same key. If the note-on were written
// first, the note-off after it would silence the new note. The relative v-20 turns velocity 100
// into the expected 80.
TEST(ScoreCompiler, AtOneInstantTempoThenSetupThenNoteOffsThenNoteOns) {
  auto events = compiled("v100 c4 c4 @7 P90 B1 v-20 c2 |");
  std::vector<TimedEvent> at768;
  for (const auto& e : events)
    if (e.tick == 768) at768.push_back(e);
  // Set-up events keep the order the score gives them.
  EXPECT_EQ(at768, (std::vector<TimedEvent>{{768, {0xC0, 7}},
                                            {768, {0xB0, 10, 90}},
                                            {768, {0xB0, 0, 1}},
                                            {768, {0x80, 60, 64}},
                                            {768, {0x90, 60, 80}}}));
  EXPECT_EQ(events.front(), (TimedEvent{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}));
}

// Velocities of the note-ons, in order.
std::vector<int> velocities(const std::string& score) {
  std::vector<int> out;
  // Looks at the first piece and does not tell channels apart, so a chord gives one entry per note
  // and several parts would be mixed. decode returns its own copies of the bytes, so the compiled
  // pieces may be gone by the time the loop runs.
  for (const TimedEvent& e : decode(scorec::compileScore(score).at(0).smf))
    if ((e.bytes[0] & 0xF0) == 0x90) out.push_back(e.bytes[2]);
  return out;
}

// The bar line gets the full accent, the other beats half of it, and notes between beats nothing.
// With accent=8 and v80 the notes at ticks 0, 384, 576 and 768 give 88, 84, 80 and 84, while v124
// on a bar line is held at 127 instead of reaching 132. A part without the setting has no accent
// at all.
TEST(ScoreCompiler, AccentLiftsTheBarLineAndTheBeatsOfItsMetre) {
  // 4/4: beats are quarters; 6/8: two dotted-quarter beats; the sum never passes 127.
  EXPECT_EQ(velocities("tempo 90\npiece p\npart a ch=1 accent=8\n  v80 c4 c8 c8 c2 | v124 c1 |\n"),
            (std::vector<int>{88, 84, 80, 84, 127}));
  EXPECT_EQ(
      velocities("tempo 90\ntime 6/8\npiece p\npart a ch=1 accent=10\n  v80 l8 c c c c c c |\n"),
      (std::vector<int>{90, 80, 80, 85, 80, 80}));
  EXPECT_EQ(velocities("tempo 90\ntime 3/4\npiece p\npart a ch=1\n  v80 l4 c c c |\n"),
            (std::vector<int>{80, 80, 80}));
}

// From v60 to 100 over four quarters the notes start at 60, 70, 80 and 90; the target itself is
// first heard on the note after ')'. A signed target is relative, so (-30 runs from 100 down to
// 70. Values between are rounded: 50 to 90 over three quarters gives 63 and 77. In the repeat, v40
// after ')' is needed for the second pass to start at 40 again and not at 80.
TEST(ScoreCompiler, ACrescendoOrDiminuendoMovesEachNotesVelocityAlongItsSpan) {
  // Each note takes the velocity of the straight line at its start; the one still sounding at
  // ')' belongs to the span too, and the velocity after ')' is the span's target.
  EXPECT_EQ(velocities(onePart("v60 (100 c4 c4 c4 c4 ) | (-30 c2 c2 ) | c1 |", "time 4/4")),
            (std::vector<int>{60, 70, 80, 90, 100, 85, 70}));
  // A note struck before '(' keeps its own velocity; one span after another; chords share it.
  EXPECT_EQ(velocities(onePart("v50 c4 (90 c4 c4 {ce}4 ) (60 c2 ) c2 |", "time 4/4")),
            (std::vector<int>{50, 50, 63, 77, 77, 90, 60}));
  // A span inside a repeat opens and closes on every pass.
  EXPECT_EQ(velocities(onePart("v40 [(80 c4 c4 ) v40]2 |", "time 4/4")),
            (std::vector<int>{40, 60, 40, 60}));
}

// All accents are summed before the limits apply: the first note is 80 + 8 + 12 = 100, the second
// 80 + 4 + 6 = 90, and 120 + 8 + 20 ends at 127. A bare gate mark halves a quarter to 192, '6
// gives 288, and '_' restores the full 384 under q4. On the tie the mark cuts just the second half
// note: 768 + 384 = 1152.
TEST(ScoreCompiler, AccentsAndGatesOfSingleNotesAddToThePartsOwn) {
  // '!' adds 12, or the number given, on top of the bar-line accent; a chord's accent
  // lifts all its notes; nothing leaves 1 to 127.
  EXPECT_EQ(velocities("tempo 90\npiece p\npart a ch=1 accent=8\n"
                       "  v80 c4! c4!6 c4!-10 {ce}4! | v120 c2!20 v5 c2!-30 |\n"),
            (std::vector<int>{100, 90, 74, 96, 96, 127, 1}));
  // A gate mark shortens only its own note; on a tie it shapes the last part, as 'q' does.
  EXPECT_EQ(notes(compiled("c4' c4'6 q4 c4_ c4 | q8 c2 & c2' |")),
            (std::vector<Played>{
                {0, 60, 192}, {384, 60, 288}, {768, 60, 384}, {1152, 60, 192}, {1536, 60, 1152}}));
}

TEST(ScoreCompiler, HumanisationIsFixedByTheSeedAndStaysInItsRange) {
  auto humanised = [](const std::string& settings, const std::string& music) {
    return velocities("tempo 90\npiece p\npart a ch=1 " + settings + "\n  " + music + "\n");
  };
  const std::string music = "v80 l16 [c]16 | [c]16 |";
  std::vector<int> seeded = humanised("human=5 seed=1", music);
  ASSERT_EQ(seeded.size(), 32u);
  // These literal values tie the test to the exact random sequence, so a different generator or a
  // different number of draws per note fails here even when the range is still right.
  EXPECT_EQ(std::vector<int>(seeded.begin(), seeded.begin() + 8),
            (std::vector<int>{84, 83, 75, 82, 82, 76, 75, 78}));
  EXPECT_EQ(humanised("human=5 seed=1", music), seeded);
  EXPECT_NE(humanised("human=5 seed=2", music), seeded);
  std::set<int> seen(seeded.begin(), seeded.end());
  // Both ends of 80 plus or minus 5 must occur among the 32 notes. The fixed seed makes this
  // repeatable, so it cannot fail by chance.
  EXPECT_EQ(*seen.begin(), 75);
  EXPECT_EQ(*seen.rbegin(), 85);
  EXPECT_GE(seen.size(), 8u);

  // Without a seed the piece's and the part's names choose the sequence, so that each part
  // has its own and keeps it when other parts change.
  auto parts = [&](const std::string& others) {
    auto events = decode(
        scorec::compileScore("tempo 90\npiece p\npart a ch=1 human=5\n  " + music + "\n" + others)
            .at(0)
            .smf);
    // Status 0x90 is a note-on of channel 1, which picks out part a; the notes of an added part b
    // on channel 2 carry 0x91 and are skipped.
    std::vector<int> first;
    for (const TimedEvent& e : events)
      if (e.bytes[0] == 0x90) first.push_back(e.bytes[2]);
    return first;
  };
  std::vector<int> alone = parts("");
  EXPECT_EQ(parts("part b ch=2 human=5\n  " + music + "\n"), alone);
  EXPECT_NE(parts(""), seeded);

  // H0 stops it, H changes it; limits still hold.
  std::vector<int> stopped = humanised("human=9 seed=3", "v80 l8 c c c c H0 c c c c |");
  // The first four notes are skipped because they may still vary; from H0 on the velocity has to
  // be exactly 80.
  EXPECT_EQ(std::vector<int>(stopped.begin() + 4, stopped.end()),
            (std::vector<int>{80, 80, 80, 80}));
  // The part has no human setting, so H20 alone turns the variation on. Starting from 126 and from
  // 2, offsets of up to 20 would leave the range on either side; a note-on of velocity 0 would
  // also count as a note-off in MIDI.
  for (int v : humanised("seed=4", "v126 l8 H20 [c]4 v2 [c]4 |")) {
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 127);
  }
}

TEST(ScoreCompiler, TempoChangesLandWhereThePartPlacesThem) {
  auto events = compiled("c1 | T90 c1 | T60 c2 c2 |", "time 4/4");
  std::vector<TimedEvent> tempos;
  for (const auto& e : events)
    if (e.bytes[0] == 0xFF && e.bytes[1] == 0x51) tempos.push_back(e);
  // Microseconds per quarter are rounded to the nearest: 60000000 / 90 = 666666.67 is stored as
  // 0x0A2C2B, 666667. The first entry comes from the tempo statement, the other two from T at the
  // starts of bars 2 and 3.
  EXPECT_EQ(tempos, (std::vector<TimedEvent>{{0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}},
                                             {1536, {0xFF, 0x51, 3, 0x0A, 0x2C, 0x2B}},
                                             {3072, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}}}));
}

// Statements before the first piece are defaults, which the second piece replaces with its own
// tempo and metre: 60000000 / 50 = 1200000 is 0x124F80, and a 2/4 bar ends at 768. Index 1 is
// already a note-on because a part that asks for no program, bank or pan gets no set-up events. At
// equal ticks the parts follow their order in the score.
TEST(ScoreCompiler, EveryPieceOfAScoreAndEveryPartOnItsChannel) {
  auto pieces = scorec::compileScore(
      "tempo 100\ntime 3/4\n"
      "piece first\npart a ch=3\n  c2. |\npart drums ch=10\n  o2 c4 d4 c4 |\n"
      "piece second\ntempo 50\ntime 2/4\npart a ch=1\n  e2 |\n");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].name, "first");
  EXPECT_EQ(pieces[1].name, "second");
  auto first = decode(pieces[0].smf);
  EXPECT_EQ(first.back(), (TimedEvent{1152, {0xFF, 0x2F, 0x00}}));
  EXPECT_EQ(first[1], (TimedEvent{0, {0x92, 60, 96}}));
  EXPECT_EQ(first[2], (TimedEvent{0, {0x99, 36, 96}}));
  auto second = decode(pieces[1].smf);
  EXPECT_EQ(second.front(), (TimedEvent{0, {0xFF, 0x51, 3, 0x12, 0x4F, 0x80}}));
  EXPECT_EQ(second.back().tick, 768u);
}

// One score that must be refused. Line and column count from 1, and message need only be a part of
// the reported text.
struct BadScore {
  const char* what;
  std::string text;
  int line;
  int column;
  const char* message;
};

std::string part(const std::string& music) { return "tempo 100\npiece p\npart a ch=1\n" + music; }

TEST(ScoreCompiler, BrokenScoresAreReportedAtTheirLineAndColumn) {
  // An unclosed bracket is reported where it opens, and a macro's error inside the macro's own
  // text, not where it is called. Of the 40 nested repeats the 33rd, at column 35, is refused, so
  // 32 are allowed. The runaway repeat asks for 256 to the fourth power, over four thousand
  // million notes, so the limit has to act during expansion and not after it.
  const BadScore cases[] = {
      {"no tempo", "piece p\npart a ch=1\n  c1\n", 1, 1, "has no tempo"},
      {"unknown statement", "tempo 100\nsong x\n", 2, 1, "unknown statement 'song'"},
      {"music outside a part", "tempo 100\n  c4\n", 2, 3, "must belong to a part"},
      {"no piece", "tempo 100\n", 2, 1, "holds no piece"},
      {"part before piece", "tempo 100\npart a ch=1\n", 2, 1, "must follow a piece"},
      {"no channel", "tempo 100\npiece p\npart a prog=3\n", 3, 1, "needs a channel"},
      {"channel out of range", "tempo 100\npiece p\npart a ch=17\n", 3, 11, "from 1 to 16"},
      {"unknown setting", "tempo 100\npiece p\npart a ch=1 vol=3\n", 3, 13,
       "unknown part setting 'vol'"},
      {"accent out of range", "tempo 100\npiece p\npart a ch=1 accent=50\n", 3, 20,
       "accent must be from 0 to 40"},
      {"tempo out of range", "tempo 1000\n", 1, 7, "from 20 to 400"},
      {"bad time", "tempo 100\ntime 3/5\n", 2, 8, "beat unit"},
      {"unknown letter", part("  c4 x4\n"), 4, 6, "unexpected 'x'"},
      {"bar check", part("  c4 d4 e4 |\n"), 4, 12, "bar check: bar 1 is 1152 ticks along"},
      {"length not dividing", part("  c5\n"), 4, 4, "length 5 does not divide"},
      {"dot splitting a tick", part("  c%3.\n"), 4, 6, "split a tick"},
      {"note above the range", part("  o9 b1\n"), 4, 6, "outside the MIDI range"},
      {"tie to another pitch", part("  c2 & d2\n"), 4, 8, "ties only to a note of the same pitch"},
      {"tie at the end", part("  c1 &\n"), 4, 6, "'&' must be followed by a note"},
      {"tie over a rest", part("  c2 & r2\n"), 4, 8, "'&' must be followed by a note"},
      {"unclosed repeat", part("  [c4\n"), 4, 3, "'[' without its ']'"},
      {"stray bracket", part("  c1 ]\n"), 4, 6, "']' without its '['"},
      {"unclosed chord", part("  {ce\n"), 4, 3, "'{' without its '}'"},
      {"rest in a chord", part("  {c r}1\n"), 4, 6, "a chord holds only notes"},
      {"unknown macro", part("  $nope\n"), 4, 3, "no macro named 'nope'"},
      {"macro calling itself", "tempo 100\nmacro m c4 $m\npiece p\npart a ch=1\n  $m\n", 2, 12,
       "calls itself"},
      {"velocity out of range", part("  v120 v+10 c1\n"), 4, 8, "velocity must be from 1 to 127"},
      {"gate out of range", part("  q9 c1\n"), 4, 4, "gate must be from 1 to 8"},
      {"colon outside a repeat", part("  c1 :\n"), 4, 6, "belongs inside a repeat"},
      {"second tempo at one moment", part("  c1 | T90 T80 c1 |\n"), 4, 12, "second tempo"},
      {"tempo change at the start", part("  T90 c1 |\n"), 4, 3, "set by the tempo statement"},
      {"parts of different lengths", "tempo 100\npiece p\npart a ch=1\n  c1\npart b ch=2\n  c2\n",
       5, 1, "part 'b' ends at bar 1 + 768 ticks, but part 'a' at bar 2"},
      {"piece ending inside a bar", part("  c2.\n"), 3, 1, "not on a bar line"},
      {"empty piece", "tempo 100\npiece p\npart a ch=1\n", 2, 1, "holds no music"},
      {"same key twice on one channel",
       "tempo 100\npiece p\npart a ch=1\n  c1\npart b ch=1\n  r4 c2.\n", 6, 6,
       "overlaps the same key on channel 1 from line 4, column 3"},
      {"duplicate part", "tempo 100\npiece p\npart a ch=1\npart a ch=2\n", 4, 6,
       "already in this piece"},
      {"duplicate macro", "tempo 100\nmacro m c\nmacro m d\n", 3, 7, "already defined"},
      {"repeats nested too deeply",
       part("  " + std::string(40, '[') + "c1" + std::string(40, ']') + "\n"), 4, 35,
       "nested too deeply"},
      {"runaway repeat", part("  [[[[c%1]256]256]256]256\n"), 4, 7, "more than 1000000 notes"},
      {"non-ASCII music", part("  c1 \xC3\xA9\n"), 4, 6, "unexpected character"},
      {"second span open", part("  (100 c4 (90 c4 ) )\n"), 4, 11,
       "already open from line 4, column 3"},
      {"span never closed", part("  (100 c1\n"), 4, 3, "'(' without its ')'"},
      {"stray span end", part("  c1 )\n"), 4, 6, "')' without its '('"},
      {"span of no time", part("  (100 ) c1\n"), 4, 8, "spans no time"},
      {"velocity inside a span", part("  (100 c4 v90 c4 )\n"), 4, 11,
       "a velocity inside a crescendo"},
      {"span beyond the velocities", part("  v100 (+40 c1 )\n"), 4, 8,
       "velocity must be from 1 to 127"},
      {"accent mark out of range", part("  c4!70\n"), 4, 6, "accent must be from -60 to 60"},
      {"gate mark out of range", part("  c4'9\n"), 4, 6, "gate must be from 1 to 8"},
      {"accent on a tied note", part("  c2 & c2!\n"), 4, 10, "belongs on the first note of a tie"},
      {"humanisation out of range", "tempo 100\npiece p\npart a ch=1 human=30\n", 3, 19,
       "humanisation must be from 0 to 20"},
      {"humanisation changed out of range", part("  H21 c1\n"), 4, 4,
       "humanisation must be from 0 to 20"},
  };
  for (const BadScore& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      scorec::compileScore(c.text);
      // Reached when nothing was thrown. The loop then goes on, so one run reports all the cases
      // that fail this way.
      ADD_FAILURE() << "compiled without an error";
    } catch (const scorec::ScoreError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.column(), c.column) << e.what();
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ScoreCompiler, CommentsAndNonAsciiInCommentsAreIgnored) {
  // The comment runs to the line end that onePart adds. Its bytes above 127 are skipped here,
  // whereas such bytes in the music itself are an error.
  EXPECT_EQ(notes(compiled("c1 | # a note \xE2\x99\xAA held for a bar")),
            (std::vector<Played>{{0, 60, 1536}}));
}

// The command line: errors as file:line:column on standard error, and nothing written.
TEST(ScoreCompilerTool, ReportsTheFileLineAndColumnAndWritesNothing) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("scorec_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The unnamed streams are closed at the end of their statements, so both scores are completely
    // on disk before the tool starts.
    std::ofstream(dir / "bad.score") << "tempo 100\npiece bad\npart a ch=1\n  c4 d4 e4 |\n";
    std::ofstream(dir / "good.score") << "tempo 100\npiece good\npart a ch=1\n  c1 |\n";
  }
  std::string tool = SCOREC_PATH;
  // std::system goes through the shell, whose "2>" sends the error text to a file that can be read
  // back afterwards.
  std::string bad = tool + " " + (dir / "bad.score").string() + " -d " + dir.string() + " 2> " +
                    (dir / "err.txt").string();
  EXPECT_NE(std::system(bad.c_str()), 0);
  std::ifstream err(dir / "err.txt");
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, (dir / "bad.score").string() +
                      ":4:12: error: bar check: bar 1 is 1152 ticks along, not at its start");
  EXPECT_FALSE(fs::exists(dir / "bad.mid"));

  std::string good = tool + " " + (dir / "good.score").string() + " -d " + dir.string();
  EXPECT_EQ(std::system(good.c_str()), 0);
  // File header 14, track header 8, tempo 7, note-on 4, note-off 5 and end of track 4, 42 bytes in
  // all. The note-off is one byte longer because its delta of 1536 ticks takes two bytes.
  EXPECT_EQ(fs::file_size(dir / "good.mid"), 14u + 8u + 7u + 4u + 5u + 4u);
  fs::remove_all(dir);
}

}  // namespace
