// The sequencer: plays dxmidisong on the MIDI output from a player thread that wakes every
// 20 ms, with intro and loop, tempo, master volume, fade-out and suspension.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "dx/midi/midi.h"
#include "dx/midi/output.h"

namespace dx {

MIDIPLAYER dxmidiplayer;

namespace {

constexpr uint32_t fullVolume = 16383;
constexpr uint32_t fullMaster = 65535;
constexpr uint32_t tickMs = 20;
constexpr uint32_t stallMs = 200;  // a longer gap counts as no time at all
constexpr uint32_t defaultTempo = 500000;

constexpr unsigned char gmSystemOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr unsigned char gsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40,
                                     0x00, 0x7F, 0x00, 0x41, 0xF7};

enum Controller : uint32_t {
  bankSelect = 0,
  volume = 7,
  bankSelectLsb = 32,
  volumeLsb = 39,
  allSoundOff = 120,
  resetAllControllers = 121,
  allNotesOff = 123,
};

// A volume update and a tick exclude each other; the tick only tries it and skips its turn.
std::mutex playerLock;
std::thread playerThread;
std::atomic<bool> stopRequest{false};
std::atomic<bool> threadRunning{false};

void longDone(MidiLongHeader* header) { delete header; }

void sendShort(uint32_t msg) { dxmidioutput().shortmsg(msg); }

void sendController(uint32_t channel, uint32_t controller, uint32_t value) {
  sendShort(0xB0 | channel | controller << 8 | value << 16);
}

void sendLong(const unsigned char* data, size_t size) {
  dxmidioutput().longmsg(new MidiLongHeader{data, static_cast<uint32_t>(size)});
}

void sendScaledVolume(uint32_t channel) {
  const MIDIPLAYER& p = dxmidiplayer;
  uint32_t a = std::min(p.channelVolume[channel] * fullVolume / dxmidisong.loudest, fullVolume);
  uint32_t b = a * p.master / fullMaster;
  sendController(channel, volume, b >> 7);
  sendController(channel, volumeLsb, b & 0x7F);
}

void silenceChannels() {
  for (uint32_t ch = 0; ch < 16; ++ch) {
    sendController(ch, allNotesOff, 0);
    sendController(ch, allSoundOff, 0);
  }
}

uint32_t leastResetPause = 0;

// The pause a device wants after a reset message or an open (none for the synthesizer), or
// the least pause asked for, whichever is longer.
void settle(uint32_t least = 0) {
  if (const uint32_t ms = std::max(dxmidioutput().settleMs(), least)) dxmidiclock().wait(ms);
}

bool openDevice() {
  if (!dxmidiplayer.device) dxmidiplayer.device = dxmidioutput().open(longDone);
  return dxmidiplayer.device;
}

void playerLoop() {
  while (!stopRequest.load()) {
    dxmidiclock().sleep(tickMs);
    dxmiditick();
  }
  threadRunning.store(false);
}

// Waiting for a thread that already ended returns at once; the handle is released here only.
void endPlayerThread() {
  if (playerThread.joinable()) {
    stopRequest.store(true);
    playerThread.join();
  }
  threadRunning.store(false);
}

void startPlayerThread() {
  // Registered after the song and the outputs exist, so it runs before they are destroyed:
  // a program that ends without dxmidiclose still stops its thread first.
  static const bool endsAtExit = std::atexit(endPlayerThread) == 0;
  (void)endsAtExit;
  endPlayerThread();
  stopRequest.store(false);
  threadRunning.store(true);
  playerThread = std::thread(playerLoop);
}

// Song time units for elapsed ms at this tempo; a tempo of 0 or less never reaches here.
uint32_t advanceFor(uint32_t elapsedMs, int32_t tempo) {
  return dxmidimuldiv(elapsedMs, 100000000u, static_cast<uint32_t>(tempo));
}

void playEvent(const MIDIDATA& e, bool chasing) {
  MIDIPLAYER& p = dxmidiplayer;
  uint32_t channel = e.msg & 0xF;
  uint32_t value = (e.msg >> 16) & 0x7F;
  if (e.msg >= dxmidimetafloor) {
    // Meta events are never sent. A Set Tempo of 0 is ignored: the tempo in force stays.
    uint32_t tempo = e.msg & 0xFFFFFF;
    if ((e.msg >> 24) == 0x51 && tempo != 0) p.tempo = static_cast<int32_t>(tempo);
  } else if ((e.msg & 0xFFF0) == 0x07B0) {
    p.channelVolume[channel] = value << 7;
    sendScaledVolume(channel);
  } else if ((e.msg & 0xFFF0) == 0x27B0) {
    p.channelVolume[channel] = (p.channelVolume[channel] & 0x3F80) | value;
    sendScaledVolume(channel);
  } else if (e.msg == dxmidisysexmsg && e.sysexIndex >= 0) {
    if (static_cast<size_t>(e.sysexIndex) < dxmidisong.sysex.size()) {
      const auto& bytes = dxmidisong.sysex[e.sysexIndex];
      sendLong(bytes.data(), bytes.size());
    }
  } else if (!(chasing && (e.msg & 0xF0) == 0x90)) {
    sendShort(e.msg);
  }
}

}  // namespace

void dxmiditick() {
  MIDIPLAYER& p = dxmidiplayer;
  const MIDISONG& song = dxmidisong;
  MidiClock& clock = dxmidiclock();
  if (!p.device) return;
  if (p.paused) {
    p.lastTick = clock.now();
    return;
  }
  std::unique_lock lock(playerLock, std::try_to_lock);
  if (!lock.owns_lock() || p.volumeBusy) return;  // lastTick stays: the next tick makes up

  bool chasing = p.startPosition != 0;
  if (chasing) {
    p.position = p.startPosition;
    p.index = 0;
  } else {
    uint32_t now = clock.now();
    uint32_t elapsed = now - p.lastTick;
    if (elapsed > stallMs) elapsed = 0;
    uint64_t position = static_cast<uint64_t>(p.position) + advanceFor(elapsed, p.tempo);
    p.position = static_cast<uint32_t>(std::min<uint64_t>(position, 0xFFFFFFFFu));
    p.lastTick = now;
  }

  while (p.index < song.events.size() && song.events[p.index].time < p.position) {
    playEvent(song.events[p.index], chasing);
    ++p.index;
  }

  if (p.position > song.endTime) {
    if (song.loopIndex < 0) {
      stopRequest.store(true);  // the song has ended; the output stays open
    } else {
      p.index = static_cast<uint32_t>(song.loopIndex);
      p.position = song.loopTime;
    }
  }
  if (chasing) {
    p.startPosition = 0;
    p.lastTick = clock.now();
  }
}

void dxmidireset() {
  MIDIPLAYER& p = dxmidiplayer;
  if (p.device) {
    for (uint32_t ch = 0; ch < 16; ++ch) {
      sendController(ch, resetAllControllers, 0);
      sendController(ch, allNotesOff, 0);
      sendController(ch, allSoundOff, 0);
      sendController(ch, bankSelect, 0);
      sendController(ch, bankSelectLsb, 0);
      sendShort(0xC0 | ch);
    }
    dxmidioutput().reset();
    sendLong(gmSystemOn, sizeof gmSystemOn);
    settle(leastResetPause);
    sendLong(gsReset, sizeof gsReset);
    settle(leastResetPause);
  }
  std::lock_guard guard(playerLock);
  p.volumeBusy = false;
  p.master = fullMaster;
  std::fill(std::begin(p.channelVolume), std::end(p.channelVolume), fullVolume);
}

void dxmidisetresetpause(uint32_t ms) { leastResetPause = ms; }

void dxmidistop() {
  MIDIPLAYER& p = dxmidiplayer;
  endPlayerThread();
  if (p.device) {
    silenceChannels();
    dxmidioutput().reset();
  }
  dxmidisong.events.clear();
  dxmidisong.sysex.clear();
  p.index = 0;
  dxmidisong.endTime = 0;
  p.startPosition = 0;
  p.paused = false;
}

void dxmidiplay(const char* intro, const char* loop, uint32_t start, bool play) {
  MIDIPLAYER& p = dxmidiplayer;
  dxmidistop();
  if (!intro && !loop) return;
  dxmidiassemble(intro, loop);
  if (start == 0) start = dxmidisong.firstNoteTime;
  p.tempo = defaultTempo;
  p.index = 0;
  p.position = 0;
  p.paused = !play;
  p.startPosition = start;
  p.lastTick = dxmidiclock().now();
  if (!openDevice()) {
    dxmidisong.events.clear();  // no output: the game runs on in silence
    dxmidisong.sysex.clear();
    return;
  }
  dxmidireset();
  if (!p.device) return;  // the window was minimised during the reset's waits
  startPlayerThread();
}

void dxmidivolume(uint32_t level) {
  MIDIPLAYER& p = dxmidiplayer;
  std::lock_guard guard(playerLock);  // never in the middle of a tick
  p.master = std::min(level, fullMaster);
  p.volumeBusy = true;
  if (p.device)
    for (uint32_t ch = 0; ch < 16; ++ch) sendScaledVolume(ch);
  p.volumeBusy = false;
}

uint32_t dxmidigetvolume() {
  std::lock_guard guard(playerLock);
  return dxmidiplayer.master;
}

void dxmidifade(int ms) {
  MidiClock& clock = dxmidiclock();
  if (!dxmidiplayer.device) {
    clock.wait(static_cast<uint32_t>(std::max(ms, 0)));
    return;
  }
  uint32_t master = dxmidigetvolume();
  uint32_t t0 = clock.now();
  // A duration of 0 or less has no steps (it would divide by zero): the music stops at once.
  for (;;) {
    int32_t elapsed = static_cast<int32_t>(clock.now() - t0);
    if (ms <= 0 || elapsed > ms) break;
    int64_t left = static_cast<int64_t>(ms) - elapsed;
    dxmidivolume(static_cast<uint32_t>(static_cast<int64_t>(master) * left / ms));
    clock.wait(50);
  }
  dxmidistop();
  dxmidivolume(master);
}

bool dxmidiplaying() { return threadRunning.load(); }

bool dxmidipaused() { return dxmidiplayer.paused; }

void dxmidisuspend() {
  MIDIPLAYER& p = dxmidiplayer;
  if (!p.device) return;
  endPlayerThread();
  silenceChannels();
  dxmidioutput().reset();
  dxmidioutput().close();
  p.device = false;
}

void dxmidiresume() {
  MIDIPLAYER& p = dxmidiplayer;
  if (dxmidisong.events.empty() || threadRunning.load()) return;  // nothing kept, or playing
  endPlayerThread();
  // A jump not yet taken (suspended before the first tick) stays the place to continue from.
  if (p.startPosition == 0) p.startPosition = p.position;
  p.index = 0;
  p.position = 0;
  p.paused = false;
  if (!openDevice()) return;  // silence; the song waits
  settle();
  if (!p.device) return;  // suspended again while waiting (the wait pumps the window)
  startPlayerThread();
}

void dxmidiclose() {
  dxmidistop();
  if (dxmidiplayer.device) {
    dxmidioutput().close();
    dxmidiplayer.device = false;
  }
}

}  // namespace dx
