// The library's music: the Standard MIDI File reader, the song, and the sequencer that plays it
// on its own player thread through a MIDI output (dx/midi/output.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dx {

// ---- The song ----------------------------------------------------------------------------

// Song time unit: 1/100000 of a quarter note.
inline constexpr uint32_t dxmidiunitsperquarter = 100000;

// Packed messages: a channel message is status | data1 << 8 | data2 << 16; meta events carry
// their type in the top byte.
inline constexpr uint32_t dxmidisysexmsg = 0xF0;          // bytes in MIDISONG::sysex
inline constexpr uint32_t dxmidiendoftrack = 0x2F000000;  // End of Track
inline constexpr uint32_t dxmiditempomsg = 0x51000000;    // Set Tempo | microseconds per quarter
inline constexpr uint32_t dxmidimetafloor = 0x01000000;   // msg at or above: a meta event

// One event of the song.
struct MIDIDATA {
  uint32_t time = 0;        // song time units from the start of the song
  uint32_t msg = 0;         // packed message, above
  int32_t sysexIndex = -1;  // index into MIDISONG::sysex for msg 0xF0, else -1
  friend bool operator==(const MIDIDATA&, const MIDIDATA&) = default;
};

// The library's one song: intro and loop piece merged into one time-ordered list.
struct MIDISONG {
  std::vector<MIDIDATA> events;                   // sorted by time (stable) after every read
  std::vector<std::vector<unsigned char>> sysex;  // one byte string per system-exclusive event
  uint32_t firstNoteTime = 0x7FFFFFFF;  // smallest time of any note-on (velocity 0 included)
  uint32_t loudest = 0;                 // largest 14-bit channel volume; 16383 when none
  uint32_t endTime = 0;                 // time of the last event, 0 when empty
  int32_t loopIndex = -1;               // first event of the loop piece, -1 without one
  uint32_t loopTime = 0xFFFFFFFF;       // song time where the loop piece begins
};

// The library's song. Built and emptied only while no player thread exists.
extern MIDISONG dxmidisong;

// Rounded a * b / c in 64 bits, halves away from zero; 0xFFFFFFFF when c is 0 or the result
// does not fit 32 bits (so an impossible time sorts last instead of wrapping).
uint32_t dxmidimuldiv(uint64_t a, uint64_t b, uint64_t c);

// Reads one Standard MIDI File from bytes[0..size) into song: its events are appended with
// times shifted by base, the list is sorted stably by time, and endTime, firstNoteTime and
// loudest are updated. Never reads outside the bytes. Returns false for data that is not a
// readable file (bad header, a chunk that is not "MTrk", a meta event of the wrong length, a
// chunk or event running past the end of the data, a division of 0, a variable-length
// quantity of more than four bytes); the song may then hold part of the file.
bool dxmidiparse(const unsigned char* bytes, size_t size, uint32_t base, MIDISONG& song);

// Finds the named data (a "MIDI" resource, else named data: a raw-data resource or a file),
// reads it into dxmidisong with base = endTime. Any failure ends the program through dxerror
// with "MIDIデータ "<name>" のロードに失敗しました。".
void dxmidiload(const char* name);

// Empties dxmidisong and reads the intro (may be null) and the loop piece (may be null) into
// it, setting the loop point. Used by dxmidiplay; callable alone to inspect a song.
void dxmidiassemble(const char* intro, const char* loop);

// ---- The sequencer -------------------------------------------------------------------------

// The sequencer's state next to the song. Fields touched by both threads are noted.
struct MIDIPLAYER {
  bool device = false;         // the output is open
  bool paused = false;         // held: time does not advance (set only while no thread runs)
  bool volumeBusy = false;     // a volume update is sending (under the player lock)
  uint32_t position = 0;       // song time reached
  uint32_t index = 0;          // next event in dxmidisong.events
  uint32_t lastTick = 0;       // clock in ms at the last advance
  int32_t tempo = 500000;      // microseconds per quarter note
  uint32_t startPosition = 0;  // pending jump with chase to this song time; 0 = none
  uint32_t master = 65535;     // master volume 0..65535 (under the player lock)
  uint32_t channelVolume[16] = {16383, 16383, 16383, 16383, 16383, 16383, 16383, 16383,
                                16383, 16383, 16383, 16383, 16383, 16383, 16383, 16383};
};
extern MIDIPLAYER dxmidiplayer;

// Stops any music, builds the song from intro and loop (either may be null; both null: the
// music stays stopped), opens the output if needed, resets it and starts the player thread.
// start: song time to begin at with chase, 0 = at the first note. play false holds the song.
// Without an output the song is dropped silently.
void dxmidiplay(const char* intro, const char* loop, uint32_t start = 0, bool play = true);
// Ends the player thread, silences and resets the output and empties the song. The output
// stays open.
void dxmidistop();
// Sets the master volume (0..65535, larger values count as 65535) and sends every channel's
// scaled volume at once.
void dxmidivolume(uint32_t volume);
uint32_t dxmidigetvolume();
// Lowers the master volume to 0 over ms milliseconds (volume steps every 50 ms), stops the
// music and restores the master volume. Blocks for the whole duration, music or not; 0 or
// less stops at once.
void dxmidifade(int ms);
// True while the player thread exists (a song without loop ends it by itself).
bool dxmidiplaying();
// The held flag.
bool dxmidipaused();
// Window minimised: ends the player thread, silences, resets and closes the output; the song
// and its position stay.
void dxmidisuspend();
// Window back: reopens the output and continues from the saved position (with chase).
void dxmidiresume();
// Tear-down: dxmidistop, then closes the output.
void dxmidiclose();
// Channel and output reset with the GM System On and GS Reset messages, each followed by a
// pause (what the output needs, at least the reset pause below); resets master volume and
// channel volumes.
void dxmidireset();
// The least pause after each of the two reset messages, in ms (0 at start: only what the output
// needs, which is nothing for the synthesizer). A screen whose timing counts on the 100 ms
// pauses of a MIDI device sets 100 around its dxmidiplay.
void dxmidisetresetpause(uint32_t ms);
// One sequencer step; run by the player thread every 20 ms.
void dxmiditick();

}  // namespace dx
