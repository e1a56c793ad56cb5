// The MIDI output on Linux: a FluidSynth synthesizer rendered into SDL's audio callback, so the
// music goes wherever SDL sends sound (and to SDL's dummy or disk drivers in tests).
#include <SDL.h>
#include <fcntl.h>
#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "dx/midi/fault_guard.h"
#include "dx/midi/output.h"
#include "dx/midi/soundfont.h"
#include "dx/midi/synth_settings.h"

namespace dx {

// True once SIGINT or SIGTERM asked the program to end (the shell's; programs without the shell
// leave it unresolved).
[[gnu::weak]] bool dxquitsignalled();

namespace {

constexpr int sampleRate = dxsynthsamplerate;
constexpr int bufferFrames = dxsynthbufferframes;  // about 23 ms of latency
// How long an open waits for the SoundFont to load: a file that blocks (a stalled network
// file system) must not hold the game.
constexpr auto loadDeadline = std::chrono::seconds(2);
// A SoundFont's bytes outside its samples (header and preset tables, 0.2 MB in the General MIDI
// one) are kept in memory; a file claiming more is refused as damaged.
constexpr uint64_t structureLimit = uint64_t{64} << 20;

std::string errorText(int error) { return std::generic_category().message(error); }

// Reads up to count bytes at offset; the number read (short at the end of the file or on an error).
size_t readAt(int fd, uint64_t offset, void* into, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, static_cast<uint8_t*>(into) + done, count - done,
                                static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}

// A SoundFont file held open for the life of its synthesizer. FluidSynth reads it only through
// this object, and again whenever an instrument is first used: the structure comes from the copy
// taken at opening and the samples from the descriptor. A file renamed over, removed or cut
// later changes nothing FluidSynth relies on: at worst sample values (a cut file reads as
// silence past its new end), never the tables it found when it loaded the file.
class HeldSoundFont {
 public:
  // The regular file at path, checked to be a SoundFont; null (and why) otherwise. The open
  // never waits for a writer, so a pipe is refused at once.
  static std::unique_ptr<HeldSoundFont> open(const char* path, std::string& why) {
    std::unique_ptr<HeldSoundFont> held(new HeldSoundFont);
    held->fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (held->fd_ < 0) {
      why = errorText(errno);
      return nullptr;
    }
    struct stat info {};
    if (::fstat(held->fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      why = "not a regular file";
      return nullptr;
    }
    held->size_ = static_cast<uint64_t>(info.st_size);
    const int fd = held->fd_;
    auto readFile = [fd](uint64_t offset, void* into, size_t count) {
      return readAt(fd, offset, into, count) == count;
    };
    SoundFontLayout layout;
    if (!dxsoundfontlayout(held->size_, readFile, layout)) {
      why = "not a SoundFont";
      return nullptr;
    }
    if (layout.structureBytes() > structureLimit) {
      why = "damaged";
      return nullptr;
    }
    held->structureBytes_.resize(static_cast<size_t>(layout.structureBytes()));
    size_t at = 0;
    for (const ByteSpan& span : layout.structure) {
      held->structure_.push_back({span, at});
      if (!readFile(span.offset, held->structureBytes_.data() + at,
                    static_cast<size_t>(span.size))) {
        why = "cannot be read";
        return nullptr;
      }
      at += static_cast<size_t>(span.size);
    }
    held->id_ = enter(held.get());
    return held;
  }

  ~HeldSoundFont() {
    if (id_) leave(id_);
    if (fd_ >= 0) ::close(fd_);
  }

  uint64_t size() const { return size_; }

  // The name FluidSynth is given for this file. No file has it (/dev/null is no folder), so
  // FluidSynth's own loaders, which try the name when ours refuses it, find nothing.
  std::string name() const { return namePrefix + std::to_string(id_); }

  // The held file of that name, while it is open.
  static const HeldSoundFont* fromName(const char* name) {
    if (!name || std::strncmp(name, namePrefix, std::strlen(namePrefix)) != 0) return nullptr;
    const unsigned long id = std::strtoul(name + std::strlen(namePrefix), nullptr, 10);
    Registry& open = registry();
    std::lock_guard guard(open.lock);
    const auto found = open.files.find(id);
    return found == open.files.end() ? nullptr : found->second;
  }

  // Exactly count bytes at offset, inside the size the file had when it was opened.
  bool read(uint64_t offset, void* into, size_t count) const {
    if (offset > size_ || count > size_ - offset) return false;
    auto* out = static_cast<uint8_t*>(into);
    while (count > 0) {
      const Piece piece = pieceAt(offset);
      const size_t take = static_cast<size_t>(std::min<uint64_t>(count, piece.size));
      if (piece.copy) {
        std::memcpy(out, piece.copy, take);
      } else {
        const size_t got = readAt(fd_, offset, out, take);
        std::memset(out + got, 0, take - got);  // cut since: silence
      }
      out += take;
      offset += take;
      count -= take;
    }
    return true;
  }

 private:
  struct KeptSpan {
    ByteSpan span;
    size_t at;  // where its bytes start in structureBytes_
  };
  // A stretch from an offset: kept bytes (copy) or sample data on the descriptor (null).
  struct Piece {
    const uint8_t* copy;
    uint64_t size;
  };

  Piece pieceAt(uint64_t offset) const {
    uint64_t next = size_;
    for (const KeptSpan& kept : structure_) {
      if (offset >= kept.span.offset && offset < kept.span.offset + kept.span.size)
        return {structureBytes_.data() + kept.at + (offset - kept.span.offset),
                kept.span.offset + kept.span.size - offset};
      if (kept.span.offset > offset) {
        next = kept.span.offset;
        break;
      }
    }
    return {nullptr, next - offset};
  }

  static constexpr const char* namePrefix = "/dev/null/soundfont-";

  // The held files by name. Never destroyed: a loading thread left to finish may close its file
  // while the process ends.
  struct Registry {
    std::mutex lock;
    std::map<unsigned long, const HeldSoundFont*> files;
    unsigned long lastId = 0;
  };
  static Registry& registry() {
    static Registry* const open = new Registry;
    return *open;
  }
  static unsigned long enter(const HeldSoundFont* file) {
    Registry& open = registry();
    std::lock_guard guard(open.lock);
    open.files[++open.lastId] = file;
    return open.lastId;
  }
  static void leave(unsigned long id) {
    Registry& open = registry();
    std::lock_guard guard(open.lock);
    open.files.erase(id);
  }

  int fd_ = -1;
  unsigned long id_ = 0;
  uint64_t size_ = 0;
  std::vector<KeptSpan> structure_;
  std::vector<uint8_t> structureBytes_;
};

// FluidSynth's file callbacks over a held SoundFont: each open is a position of its own.
struct HeldHandle {
  const HeldSoundFont* file;
  uint64_t position;
};

void* openHeld(const char* name) {
  const HeldSoundFont* file = HeldSoundFont::fromName(name);
  return file ? new (std::nothrow) HeldHandle{file, 0} : nullptr;
}

int readHeld(void* into, fluid_long_long_t count, void* handle) {
  auto* held = static_cast<HeldHandle*>(handle);
  if (count < 0 || !held->file->read(held->position, into, static_cast<size_t>(count)))
    return FLUID_FAILED;
  held->position += static_cast<uint64_t>(count);
  return FLUID_OK;
}

int seekHeld(void* handle, fluid_long_long_t offset, int origin) {
  auto* held = static_cast<HeldHandle*>(handle);
  const auto size = static_cast<fluid_long_long_t>(held->file->size());
  fluid_long_long_t base = 0;
  if (origin == SEEK_CUR)
    base = static_cast<fluid_long_long_t>(held->position);
  else if (origin == SEEK_END)
    base = size;
  else if (origin != SEEK_SET)
    return FLUID_FAILED;
  if (offset > size || offset < -size || base + offset < 0 || base + offset > size)
    return FLUID_FAILED;
  held->position = static_cast<uint64_t>(base + offset);
  return FLUID_OK;
}

fluid_long_long_t tellHeld(void* handle) {
  return static_cast<fluid_long_long_t>(static_cast<HeldHandle*>(handle)->position);
}

int closeHeld(void* handle) {
  delete static_cast<HeldHandle*>(handle);
  return FLUID_OK;
}

// What the guarded part of a load makes. FluidSynth faults on some failed allocations (under an
// address-space limit); whatever it made by then is left alone.
struct LoadWork {
  const char* name =
      nullptr;  // the held file's name; null: only read the default SoundFont setting
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  bool loaded = false;
  char* configured = nullptr;  // synth.default-soundfont, for fluid_free
};

void makeAndLoad(void* data) {
  auto* work = static_cast<LoadWork*>(data);
  work->settings = new_fluid_settings();
  if (!work->settings) return;
  dxsynthconfigure(work->settings);
  if (!work->name) {
    if (fluid_settings_dupstr(work->settings, "synth.default-soundfont", &work->configured) !=
        FLUID_OK)
      work->configured = nullptr;
    return;
  }
  work->synth = new_fluid_synth(work->settings);
  if (!work->synth) return;
  fluid_sfloader_t* loader = new_fluid_defsfloader(work->settings);
  if (!loader) return;
  fluid_sfloader_set_callbacks(loader, openHeld, readHeld, seekHeld, tellHeld, closeHeld);
  fluid_synth_add_sfloader(work->synth, loader);  // tried first, before FluidSynth's own
  work->loaded = fluid_synth_sfload(work->synth, work->name, 1) != FLUID_FAILED;
}

void releaseWork(LoadWork& work) {
  fluid_free(work.configured);
  if (work.synth) delete_fluid_synth(work.synth);
  if (work.settings) delete_fluid_settings(work.settings);
  work = LoadWork{};
}

// A synthesizer with its SoundFont loaded, or why there is none.
struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  std::unique_ptr<HeldSoundFont> font;  // after the synthesizer, which reads it until deleted
  std::string why;

  Synth() = default;
  Synth(Synth&& other) noexcept { *this = std::move(other); }
  Synth& operator=(Synth&& other) noexcept {  // one owner at a time
    settings = std::exchange(other.settings, nullptr);
    synth = std::exchange(other.synth, nullptr);
    font = std::move(other.font);
    why = std::move(other.why);
    return *this;
  }

  void release() {
    if (synth) delete_fluid_synth(synth);
    synth = nullptr;
    if (settings) delete_fluid_settings(settings);
    settings = nullptr;
    font.reset();
  }
  // After a fault inside FluidSynth: its objects (and the file they read) stay as they are.
  void abandon() {
    synth = nullptr;
    settings = nullptr;
    (void)font.release();
  }
};

// A synthesizer being made on a thread of its own; whoever waits for it may give up.
struct Preparation {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false, abandoned = false;
  std::string trying;  // the SoundFont being loaded
  // VARDELIN_SOUNDFONT as typed (empty: not set) and the path it names.
  std::string chosenTyped, chosenPath;
  Synth made;
};

// FluidSynth's default SoundFont setting (empty when it has none).
std::string configuredSoundFont() {
  LoadWork work;
  std::string path;
  if (dxrunguarded(makeAndLoad, &work)) {
    if (work.configured) path = work.configured;
    releaseWork(work);
  }
  return path;
}

// The synthesizer with the SoundFont at path, or why not.
Synth loadSoundFont(const std::string& path) {
  Synth made;
  made.font = HeldSoundFont::open(path.c_str(), made.why);
  if (!made.font) return made;
  const std::string name = made.font->name();
  LoadWork work;
  work.name = name.c_str();
  if (!dxrunguarded(makeAndLoad, &work)) {
    made.font.reset();  // FluidSynth's half-made objects stay as they are, never touched again
    made.why = "out of memory or damaged";
  } else if (!work.loaded) {
    made.why = work.synth ? "damaged" : "out of memory";
    releaseWork(work);
    made.font.reset();
  } else {
    made.settings = work.settings;
    made.synth = work.synth;
  }
  return made;
}

// VARDELIN_SOUNDFONT when set (and then only it), else FluidSynth's default, else the usual
// Debian places.
Synth makeSynth(Preparation& progress) {
  auto trying = [&](const std::string& path) {
    std::lock_guard guard(progress.lock);
    progress.trying = path;
  };
  try {
    // FluidSynth would print its own complaints; we say why in one line of our own.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
    if (const std::string& chosen = progress.chosenTyped; !chosen.empty()) {
      trying(chosen);
      Synth made = loadSoundFont(progress.chosenPath);
      if (!made.synth)
        made.why =
            "the SoundFont " + chosen + " (VARDELIN_SOUNDFONT) cannot be loaded (" + made.why + ")";
      return made;
    }
    std::vector<std::string> places;
    if (std::string configured = configuredSoundFont(); !configured.empty())
      places.push_back(configured);
    places.insert(places.end(), std::begin(dxsoundfontplaces), std::end(dxsoundfontplaces));
    std::string firstFailure;  // of a file that is there
    for (const std::string& path : places) {
      trying(path);
      Synth made = loadSoundFont(path);
      if (made.synth) return made;
      if (firstFailure.empty() && made.why != errorText(ENOENT))
        firstFailure = "the SoundFont " + path + " cannot be loaded (" + made.why + ")";
    }
    Synth none;
    none.why = !firstFailure.empty()
                   ? firstFailure
                   : "no SoundFont found (install fluid-soundfont-gm or set VARDELIN_SOUNDFONT)";
    return none;
  } catch (const std::bad_alloc&) {
    Synth none;
    none.why = "out of memory for the SoundFont";
    return none;
  }
}

void prepareOnThread(const std::shared_ptr<Preparation>& preparation) {
  Synth made = makeSynth(*preparation);
  std::lock_guard guard(preparation->lock);
  if (preparation->abandoned) {
    made.release();  // nobody waits for it any more
    return;
  }
  preparation->made = std::move(made);
  preparation->done = true;
  preparation->finished.notify_all();
}

class FluidOutput final : public MidiOutput {
 public:
  ~FluidOutput() override {
    close();
    if (preparation_) {
      std::lock_guard guard(preparation_->lock);
      if (preparation_->done) preparation_->made.release();
      preparation_->abandoned = true;
    }
  }

  bool open(MidiLongDone done) override {
    close();
    if (failed_) return false;  // one failure is enough: the music stays off, quietly
    done_ = done;
    made_ = takeSynth();
    if (!made_.synth) return fail(made_.why, nullptr);

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("no audio device", SDL_GetError());
    audioInitialised_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = bufferFrames;
    want.callback = render;
    want.userdata = this;
    // The synthesizer is made for 44.1 kHz before the device is known: SDL converts for a
    // device that runs at another rate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return fail("no audio device", SDL_GetError());

    SDL_PauseAudioDevice(device_, 0);  // the callback starts only now that the synth exists
    return true;
  }

  // The synthesizer takes resets and system-exclusive messages at once.
  uint32_t settleMs() const override { return 0; }

  // Starts making the next open's synthesizer on a thread of its own.
  void prepare() override {
    if (preparation_ || failed_) return;
    auto preparation = std::make_shared<Preparation>();
    chooseSoundFont();
    preparation->chosenTyped = chosenTyped_;
    preparation->chosenPath = chosenPath_;
    try {
      std::thread(prepareOnThread, preparation).detach();
    } catch (const std::system_error&) {  // no thread can be made (a process or memory limit)
      preparation->done = true;
      preparation->made.why = "no thread to load the SoundFont on";
    }
    preparation_ = std::move(preparation);
  }

  void shortmsg(uint32_t msg) override {
    onSynth([&](fluid_synth_t* synth) { dxsynthshortmsg(synth, msg); });
  }

  // The synthesizer takes a system-exclusive message without its F0 and F7 and handles it at
  // once; other byte strings (escapes) have no meaning for it. Done is reported right away.
  void longmsg(MidiLongHeader* header) override {
    const unsigned char* data = header->data;
    const uint32_t size = header->size;
    if (size >= 2 && data[0] == 0xF0)
      onSynth([&](fluid_synth_t* synth) { dxsynthlongmsg(synth, data, size); });
    if (done_) done_(header);
  }

  void reset() override {
    onSynth([](fluid_synth_t* synth) {
      fluid_synth_all_notes_off(synth, -1);
      fluid_synth_all_sounds_off(synth, -1);
    });
  }

  void close() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    if (broken_)
      made_.abandon();
    else
      made_.release();
    broken_ = false;
    if (audioInitialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInitialised_ = false;
  }

 private:
  static void SDLCALL render(void* self, Uint8* stream, int bytes) {
    auto* out = static_cast<FluidOutput*>(self);
    auto* samples = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    const bool rendered = out->onSynth([&](fluid_synth_t* synth) {
      fluid_synth_write_float(synth, frames, samples, 0, 2, samples, 1, 2);
    });
    if (!rendered) std::memset(stream, 0, static_cast<size_t>(bytes));
  }

  // Makes a call into the synthesizer unless it has failed before. FluidSynth does not check
  // some of its allocations: when memory runs out while it loads an instrument's samples, the
  // fault ends only the call, and the synthesizer is left as it is, never called again, with
  // the music off. False when the call was not made or did not end.
  template <class Call>
  bool onSynth(const Call& call) {
    fluid_synth_t* synth = made_.synth;
    if (!synth || broken_) return false;
    auto run = [&] { call(synth); };
    if (dxrunguarded([](void* work) { (*static_cast<decltype(run)*>(work))(); }, &run)) return true;
    if (!broken_.exchange(true)) {
      failed_ = true;
      std::fprintf(stderr, "dx: music is off: the synthesizer failed (out of memory)\n");
    }
    return false;
  }

  // The prepared synthesizer (started now when none is being made), waiting for it at most
  // loadDeadline; past that, or when the program is asked to end, it is given up.
  Synth takeSynth() {
    prepare();
    std::shared_ptr<Preparation> preparation = std::move(preparation_);
    std::unique_lock hold(preparation->lock);
    const auto deadline = std::chrono::steady_clock::now() + loadDeadline;
    while (!preparation->done) {
      const bool quitting = dxquitsignalled && dxquitsignalled();
      if (quitting || std::chrono::steady_clock::now() >= deadline) {
        preparation->abandoned = true;  // the thread releases what it makes
        Synth none;
        if (!quitting)
          none.why = "the SoundFont " + preparation->trying + " does not load within 2 seconds";
        return none;
      }
      preparation->finished.wait_for(hold, std::chrono::milliseconds(20));
    }
    return std::move(preparation->made);
  }

  // VARDELIN_SOUNDFONT, read once at the first preparation: a relative path names a file from
  // the folder the program runs in then (the folder it was started from when the music is
  // prepared before the display), and later preparations load the same file.
  void chooseSoundFont() {
    if (chosenRead_) return;
    chosenRead_ = true;
    const char* chosen = std::getenv("VARDELIN_SOUNDFONT");
    if (!chosen || !*chosen) return;
    chosenTyped_ = chosenPath_ = chosen;
    if (chosen[0] == '/') return;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder)) chosenPath_ = std::string(folder) + "/" + chosen;
  }

  bool fail(const std::string& why, const char* detail) {
    close();
    failed_ = true;
    if (why.empty()) return false;
    if (detail && *detail)
      std::fprintf(stderr, "dx: music is off: %s (%s)\n", why.c_str(), detail);
    else
      std::fprintf(stderr, "dx: music is off: %s\n", why.c_str());
    return false;
  }

  Synth made_;
  SDL_AudioDeviceID device_ = 0;
  bool audioInitialised_ = false;
  std::atomic<bool> failed_{false};  // also set by the player or audio thread
  std::atomic<bool> broken_{false};  // a call into the synthesizer faulted
  MidiLongDone done_ = nullptr;
  std::shared_ptr<Preparation> preparation_;
  bool chosenRead_ = false;
  std::string chosenTyped_, chosenPath_;
};

FluidOutput& theFluidOutput() {
  // Never destroyed: dxinit's exit hook closes the music through it on a return from main, and
  // a synthesizer may still be loading on its thread while the process ends.
  static FluidOutput* output = new FluidOutput;
  return *output;
}

}  // namespace

MidiOutput& dxfluidoutput() { return theFluidOutput(); }

void dxfluidprepare() { theFluidOutput().prepare(); }

std::unique_ptr<MidiOutput> dxnewfluidoutput() { return std::make_unique<FluidOutput>(); }

}  // namespace dx
