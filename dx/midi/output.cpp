// Selection of the sequencer's output and clock, the real clock, and the recording output.
#include "dx/midi/output.h"

#include <chrono>
#include <thread>

#include "dx/core/clock.h"

namespace dx {

// The shell's wait keeps the window alive; programs without the shell (tools, most tests)
// leave this unresolved and the sequencer simply sleeps.
[[gnu::weak]] void dxwait(int ms);

namespace {

class RealMidiClock final : public MidiClock {
 public:
  uint32_t now() override { return dxtimems(); }
  void sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void wait(uint32_t ms) override {
    // An undefined weak function has a null address, so this asks whether one was linked in;
    // calling it untested would jump to address 0.
    if (dxwait)
      dxwait(static_cast<int>(ms));
    else
      dxclocksource().sleepfor(ms);
  }
};

RealMidiClock realClock;
// Never null, because dxsetmidiclock turns null into &realClock; dxmidiclock therefore
// dereferences it unchecked.
MidiClock* currentClock = &realClock;
MidiOutput* currentOutput = nullptr;
// A function rather than an object, so the default output is fetched only when it is asked for and
// no other is installed.
MidiOutput& (*defaultOutput)() = nullptr;

// Where no synthesizer was installed: an output that never opens, so the music stays silent.
class SilentMidiOutput final : public MidiOutput {
 public:
  bool open(MidiLongDone) override { return false; }
  void shortmsg(uint32_t) override {}
  void longmsg(MidiLongHeader*) override {}
  void reset() override {}
  void close() override {}
};

// The epoch of steady_clock is unspecified, so only differences between two of these values mean
// anything.
uint64_t monotonicNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

MidiOutput& dxmidioutput() {
  if (currentOutput) return *currentOutput;
  if (defaultOutput) return defaultOutput();
  static SilentMidiOutput silent;
  return silent;
}
void dxsetdefaultmidioutput(MidiOutput& (*output)()) { defaultOutput = output; }
void dxsetmidioutput(MidiOutput* output) { currentOutput = output; }
void dxmidiprepare() { dxmidioutput().prepare(); }

MidiClock& dxmidirealclock() { return realClock; }
MidiClock& dxmidiclock() { return *currentClock; }
void dxsetmidiclock(MidiClock* clock) { currentClock = clock ? clock : &realClock; }

// Overwrites the zero ms and ns that callers pass. Both clocks are read before the lock is taken,
// so no clock code runs under lock_.
void RecordingMidiOutput::add(Entry entry) {
  entry.ms = dxmidiclock().now();
  entry.ns = monotonicNs();
  std::lock_guard guard(lock_);
  entries_.push_back(std::move(entry));
}

bool RecordingMidiOutput::open(MidiLongDone done) {
  // A refused open leaves no entry and keeps the earlier callback and open state.
  if (failOpen) return false;
  {
    // This scope must end before add, which takes the same non-recursive mutex; holding it across
    // the call would deadlock.
    std::lock_guard guard(lock_);
    done_ = done;
    open_ = true;
  }
  add({Kind::open, 0, 0, 0, {}});
  return true;
}

void RecordingMidiOutput::shortmsg(uint32_t msg) { add({Kind::shortmsg, 0, 0, msg, {}}); }

void RecordingMidiOutput::longmsg(MidiLongHeader* header) {
  // The bytes are copied first because the callback below frees the header.
  add({Kind::longmsg, 0, 0, 0, {header->data, header->data + header->size}});
  MidiLongDone done;
  {
    // Copied out so that the callback runs unlocked and may itself send to this output.
    std::lock_guard guard(lock_);
    done = done_;
  }
  if (done) done(header);
}

void RecordingMidiOutput::reset() { add({Kind::reset, 0, 0, 0, {}}); }

void RecordingMidiOutput::close() {
  // Recorded before locking, since add locks too.
  add({Kind::close, 0, 0, 0, {}});
  std::lock_guard guard(lock_);
  open_ = false;
}

std::vector<RecordingMidiOutput::Entry> RecordingMidiOutput::entries() const {
  std::lock_guard guard(lock_);
  return entries_;
}

// Drops only the entries; the open state and the callback stay.
void RecordingMidiOutput::clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

bool RecordingMidiOutput::isopen() const {
  std::lock_guard guard(lock_);
  return open_;
}

}  // namespace dx
