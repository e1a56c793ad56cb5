// The Standard MIDI File reader: merges the tracks of one or two files into the library's song.
#include <algorithm>
#include <cstring>
#include <new>

#include "dx/core/error.h"
#include "dx/core/state.h"
#include "dx/data/data.h"
#include "dx/midi/midi.h"

namespace dx {

// Turns the bytes of Standard MIDI Files into one time-ordered event list in dxmidisong.
// dxmidiassemble empties the song and loads the intro, then the loop; each load finds the bytes
// and hands them to dxmidiparse, which walks the track chunks, appends their events and sorts the
// list. The song's endTime links the two loads: it is the base added to the second file's times,
// so the loop follows the intro on one time line.
MIDISONG dxmidisong;

// Computes a * b / c rounded to nearest and capped at 32 bits; 5 * 1 / 2 gives (5 + 1) / 2 = 3.
// The product is held in 128 bits because two 64-bit factors can overflow 64.
uint32_t dxmidimuldiv(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) return 0xFFFFFFFF;
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  unsigned __int128 quotient = (product + c / 2) / c;  // non-negative: halves round up
  return quotient > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(quotient);
}

namespace {

constexpr uint32_t fullVolume = 16383;
constexpr int maxQuantityBytes = 4;  // 28 bits, the most a file may hold

// A bounded forward reader over one chunk: every read checks the end first.
class Cursor {
 public:
  Cursor(const unsigned char* p, const unsigned char* end) : p_(p), end_(end) {}
  bool atEnd() const { return p_ >= end_; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  const unsigned char* here() const { return p_; }

  bool byte(uint32_t& out) {
    if (p_ >= end_) return false;
    out = *p_++;
    return true;
  }
  bool bigEndian(int bytes, uint32_t& out) {
    if (left() < static_cast<size_t>(bytes)) return false;
    out = 0;
    for (int i = 0; i < bytes; ++i) out = out << 8 | *p_++;
    return true;
  }
  // Seven bits a byte, high bits first, while the top bit is set: 0x81 0x48 gives 1 << 7 | 0x48 =
  // 200.
  bool quantity(uint32_t& out) {
    out = 0;
    for (int i = 0; i < maxQuantityBytes; ++i) {
      uint32_t b;
      if (!byte(b)) return false;
      out = out << 7 | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    return false;  // a fifth byte would be needed
  }
  bool skip(size_t n) {
    // Comparing with what is left, not moving the pointer first, keeps a huge n from forming a
    // pointer past the end.
    if (left() < n) return false;
    p_ += n;
    return true;
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

uint32_t addSaturated(uint32_t a, uint32_t b) {
  uint64_t sum = static_cast<uint64_t>(a) + b;
  return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}

bool readMeta(Cursor& in, MIDIDATA& event, bool& store) {
  uint32_t type, length;
  if (!in.byte(type) || !in.quantity(length)) return false;
  store = false;
  if (type == 0x2F) {
    if (length != 0) return false;
    // The end of track is stored like an event because its time may be the latest in the song, and
    // dxmidiparse takes endTime from the last event.
    event.msg = dxmidiendoftrack;
    store = true;
  } else if (type == 0x51) {
    uint32_t tempo;
    if (length != 3 || !in.bigEndian(3, tempo)) return false;
    event.msg = dxmiditempomsg | tempo;
    store = true;
  } else {
    return in.skip(length);  // text, signatures, sequencer-specific: the delta still counts
  }
  return true;
}

bool readSysex(Cursor& in, uint32_t status, MIDIDATA& event, MIDISONG& song) {
  uint32_t length;
  // The length is checked against the chunk before anything is reserved, so a false length cannot
  // ask for more memory than the chunk has bytes.
  if (!in.quantity(length) || in.left() < length) return false;
  std::vector<unsigned char> bytes;
  bytes.reserve(length + 1);
  if (status == 0xF0) bytes.push_back(0xF0);  // an escape (0xF7) carries its bytes bare
  bytes.insert(bytes.end(), in.here(), in.here() + length);
  in.skip(length);
  event.msg = dxmidisysexmsg;
  event.sysexIndex = static_cast<int32_t>(song.sysex.size());
  song.sysex.push_back(std::move(bytes));
  return true;
}

bool readChannel(Cursor& in, uint32_t s, uint32_t& runningStatus, MIDIDATA& event, MIDISONG& song) {
  uint32_t first = s;
  // A byte below 0x80 is already the first data byte, and the track's last status applies again:
  // after 0x90, the bytes 0x3C 0x40 pack to 0x403C90.
  if (s >= 0x80) {
    runningStatus = s;
    if (!in.byte(first)) return false;
  }
  uint32_t status = runningStatus;
  event.msg = status | first << 8;
  uint32_t kind = status & 0xF0;
  if (kind != 0xC0 && kind != 0xD0) {
    uint32_t second;
    if (!in.byte(second)) return false;
    event.msg |= second << 16;
  }
  if (kind == 0x90 && event.time < song.firstNoteTime) song.firstNoteTime = event.time;
  uint32_t value = (event.msg >> 16) & 0x7F;
  if ((event.msg & 0xFFF0) == 0x07B0) {
    song.loudest = std::max(song.loudest, value << 7);
  } else if ((event.msg & 0xFFF0) == 0x27B0) {
    // The fine byte replaces the low seven bits of the loudest volume so far: with 12800 (100 <<
    // 7), a value of 5 gives 12805.
    song.loudest = std::max(song.loudest, value | (song.loudest & 0x3F80));
  }
  return true;
}

bool readTrack(Cursor in, uint32_t division, uint32_t base, MIDISONG& song) {
  uint64_t ticks = 0;
  uint32_t runningStatus = 0;
  while (!in.atEnd()) {
    MIDIDATA event;
    uint32_t delta, s;
    if (!in.quantity(delta)) return false;
    ticks += delta;
    // The time is worked out from the track's total ticks, not added up per delta, so rounding
    // errors do not pile up.
    event.time = addSaturated(dxmidimuldiv(ticks, dxmidiunitsperquarter, division), base);
    if (!in.byte(s)) return false;
    bool store = true;
    bool ok = s == 0xFF                ? readMeta(in, event, store)
              : s == 0xF0 || s == 0xF7 ? readSysex(in, s, event, song)
                                       : readChannel(in, s, runningStatus, event, song);
    if (!ok) return false;
    if (store) song.events.push_back(event);
  }
  return true;
}

[[noreturn]] void loadFailed(const char* name) {
  dxerror("MIDIデータ \"%s\" のロードに失敗しました。", name ? name : "");
}

}  // namespace

bool dxmidiparse(const unsigned char* bytes, size_t size, uint32_t base, MIDISONG& song) {
  if (!bytes) return false;
  if (song.events.capacity() < 1000) song.events.reserve(1000);
  Cursor file(bytes, bytes + size);
  uint32_t headerLength, format, tracks, division;
  if (file.left() < 4 || std::memcmp(file.here(), "MThd", 4) != 0) return false;
  file.skip(4);
  if (!file.bigEndian(4, headerLength) || headerLength != 6) return false;
  if (!file.bigEndian(2, format) || !file.bigEndian(2, tracks) || !file.bigEndian(2, division))
    return false;
  if (division == 0) return false;
  (void)format;  // formats 0 and 1 read alike

  bool ok = true;
  for (uint32_t t = 0; t < tracks && ok; ++t) {
    uint32_t length;
    ok = file.left() >= 8 && std::memcmp(file.here(), "MTrk", 4) == 0;
    ok = ok && file.skip(4) && file.bigEndian(4, length) && file.left() >= length;
    if (ok) {
      ok = readTrack(Cursor(file.here(), file.here() + length), division, base, song);
      file.skip(length);
    }
  }

  // Equal times keep their reading order. Loop events never lie before base, the intro's end, so
  // sorting the whole list leaves the intro's events in front and loopIndex valid.
  std::stable_sort(song.events.begin(), song.events.end(),
                   [](const MIDIDATA& a, const MIDIDATA& b) { return a.time < b.time; });
  song.endTime = song.events.empty() ? 0 : song.events.back().time;
  if (song.loudest == 0) song.loudest = fullVolume;
  return ok;
}

void dxmidiload(const char* name) {
  if (!name) loadFailed(name);
  const ResourceModule* module = dxstate.dxinstance ? dxstate.dxinstance : &dxprogramresources;
  DXFILE* item = dxopenresource(module, name, "MIDI");
  if (!item) item = dxopendata(name);
  if (!item) loadFailed(name);
  bool ok = false;
  try {
    ok = dxmidiparse(dxdatabytes(item), item->size, dxmidisong.endTime, dxmidisong);
  } catch (const std::bad_alloc&) {  // a huge hostile file: refused like any damaged one
    ok = false;
  }
  // Closed before the error is raised, since loadFailed does not return.
  dxclosedata(item);
  if (!ok) loadFailed(name);
}

void dxmidiassemble(const char* intro, const char* loop) {
  MIDISONG& song = dxmidisong;
  song.events.clear();
  song.sysex.clear();
  song.firstNoteTime = 0x7FFFFFFF;
  song.loudest = 0;
  song.endTime = 0;
  if (intro) dxmidiload(intro);
  if (loop) {
    // Taken before the loop is loaded: an intro of 120 events ending at 5000 gives loopIndex 120
    // and loopTime 5000, where the sequencer jumps back to.
    song.loopIndex = static_cast<int32_t>(song.events.size());
    song.loopTime = song.endTime;
    dxmidiload(loop);
  } else {
    song.loopIndex = -1;
    song.loopTime = 0xFFFFFFFF;
  }
  if (song.firstNoteTime == 0x7FFFFFFF) song.firstNoteTime = 0;
  if (song.loudest == 0) song.loudest = fullVolume;
}

}  // namespace dx
