// What the sequencer talks to: a small MIDI output interface (the FluidSynth synthesizer or a
// recording output for tests) and a replaceable clock for its timing and waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace dx {

// One long (system-exclusive) message in flight. The sequencer allocates it; the output hands
// it back through the completion callback once sent, which frees it. The bytes belong to the
// song or to constant data and stay valid at least until then.
struct MidiLongHeader {
  const unsigned char* data = nullptr;
  uint32_t size = 0;
};
using MidiLongDone = void (*)(MidiLongHeader* header);

class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  // Opens the output; done is called once for every long message when it has been sent (on
  // any thread, possibly before longmsg returns). False: no output (the music stays silent).
  virtual bool open(MidiLongDone done) = 0;
  // A channel message packed as status | data1 << 8 | data2 << 16.
  virtual void shortmsg(uint32_t msg) = 0;
  virtual void longmsg(MidiLongHeader* header) = 0;
  // All notes off, everything pending dropped.
  virtual void reset() = 0;
  virtual void close() = 0;
  // Milliseconds the device wants after a reset message and after opening before the next
  // message; a software synthesizer takes everything at once and wants none.
  virtual uint32_t settleMs() const { return 100; }
  // Gets ready for the next open in the background (the synthesizer starts loading its
  // SoundFont); until that open, later calls do nothing.
  virtual void prepare() {}
};

// The software synthesizer (FluidSynth rendered in SDL's audio callback), one for the process.
// Its open waits at most two seconds for the SoundFont to load; once an open has failed (no
// SoundFont, no audio device, too slow), later opens fail at once and say nothing more.
MidiOutput& dxfluidoutput();
// Starts making that synthesizer and loading its SoundFont on a thread of its own, so that the
// first open finds them ready.
void dxfluidprepare();
// A synthesizer output of its own, as dxfluidoutput() is at the start of a run (tests).
std::unique_ptr<MidiOutput> dxnewfluidoutput();
// The output the sequencer uses: the default output unless another was installed. Install
// only while no music plays; null restores the default. Not owned.
MidiOutput& dxmidioutput();
void dxsetmidioutput(MidiOutput* output);
// The default output: the synthesizer (dxinit installs dxfluidoutput); before one is
// installed, an output that never opens.
void dxsetdefaultmidioutput(MidiOutput& (*output)());
// Lets the output in use get ready in the background (the synthesizer loads its SoundFont) while
// the program starts; the first dxmidiplay then starts at once.
void dxmidiprepare();

// The sequencer's time: a 32-bit wrapping millisecond clock, the player thread's sleep and the
// main thread's waits (which keep the window alive). now and sleep are called on both threads.
class MidiClock {
 public:
  virtual ~MidiClock() = default;
  virtual uint32_t now() = 0;
  virtual void sleep(uint32_t ms) = 0;  // player thread, between ticks
  virtual void wait(uint32_t ms) = 0;   // main thread: reset pauses, fade steps
};
// The real clock: dxtimems, std::this_thread::sleep_for, and the shell's dxwait when linked.
MidiClock& dxmidirealclock();
MidiClock& dxmidiclock();
void dxsetmidiclock(MidiClock* clock);  // null restores the real clock; not owned

// Keeps every message with the clock time at which it was sent. Thread-safe.
class RecordingMidiOutput : public MidiOutput {
 public:
  enum class Kind { open, shortmsg, longmsg, reset, close };
  struct Entry {
    Kind kind;
    uint32_t ms;                       // dxmidiclock().now() when sent
    uint64_t ns;                       // the real monotonic clock when sent
    uint32_t msg;                      // shortmsg only
    std::vector<unsigned char> bytes;  // longmsg only
  };

  bool failOpen = false;  // make open report "no device"

  bool open(MidiLongDone done) override;
  void shortmsg(uint32_t msg) override;
  void longmsg(MidiLongHeader* header) override;
  void reset() override;
  void close() override;

  std::vector<Entry> entries() const;  // a copy, safe while the player thread runs
  void clear();
  bool isopen() const;

 private:
  void add(Entry entry);
  mutable std::mutex lock_;
  std::vector<Entry> entries_;
  MidiLongDone done_ = nullptr;
  bool open_ = false;
};

}  // namespace dx
