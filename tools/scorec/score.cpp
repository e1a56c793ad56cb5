// The score compiler: score text -> parts -> timed events -> one Standard MIDI File per piece.
//
// A score is a list of statements, each starting in column 1; indented lines below a
// `macro` or `part` statement hold its music. '#' starts a comment.
//
//   tempo 112              quarter notes per minute (file default, or for the current piece)
//   time 3/4               bar length, checked by '|' and at the end of every part
//   macro NAME [music]     music that `$NAME` plays wherever it is called
//   piece NAME             starts a piece; each piece becomes NAME.mid
//   part NAME ch=1 [prog=0] [bank=0] [pan=64] [accent=8] [human=3] [seed=7]
//                          accent: louder on the bar line (by 8) and on the beats (by half of
//                          it); human: every note's velocity moved by up to 3 either way, from a
//                          random sequence fixed by seed (or by the piece's and part's names)
//
// Music: notes c d e f g a b (+ sharp, - flat) with a length (4 = quarter, 8., %96 = ticks),
// r rest, ^len lengthens the last note or rest, & ties to the next note of the same pitch,
// {c e g}2 a chord (each note above the one before), o4 octave (o4 c = 60), > <, l8 default
// length, v100 velocity (v+8, v-8), q7 gate in eighths of the length, K-2 transpose,
// J2 key shift (added to K, so a passage built on K can be moved whole),
// @40 program, P64 pan, B0 bank, T96 tempo change, [ ... : ... ]4 repeat (':' leaves the
// last pass), | bar check, $NAME macro.
//
// Phrasing: (110 ... ) is a crescendo or diminuendo, each note's velocity on the straight line
// from the velocity at '(' to 110 at ')' (also (+12, (-20); H2 humanises from here on (H0
// stops). After a note's or chord's length: ! accents it by 12 (!6, !-10 by as much), '6 gives
// it a gate of its own (' alone: 4, detached), _ a full gate (8).
#include "tools/scorec/score.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace scorec {

ScoreError::ScoreError(int line, int column, const std::string& message)
    : std::runtime_error(std::to_string(line) + ":" + std::to_string(column) + ": " + message),
      line_(line),
      column_(column),
      message_(message) {}

namespace {

struct SourceChar {
  char c;
  int line;
  int column;
};

using Source = std::vector<SourceChar>;

struct Position {
  int line = 1;
  int column = 1;
};

[[noreturn]] void fail(Position at, const std::string& message) {
  throw ScoreError(at.line, at.column, message);
}

struct Macro {
  Position at;
  Source body;
};

struct PartDecl {
  std::string name;
  Position at;
  int channel = 0;  // 0-based
  std::optional<int> program;
  std::optional<int> bank;
  std::optional<int> pan;
  int accent = 0;  // added to the velocity of notes on the bar line, half of it on the beats
  int human = 0;   // largest random change of a note's velocity, either way
  std::optional<std::uint32_t> seed;
  Source body;
};

struct PieceDecl {
  std::string name;
  Position at;
  std::optional<int> tempo;  // quarter notes per minute
  std::optional<int> barTicks;
  std::optional<int> beatTicks;
  std::vector<PartDecl> parts;
};

struct ScoreDecl {
  int tempo = 0;
  int barTicks = ticksPerWhole;
  int beatTicks = ticksPerQuarter;
  std::map<std::string, Macro> macros;
  std::vector<PieceDecl> pieces;
};

// Event kinds in the order they take at one instant: tempo, then channel set-up,
// then note-offs (so that a repeated note restarts cleanly), then note-ons.
enum class Kind { tempo = 0, setup = 1, noteOff = 2, noteOn = 3 };

struct Event {
  std::uint32_t tick;
  Kind kind;
  int part;
  int sequence;
  std::vector<std::uint8_t> bytes;
};

constexpr size_t maxNotesPerPiece = 1000000;
constexpr int maxHuman = 20;
constexpr int defaultMarkAccent = 12;  // what '!' alone adds
constexpr int staccatoGate = 4;        // what an apostrophe alone sets

struct Note {
  std::uint32_t start;
  std::uint32_t end;
  int channel;
  int pitch;
  Position at;
};

// ---- reading the statements -------------------------------------------------------------

struct Word {
  std::string text;
  Position at;
};

std::vector<Word> splitWords(std::string_view line, int lineNumber) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    words.push_back(
        {std::string(line.substr(start, i - start)), {lineNumber, static_cast<int>(start) + 1}});
  }
  return words;
}

bool isName(const std::string& s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

int parseInteger(const Word& w, int low, int high, const std::string& what) {
  const std::string& s = w.text;
  bool ok = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  if (!ok || s.size() > 6) fail(w.at, what + " must be a number, not '" + s + "'");
  int v = std::stoi(s);
  if (v < low || v > high)
    fail(w.at, what + " must be from " + std::to_string(low) + " to " + std::to_string(high) +
                   ", not " + s);
  return v;
}

struct Metre {
  int bar;
  int beat;  // a dotted quarter in 6/8, 9/8 and 12/8
};

Metre parseTimeSignature(const Word& w) {
  auto slash = w.text.find('/');
  if (slash == std::string::npos) fail(w.at, "time needs the form beats/unit, like 3/4");
  Word beats{w.text.substr(0, slash), w.at};
  Word unit{w.text.substr(slash + 1), {w.at.line, w.at.column + static_cast<int>(slash) + 1}};
  int n = parseInteger(beats, 1, 32, "the number of beats");
  int d = parseInteger(unit, 1, 64, "the beat unit");
  if (ticksPerWhole % d != 0 || (d & (d - 1)) != 0)
    fail(unit.at, "the beat unit must be 1, 2, 4, 8, 16, 32 or 64");
  int unitTicks = ticksPerWhole / d;
  bool compound = d == 8 && n % 3 == 0 && n > 3;
  return {n * unitTicks, compound ? 3 * unitTicks : unitTicks};
}

void appendBody(Source& body, std::string_view text, int lineNumber, int firstColumn) {
  for (size_t i = 0; i < text.size(); ++i)
    body.push_back({text[i], lineNumber, firstColumn + static_cast<int>(i)});
  body.push_back({'\n', lineNumber, firstColumn + static_cast<int>(text.size())});
}

ScoreDecl readStatements(std::string_view text) {
  ScoreDecl score;
  Source* body = nullptr;  // where indented lines go
  int lineNumber = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    for (size_t i = 0; i < line.size(); ++i) {
      auto u = static_cast<unsigned char>(line[i]);
      if (u >= 0x80 || (std::iscntrl(u) && u != '\t'))
        fail({lineNumber, static_cast<int>(i) + 1}, "unexpected character outside a comment");
    }
    auto words = splitWords(line, lineNumber);
    if (words.empty()) continue;
    if (std::isspace(static_cast<unsigned char>(line[0]))) {
      if (!body) fail(words[0].at, "music must belong to a part or a macro");
      appendBody(*body, line, lineNumber, 1);
      continue;
    }
    const Word& keyword = words[0];
    PieceDecl* piece = score.pieces.empty() ? nullptr : &score.pieces.back();
    body = nullptr;
    if (keyword.text == "tempo") {
      if (words.size() != 2) fail(keyword.at, "tempo needs one number: quarter notes per minute");
      int bpm = parseInteger(words[1], 20, 400, "the tempo");
      if (piece)
        piece->tempo = bpm;
      else
        score.tempo = bpm;
    } else if (keyword.text == "time") {
      if (words.size() != 2) fail(keyword.at, "time needs one value, like 4/4");
      Metre metre = parseTimeSignature(words[1]);
      if (piece) {
        piece->barTicks = metre.bar;
        piece->beatTicks = metre.beat;
      } else {
        score.barTicks = metre.bar;
        score.beatTicks = metre.beat;
      }
    } else if (keyword.text == "macro") {
      if (words.size() < 2 || !isName(words[1].text))
        fail(keyword.at, "macro needs a name of letters, digits and '_'");
      if (score.macros.count(words[1].text))
        fail(words[1].at, "macro '" + words[1].text + "' is already defined");
      Macro& m = score.macros[words[1].text];
      m.at = words[1].at;
      body = &m.body;
      size_t rest = static_cast<size_t>(words[1].at.column - 1) + words[1].text.size();
      appendBody(*body, line.substr(rest), lineNumber, static_cast<int>(rest) + 1);
    } else if (keyword.text == "piece") {
      if (words.size() != 2 || !isName(words[1].text))
        fail(keyword.at, "piece needs a name of letters, digits and '_'");
      for (const auto& p : score.pieces)
        if (p.name == words[1].text)
          fail(words[1].at, "piece '" + words[1].text + "' is already defined");
      PieceDecl fresh;
      fresh.name = words[1].text;
      fresh.at = keyword.at;
      score.pieces.push_back(std::move(fresh));
    } else if (keyword.text == "part") {
      if (!piece) fail(keyword.at, "a part must follow a piece statement");
      if (words.size() < 2 || !isName(words[1].text))
        fail(keyword.at, "part needs a name of letters, digits and '_'");
      for (const auto& p : piece->parts)
        if (p.name == words[1].text)
          fail(words[1].at, "part '" + words[1].text + "' is already in this piece");
      PartDecl part;
      part.name = words[1].text;
      part.at = keyword.at;
      bool haveChannel = false;
      for (size_t i = 2; i < words.size(); ++i) {
        const Word& w = words[i];
        auto eq = w.text.find('=');
        if (eq == std::string::npos) fail(w.at, "expected key=value, like ch=1");
        std::string key = w.text.substr(0, eq);
        Word value{w.text.substr(eq + 1), {w.at.line, w.at.column + static_cast<int>(eq) + 1}};
        if (key == "ch") {
          part.channel = parseInteger(value, 1, 16, "the channel") - 1;
          haveChannel = true;
        } else if (key == "prog") {
          part.program = parseInteger(value, 0, 127, "the program");
        } else if (key == "bank") {
          part.bank = parseInteger(value, 0, 127, "the bank");
        } else if (key == "pan") {
          part.pan = parseInteger(value, 0, 127, "the pan");
        } else if (key == "accent") {
          part.accent = parseInteger(value, 0, 40, "the accent");
        } else if (key == "human") {
          part.human = parseInteger(value, 0, maxHuman, "the humanisation");
        } else if (key == "seed") {
          part.seed = static_cast<std::uint32_t>(parseInteger(value, 0, 999999, "the seed"));
        } else {
          fail(w.at,
               "unknown part setting '" + key + "' (ch, prog, bank, pan, accent, human, seed)");
        }
      }
      if (!haveChannel) fail(keyword.at, "part '" + part.name + "' needs a channel, like ch=1");
      piece->parts.push_back(std::move(part));
      body = &piece->parts.back().body;
    } else {
      fail(keyword.at,
           "unknown statement '" + keyword.text + "' (tempo, time, macro, piece, part)");
    }
  }
  if (score.pieces.empty()) fail({lineNumber, 1}, "the score holds no piece");
  return score;
}

// ---- the music of one part ----------------------------------------------------------------

struct PartState {
  std::uint32_t tick = 0;
  int octave = 4;
  int length = ticksPerQuarter;
  int velocity = 96;
  int gate = 8;
  int transpose = 0;
  int keyShift = 0;  // J: moves a whole passage, on top of K
};

// What may follow a note's or chord's length: an accent and a gate of its own.
struct NoteMarks {
  int accent = 0;
  std::optional<int> gate;
  std::optional<Position> accentAt;
};

// A crescendo or diminuendo: from velocity from at tick start to velocity to at tick end.
struct Span {
  std::uint32_t start;
  int from;
  int to;
  std::optional<std::uint32_t> end;  // none while the span is still open
  Position at;

  int velocityAt(std::uint32_t tick) const {
    double along = double(tick - start) / double(*end - start);
    return static_cast<int>(std::lround(from + (to - from) * along));
  }
};

struct PendingNote {
  std::vector<int> pitches;
  std::uint32_t start = 0;
  std::uint32_t length = 0;      // whole length, ties included
  std::uint32_t lastLength = 0;  // length of the last tied segment (the gate shortens it)
  int velocity = 0;
  int gate = 8;
  int accent = 0;  // from its '!' mark
  int span = -1;   // the crescendo or diminuendo it starts in, if any
  Position at;
};

// A struck key whose velocity waits for the end of its span.
struct SpannedNoteOn {
  size_t event;
  std::uint32_t start;
  int offset;  // accents and humanisation, added to the span's velocity
};

// The humanisation's random numbers: SplitMix64, the same on every machine.
class VelocityJitter {
 public:
  explicit VelocityJitter(std::uint64_t seed) : state_(seed) {}
  // A whole number from -range to range.
  int next(int range) {
    if (range == 0) return 0;
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int>(z % static_cast<std::uint64_t>(2 * range + 1)) - range;
  }

 private:
  std::uint64_t state_;
};

class PartCompiler {
 public:
  PartCompiler(const ScoreDecl& score, const PartDecl& part, int partIndex, int barTicks,
               int beatTicks, std::uint64_t seed, std::vector<Event>& events,
               std::vector<Note>& notes,
               std::map<std::uint32_t, std::pair<int, Position>>& tempoChanges)
      : score_(score),
        part_(part),
        partIndex_(partIndex),
        barTicks_(barTicks),
        beatTicks_(beatTicks),
        events_(events),
        notes_(notes),
        tempoChanges_(tempoChanges),
        jitter_(seed),
        human_(part.human) {}

  std::uint32_t run() {
    if (part_.bank)
      setup({static_cast<std::uint8_t>(0xB0 | part_.channel), 0,
             static_cast<std::uint8_t>(*part_.bank)});
    if (part_.program)
      setup({static_cast<std::uint8_t>(0xC0 | part_.channel),
             static_cast<std::uint8_t>(*part_.program)});
    if (part_.pan)
      setup({static_cast<std::uint8_t>(0xB0 | part_.channel), 10,
             static_cast<std::uint8_t>(*part_.pan)});
    sequence(part_.body, 0, part_.body.size(), -1);
    flush();
    if (tieWanted_) fail(tieAt_, "'&' must be followed by a note");
    if (spanOpen()) fail(spans_.back().at, "'(' without its ')'");
    return state_.tick;
  }

 private:
  const ScoreDecl& score_;
  const PartDecl& part_;
  int partIndex_;
  int barTicks_;
  int beatTicks_;
  std::vector<Event>& events_;
  std::vector<Note>& notes_;
  std::map<std::uint32_t, std::pair<int, Position>>& tempoChanges_;
  PartState state_;
  std::optional<PendingNote> pending_;
  bool lastWasRest_ = false;
  bool tieWanted_ = false;
  Position tieAt_;
  int sequence_ = 0;
  int depth_ = 0;
  VelocityJitter jitter_;
  int human_;
  std::vector<Span> spans_;
  std::vector<SpannedNoteOn> waiting_;  // struck inside the open span

  bool spanOpen() const { return !spans_.empty() && !spans_.back().end; }

  static Position at(const Source& src, size_t i) {
    if (i < src.size()) return {src[i].line, src[i].column};
    if (src.empty()) return {};
    return {src.back().line, src.back().column + 1};
  }

  static bool isDigit(const Source& src, size_t i) {
    return i < src.size() && std::isdigit(static_cast<unsigned char>(src[i].c));
  }

  static int number(const Source& src, size_t& i, const std::string& what) {
    if (!isDigit(src, i)) fail(at(src, i), "expected a number for " + what);
    Position start = at(src, i);
    long v = 0;
    while (isDigit(src, i)) {
      v = v * 10 + (src[i].c - '0');
      if (v > 1000000) fail(start, "number too large for " + what);
      ++i;
    }
    return static_cast<int>(v);
  }

  static int signedNumber(const Source& src, size_t& i, const std::string& what) {
    int sign = 1;
    if (i < src.size() && (src[i].c == '+' || src[i].c == '-')) {
      sign = src[i].c == '-' ? -1 : 1;
      ++i;
    }
    return sign * number(src, i, what);
  }

  static int ranged(const Source& src, size_t& i, int low, int high, const std::string& what) {
    Position p = at(src, i);
    int v = signedNumber(src, i, what);
    if (v < low || v > high)
      fail(p, what + " must be from " + std::to_string(low) + " to " + std::to_string(high));
    return v;
  }

  // A length after a note, rest, chord or 'l': divisor or %ticks, then dots; none = default.
  int length(const Source& src, size_t& i, bool required) {
    int ticks;
    Position p = at(src, i);
    if (i < src.size() && src[i].c == '%') {
      ++i;
      ticks = number(src, i, "a length in ticks");
      if (ticks == 0) fail(p, "a length of 0 ticks");
    } else if (isDigit(src, i)) {
      int divisor = number(src, i, "a length");
      if (divisor == 0 || ticksPerWhole % divisor != 0)
        fail(p, "length " + std::to_string(divisor) +
                    " does not divide a whole note into whole ticks");
      ticks = ticksPerWhole / divisor;
    } else {
      if (required && !(i < src.size() && src[i].c == '.')) fail(p, "expected a length");
      ticks = state_.length;
    }
    int add = ticks;
    while (i < src.size() && src[i].c == '.') {
      if (add % 2 != 0) fail(at(src, i), "this dot would split a tick");
      add /= 2;
      ticks += add;
      ++i;
    }
    return ticks;
  }

  void setup(std::vector<std::uint8_t> bytes) {
    flush();
    events_.push_back({state_.tick, Kind::setup, partIndex_, sequence_++, std::move(bytes)});
  }

  void flush() {
    if (!pending_) return;
    const PendingNote& n = *pending_;
    std::uint32_t sounding =
        n.length - n.lastLength + std::max<std::uint32_t>(1, n.lastLength * n.gate / 8);
    auto ch = static_cast<std::uint8_t>(part_.channel);
    int offset = n.accent;
    if (n.start % static_cast<std::uint32_t>(barTicks_) == 0)
      offset += part_.accent;
    else if (n.start % static_cast<std::uint32_t>(beatTicks_) == 0)
      offset += part_.accent / 2;
    // Bounded so that a runaway repeat is an error, not an exhausted memory.
    if (notes_.size() + n.pitches.size() > maxNotesPerPiece)
      fail(n.at, "more than " + std::to_string(maxNotesPerPiece) + " notes in one piece");
    bool waits = n.span >= 0 && !spans_[static_cast<size_t>(n.span)].end;
    for (int pitch : n.pitches) {
      auto key = static_cast<std::uint8_t>(pitch);
      int noteOffset = offset + jitter_.next(human_);
      int base = n.span >= 0 && !waits ? spans_[static_cast<size_t>(n.span)].velocityAt(n.start)
                                       : n.velocity;
      if (waits) waiting_.push_back({events_.size(), n.start, noteOffset});
      events_.push_back(
          {n.start,
           Kind::noteOn,
           partIndex_,
           sequence_++,
           {static_cast<std::uint8_t>(0x90 | ch), key, clampVelocity(base + noteOffset)}});
      events_.push_back({n.start + sounding,
                         Kind::noteOff,
                         partIndex_,
                         sequence_++,
                         {static_cast<std::uint8_t>(0x80 | ch), key, 64}});
      notes_.push_back({n.start, n.start + sounding, part_.channel, pitch, n.at});
    }
    pending_.reset();
  }

  // A velocity after 'v' or '(': absolute, or relative to the current one with a sign.
  int velocity(const Source& src, size_t& i, Position p) const {
    bool relative = i < src.size() && (src[i].c == '+' || src[i].c == '-');
    int v = signedNumber(src, i, "the velocity");
    v = relative ? state_.velocity + v : v;
    if (v < 1 || v > 127) fail(p, "the velocity must be from 1 to 127");
    return v;
  }

  static std::uint8_t clampVelocity(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 1, 127));
  }

  void openSpan(int target, Position p) {
    if (spanOpen())
      fail(p, "a crescendo or diminuendo is already open from line " +
                  std::to_string(spans_.back().at.line) + ", column " +
                  std::to_string(spans_.back().at.column));
    spans_.push_back({state_.tick, state_.velocity, target, std::nullopt, p});
  }

  // The span's notes learn their velocities now that its end is known.
  void closeSpan(Position p) {
    if (!spanOpen()) fail(p, "')' without its '('");
    Span& span = spans_.back();
    if (state_.tick == span.start) fail(p, "this crescendo or diminuendo spans no time");
    span.end = state_.tick;
    for (const SpannedNoteOn& w : waiting_)
      events_[w.event].bytes[2] = clampVelocity(span.velocityAt(w.start) + w.offset);
    waiting_.clear();
    state_.velocity = span.to;
  }

  // What may follow a note's or chord's length: ! [signed number], ' [gate], _.
  NoteMarks marks(const Source& src, size_t& i) {
    NoteMarks m;
    while (i < src.size()) {
      char c = src[i].c;
      Position p = at(src, i);
      if (c == '!') {
        ++i;
        bool given = isDigit(src, i) || (i < src.size() && (src[i].c == '+' || src[i].c == '-') &&
                                         isDigit(src, i + 1));
        m.accent += given ? ranged(src, i, -60, 60, "the accent") : defaultMarkAccent;
        m.accentAt = p;
      } else if (c == '\'') {
        ++i;
        m.gate = isDigit(src, i) ? ranged(src, i, 1, 8, "the gate") : staccatoGate;
      } else if (c == '_') {
        ++i;
        m.gate = 8;
      } else {
        break;
      }
    }
    return m;
  }

  void advance(std::uint32_t ticks, Position p) {
    if (state_.tick + static_cast<std::uint64_t>(ticks) > 0x0FFFFFFF)
      fail(p, "the part is too long");
    state_.tick += ticks;
  }

  int pitchOf(char letter, const Source& src, size_t& i, int octave, Position p) {
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    int pitch = steps[letter - 'a'];
    while (i < src.size() && (src[i].c == '+' || src[i].c == '-')) {
      pitch += src[i].c == '+' ? 1 : -1;
      ++i;
    }
    pitch += 12 * (octave + 1) + state_.transpose + state_.keyShift;
    if (pitch < 0 || pitch > 127) fail(p, "this note lies outside the MIDI range 0 to 127");
    return pitch;
  }

  // A note or chord just read: ties onto the pending note or starts a new one.
  void sound(std::vector<int> pitches, int ticks, const NoteMarks& marks, Position p) {
    if (tieWanted_) {
      tieWanted_ = false;
      if (!pending_ || pending_->pitches != pitches)
        fail(p, "'&' ties only to a note of the same pitch");
      if (marks.accentAt) fail(*marks.accentAt, "an accent belongs on the first note of a tie");
      pending_->length += ticks;
      pending_->lastLength = ticks;
      pending_->gate = marks.gate.value_or(state_.gate);
    } else {
      flush();
      pending_ = PendingNote{std::move(pitches),
                             state_.tick,
                             static_cast<std::uint32_t>(ticks),
                             static_cast<std::uint32_t>(ticks),
                             state_.velocity,
                             marks.gate.value_or(state_.gate),
                             marks.accent,
                             spanOpen() ? static_cast<int>(spans_.size()) - 1 : -1,
                             p};
    }
    lastWasRest_ = false;
    advance(ticks, p);
  }

  void requireNoTie(Position p) {
    if (tieWanted_) fail(p, "'&' must be followed by a note");
  }

  // Finds the ']' closing the '[' at open.
  static size_t closing(const Source& src, size_t open, size_t end) {
    int level = 0;
    for (size_t i = open; i < end; ++i) {
      if (src[i].c == '[')
        ++level;
      else if (src[i].c == ']' && --level == 0)
        return i;
    }
    fail(at(src, open), "'[' without its ']'");
  }

  // Plays src[begin, end); returns true when a ':' ended it early. repeatPass: -1 outside a
  // repeat, 1 on a repeat's last pass, 0 on the others.
  bool sequence(const Source& src, size_t begin, size_t end, int repeatPass) {
    size_t i = begin;
    while (i < end) {
      char c = src[i].c;
      Position p = at(src, i);
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      ++i;
      if (c >= 'a' && c <= 'g') {
        int pitch = pitchOf(c, src, i, state_.octave, p);
        int ticks = length(src, i, false);
        sound({pitch}, ticks, marks(src, i), p);
      } else if (c == '{') {
        std::vector<int> pitches;
        int octaveShift = 0;
        while (true) {
          if (i >= end) fail(p, "'{' without its '}'");
          char d = src[i].c;
          Position q = at(src, i);
          ++i;
          if (std::isspace(static_cast<unsigned char>(d))) continue;
          if (d == '}') break;
          if (d == '>') {
            octaveShift += 12;
            continue;
          }
          if (d == '<') {
            octaveShift -= 12;
            continue;
          }
          if (d < 'a' || d > 'g') fail(q, std::string("a chord holds only notes, not '") + d + "'");
          int pitch = pitchOf(d, src, i, state_.octave, q);
          if (!pitches.empty())
            while (pitch <= pitches.back()) pitch += 12;
          pitch += octaveShift;
          octaveShift = 0;
          if (pitch < 0 || pitch > 127) fail(q, "this note lies outside the MIDI range 0 to 127");
          if (!pitches.empty() && pitch <= pitches.back()) fail(q, "chord notes must rise");
          pitches.push_back(pitch);
        }
        if (pitches.empty()) fail(p, "an empty chord");
        int ticks = length(src, i, false);
        sound(std::move(pitches), ticks, marks(src, i), p);
      } else if (c == 'r') {
        requireNoTie(p);
        flush();
        lastWasRest_ = true;
        advance(length(src, i, false), p);
      } else if (c == '^') {
        if (!pending_ && !lastWasRest_) fail(p, "'^' must follow a note or a rest");
        int ticks = length(src, i, true);
        if (pending_ && !lastWasRest_) {
          pending_->length += ticks;
          pending_->lastLength += ticks;
        }
        advance(ticks, p);
      } else if (c == '&') {
        if (!pending_ || lastWasRest_) fail(p, "'&' must follow a note");
        tieWanted_ = true;
        tieAt_ = p;
      } else if (c == 'o') {
        state_.octave = ranged(src, i, -1, 9, "the octave");
      } else if (c == '>') {
        if (++state_.octave > 9) fail(p, "octave above 9");
      } else if (c == '<') {
        if (--state_.octave < -1) fail(p, "octave below -1");
      } else if (c == 'l') {
        state_.length = length(src, i, true);
      } else if (c == 'v') {
        if (spanOpen()) fail(p, "a velocity inside a crescendo or diminuendo, which sets it");
        state_.velocity = velocity(src, i, p);
      } else if (c == '(') {
        openSpan(velocity(src, i, p), p);
      } else if (c == ')') {
        closeSpan(p);
      } else if (c == 'H') {
        human_ = ranged(src, i, 0, maxHuman, "the humanisation");
      } else if (c == 'q') {
        state_.gate = ranged(src, i, 1, 8, "the gate");
      } else if (c == 'K') {
        state_.transpose = ranged(src, i, -48, 48, "the transposition");
      } else if (c == 'J') {
        state_.keyShift = ranged(src, i, -48, 48, "the key shift");
      } else if (c == '@') {
        requireNoTie(p);
        int prog = ranged(src, i, 0, 127, "the program");
        setup({static_cast<std::uint8_t>(0xC0 | part_.channel), static_cast<std::uint8_t>(prog)});
      } else if (c == 'P') {
        requireNoTie(p);
        int pan = ranged(src, i, 0, 127, "the pan");
        setup(
            {static_cast<std::uint8_t>(0xB0 | part_.channel), 10, static_cast<std::uint8_t>(pan)});
      } else if (c == 'B') {
        requireNoTie(p);
        int bank = ranged(src, i, 0, 127, "the bank");
        setup(
            {static_cast<std::uint8_t>(0xB0 | part_.channel), 0, static_cast<std::uint8_t>(bank)});
      } else if (c == 'T') {
        int bpm = ranged(src, i, 20, 400, "the tempo");
        if (tempoChanges_.count(state_.tick)) fail(p, "a second tempo at the same moment");
        tempoChanges_[state_.tick] = {bpm, p};
      } else if (c == '|') {
        std::uint32_t into = state_.tick % static_cast<std::uint32_t>(barTicks_);
        if (into != 0)
          fail(p, "bar check: bar " + std::to_string(state_.tick / barTicks_ + 1) + " is " +
                      std::to_string(into) + " ticks along, not at its start");
      } else if (c == '[') {
        size_t close = closing(src, i - 1, end);
        size_t j = close + 1;
        int count = 2;
        if (isDigit(src, j)) {
          Position cp = at(src, j);
          count = number(src, j, "the repeat count");
          if (count < 1 || count > 256) fail(cp, "the repeat count must be from 1 to 256");
        }
        if (++depth_ > 32) fail(p, "repeats nested too deeply");
        for (int pass = 1; pass <= count; ++pass)
          if (sequence(src, i, close, pass == count ? 1 : 0)) break;
        --depth_;
        i = j;
      } else if (c == ']') {
        fail(p, "']' without its '['");
      } else if (c == ':') {
        if (repeatPass < 0) fail(p, "':' belongs inside a repeat [ ... ]");
        if (repeatPass == 1) return true;
      } else if (c == '$') {
        size_t start = i;
        while (i < src.size() &&
               (std::isalnum(static_cast<unsigned char>(src[i].c)) || src[i].c == '_'))
          ++i;
        std::string name;
        for (size_t k = start; k < i; ++k) name += src[k].c;
        auto it = score_.macros.find(name);
        if (name.empty()) fail(p, "'$' needs a macro name");
        if (it == score_.macros.end()) fail(p, "no macro named '" + name + "'");
        if (++depth_ > 32) fail(p, "macro '" + name + "' calls itself, or macros nest too deeply");
        sequence(it->second.body, 0, it->second.body.size(), -1);
        --depth_;
      } else {
        fail(p, std::string("unexpected '") + c + "'");
      }
    }
    return false;
  }
};

// ---- writing the file -------------------------------------------------------------------

void putVarLen(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

void putBig(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> writeSmf(std::vector<Event> events, std::uint32_t endTick) {
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.part != b.part) return a.part < b.part;
    return a.sequence < b.sequence;
  });
  std::vector<std::uint8_t> track;
  std::uint32_t now = 0;
  for (const Event& e : events) {
    putVarLen(track, e.tick - now);
    now = e.tick;
    track.insert(track.end(), e.bytes.begin(), e.bytes.end());
  }
  putVarLen(track, endTick - now);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
  putBig(out, 6, 4);
  putBig(out, 0, 2);  // format 0
  putBig(out, 1, 2);  // one track
  putBig(out, ticksPerQuarter, 2);
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  putBig(out, static_cast<std::uint32_t>(track.size()), 4);
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

std::vector<std::uint8_t> tempoEvent(int bpm) {
  auto us = static_cast<std::uint32_t>(std::lround(60000000.0 / bpm));
  return {0xFF,
          0x51,
          0x03,
          static_cast<std::uint8_t>(us >> 16),
          static_cast<std::uint8_t>(us >> 8),
          static_cast<std::uint8_t>(us)};
}

std::string where(std::uint32_t tick, int barTicks) {
  std::string s = "bar " + std::to_string(tick / barTicks + 1);
  if (tick % barTicks) s += " + " + std::to_string(tick % barTicks) + " ticks";
  return s;
}

// FNV-1a: a part without a seed of its own keeps its humanisation when other parts change.
std::uint64_t nameHash(const std::string& name) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : name) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

CompiledPiece compilePiece(const ScoreDecl& score, const PieceDecl& piece) {
  int tempo = piece.tempo.value_or(score.tempo);
  int barTicks = piece.barTicks.value_or(score.barTicks);
  int beatTicks = piece.beatTicks.value_or(score.beatTicks);
  if (tempo == 0) fail(piece.at, "piece '" + piece.name + "' has no tempo");
  if (piece.parts.empty()) fail(piece.at, "piece '" + piece.name + "' has no parts");

  std::vector<Event> events;
  std::vector<Note> notes;
  std::map<std::uint32_t, std::pair<int, Position>> tempoChanges;
  std::vector<std::uint32_t> ends;
  for (size_t i = 0; i < piece.parts.size(); ++i) {
    const PartDecl& part = piece.parts[i];
    std::uint64_t seed = part.seed ? *part.seed : nameHash(piece.name + "/" + part.name);
    PartCompiler compiler(score, part, static_cast<int>(i), barTicks, beatTicks, seed, events,
                          notes, tempoChanges);
    ends.push_back(compiler.run());
  }
  std::uint32_t end = ends[0];
  for (size_t i = 0; i < ends.size(); ++i) {
    if (ends[i] != end)
      fail(piece.parts[i].at, "part '" + piece.parts[i].name + "' ends at " +
                                  where(ends[i], barTicks) + ", but part '" + piece.parts[0].name +
                                  "' at " + where(end, barTicks));
  }
  if (end == 0) fail(piece.at, "piece '" + piece.name + "' holds no music");
  if (end % barTicks != 0)
    fail(piece.parts[0].at,
         "the piece ends inside " + where(end, barTicks) + ", not on a bar line");

  // One channel cannot sound the same key twice at once: the first note-off would cut both.
  std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
    return std::tie(a.channel, a.pitch, a.start) < std::tie(b.channel, b.pitch, b.start);
  });
  for (size_t i = 1; i < notes.size(); ++i) {
    const Note& a = notes[i - 1];
    const Note& b = notes[i];
    if (a.channel == b.channel && a.pitch == b.pitch && b.start < a.end)
      fail(b.at, "this note overlaps the same key on channel " + std::to_string(b.channel + 1) +
                     " from line " + std::to_string(a.at.line) + ", column " +
                     std::to_string(a.at.column));
  }

  if (tempoChanges.count(0))
    fail(tempoChanges[0].second, "the tempo at the start is set by the tempo statement");
  events.push_back({0, Kind::tempo, -1, 0, tempoEvent(tempo)});
  for (const auto& [tick, change] : tempoChanges) {
    if (tick >= end) fail(change.second, "a tempo change at the very end plays nothing");
    events.push_back({tick, Kind::tempo, -1, 0, tempoEvent(change.first)});
  }
  return {piece.name, writeSmf(std::move(events), end)};
}

}  // namespace

std::vector<CompiledPiece> compileScore(std::string_view text) {
  ScoreDecl score = readStatements(text);
  std::vector<CompiledPiece> pieces;
  for (const PieceDecl& piece : score.pieces) pieces.push_back(compilePiece(score, piece));
  return pieces;
}

}  // namespace scorec
