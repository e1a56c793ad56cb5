// The synthesizer output against hostile SoundFont files and environments (SDL's dummy audio
// driver): only regular SoundFont files are opened, each once, and read through that one
// descriptor however the file changes by its path later; after a failure the music stays off
// without a second line or a second load.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "dx/midi/output.h"
#include "soundfont_writer.h"

namespace {

namespace fs = std::filesystem;

class Sandbox {
 public:
  Sandbox() {
    char name[] = "/tmp/vardelin-soundfont-XXXXXX";
    dir_ = mkdtemp(name) ? name : "";
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// Counts the opens of one file (its inode, whatever name it has later). Closes are watched too:
// the kernel merges an event into an identical one still unread, but not into a close.
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && !path.empty())
      watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
  }
  ~OpenCounter() {
    if (fd_ >= 0) close(fd_);
  }
  bool watching() const { return watch_ >= 0; }
  int opens() {
    alignas(inotify_event) char buffer[4096];
    while (watch_ >= 0) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) return opens_;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++opens_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens_;
  }

 private:
  int fd_ = -1, watch_ = -1;
  int opens_ = 0;
};

// What the call writes on standard error.
std::string stderrOf(const std::function<void()>& call) {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  const int saved = dup(2);
  dup2(fileno(capture), 2);
  call();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::rewind(capture);
  std::string text;
  for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
  std::fclose(capture);
  return text;
}

// Every program on every melodic channel with a note, the way a long climb goes through the
// instruments; each program's samples are read when a channel first selects it.
void playPrograms(dx::MidiOutput& out, int first, int last) {
  for (int program = first; program <= last; ++program) {
    const uint32_t channel = static_cast<uint32_t>(program % 16 == 9 ? 0 : program % 16);
    out.shortmsg(0xC0 | channel | static_cast<uint32_t>(program) << 8);
    out.shortmsg(0x90 | channel | 60u << 8 | 100u << 16);
    if (program % 16 == 15)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let them sound
    out.shortmsg(0x80 | channel | 60u << 8);
  }
}

class FluidOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("VARDELIN_SOUNDFONT");
  }
  void TearDown() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("VARDELIN_SOUNDFONT");
  }
  Sandbox sandbox;
};

TEST_F(FluidOutputTest, TheSoundFontIsOpenedOnceAndNeverAgainByItsPath) {
  struct Case {
    const char* name;
    // Done to the SoundFont at path while it plays; may return a file whose opens must stay 0.
    std::function<std::string(const std::string& path, Sandbox&)> change;
  };
  const Case cases[] = {
      {"left as it is", [](const std::string&, Sandbox&) { return std::string(); }},
      {"renamed over by another SoundFont (a package upgrade)",
       [](const std::string& path, Sandbox& box) {
         const std::string next = box.path("next.sf2");
         sf2::write(next, sf2::soundFont({3, 20000}));
         std::rename(next.c_str(), path.c_str());
         return path;
       }},
      {"cut in place to a tenth",
       [](const std::string& path, Sandbox&) {
         const auto size = fs::file_size(path);
         EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size / 10)), 0);
         return std::string();
       }},
      {"cut in place to nothing",
       [](const std::string& path, Sandbox&) {
         EXPECT_EQ(truncate(path.c_str(), 0), 0);
         return std::string();
       }},
      {"removed",
       [](const std::string& path, Sandbox&) {
         std::remove(path.c_str());
         return std::string();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = sandbox.path("music.sf2");
    sf2::write(path, sf2::soundFont({48, 4410}));
    setenv("VARDELIN_SOUNDFONT", path.c_str(), 1);
    OpenCounter opens(path);
    ASSERT_TRUE(opens.watching());
    std::unique_ptr<dx::MidiOutput> out = dx::dxnewfluidoutput();
    out->prepare();
    bool opened = false;
    EXPECT_EQ(stderrOf([&] { opened = out->open(nullptr); }), "");
    ASSERT_TRUE(opened);
    playPrograms(*out, 0, 3);

    const std::string replacement = c.change(path, sandbox);
    OpenCounter replacementOpens(replacement);  // watches nothing when there is none
    playPrograms(*out, 0, 47);
    out->reset();
    out->close();
    EXPECT_EQ(opens.opens(), 1);
    EXPECT_EQ(replacementOpens.opens(), 0);
    std::remove(path.c_str());
  }
}

TEST_F(FluidOutputTest, OnlyRegularSoundFontFilesAreTried) {
  struct Case {
    const char* name;
    std::function<std::string(Sandbox&)> make;  // the path to name
    const char* reason;
  };
  const std::vector<uint8_t> good = sf2::soundFont({4, 4410});
  const Case cases[] = {
      {"a pipe nobody writes to",
       [](Sandbox& box) {
         mkfifo(box.path("pipe").c_str(), 0600);
         return box.path("pipe");
       },
       "not a regular file"},
      {"a folder",
       [](Sandbox& box) {
         fs::create_directory(box.path("folder"));
         return box.path("folder");
       },
       "not a regular file"},
      {"a device", [](Sandbox&) { return std::string("/dev/zero"); }, "not a regular file"},
      {"missing", [](Sandbox& box) { return box.path("missing.sf2"); },
       "No such file or directory"},
      {"empty",
       [](Sandbox& box) {
         sf2::write(box.path("empty.sf2"), {});
         return box.path("empty.sf2");
       },
       "not a SoundFont"},
      {"text",
       [](Sandbox& box) {
         const std::string text = "not a SoundFont at all, only text long enough to be read";
         sf2::write(box.path("text.sf2"), {text.begin(), text.end()});
         return box.path("text.sf2");
       },
       "not a SoundFont"},
      {"a RIFF file of another form",
       [&](Sandbox& box) {
         std::vector<uint8_t> wave = good;
         std::memcpy(wave.data() + 8, "WAVE", 4);
         sf2::write(box.path("wave.sf2"), wave);
         return box.path("wave.sf2");
       },
       "not a SoundFont"},
      {"a SoundFont cut inside its preset tables",
       [&](Sandbox& box) {
         sf2::write(box.path("cut.sf2"), {good.begin(), good.end() - 100});
         return box.path("cut.sf2");
       },
       "damaged"},
      {"a SoundFont with its preset tables overwritten",
       [&](Sandbox& box) {
         std::vector<uint8_t> junk = good;
         for (size_t i = junk.size() - 400; i < junk.size(); ++i)
           junk[i] = static_cast<uint8_t>(i * 37);
         sf2::write(box.path("junk.sf2"), junk);
         return box.path("junk.sf2");
       },
       "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make(sandbox);
    setenv("VARDELIN_SOUNDFONT", path.c_str(), 1);
    std::unique_ptr<dx::MidiOutput> out = dx::dxnewfluidoutput();
    out->prepare();
    bool opened = true;
    const std::string said = stderrOf([&] { opened = out->open(nullptr); });
    EXPECT_FALSE(opened);
    // Exactly our one line: nothing from FluidSynth or its DLS loader.
    EXPECT_EQ(said, "dx: music is off: the SoundFont " + path +
                        " (VARDELIN_SOUNDFONT) cannot be loaded (" + c.reason + ")\n");
  }
}

TEST_F(FluidOutputTest, AfterOneFailureTheMusicStaysOffWithoutLoadingAgain) {
  struct Case {
    const char* name;
    bool soundFontGood;
    const char* audioDriver;
    std::string line;  // the one line, with @ for the SoundFont's path
  };
  const Case cases[] = {
      {"a damaged SoundFont", false, "dummy",
       "dx: music is off: the SoundFont @ (VARDELIN_SOUNDFONT) cannot be loaded (damaged)\n"},
      {"no audio device", true, "no-such-driver",
       "dx: music is off: no audio device (Audio target 'no-such-driver' not available)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = sandbox.path("music.sf2");
    std::vector<uint8_t> bytes = sf2::soundFont({4, 4410});
    if (!c.soundFontGood) bytes.erase(bytes.end() - 100, bytes.end());  // cut short: damaged
    sf2::write(path, bytes);
    setenv("VARDELIN_SOUNDFONT", path.c_str(), 1);
    setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
    OpenCounter opens(path);
    std::unique_ptr<dx::MidiOutput> out = dx::dxnewfluidoutput();
    out->prepare();
    std::string expected = c.line;
    if (const size_t at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, path);
    bool opened = true;
    EXPECT_EQ(stderrOf([&] { opened = out->open(nullptr); }), expected);
    EXPECT_FALSE(opened);
    for (int song = 0; song < 3; ++song) {  // every later song
      EXPECT_EQ(stderrOf([&] { opened = out->open(nullptr); }), "");
      EXPECT_FALSE(opened);
    }
    EXPECT_EQ(opens.opens(), 1);
  }
}

}  // namespace
