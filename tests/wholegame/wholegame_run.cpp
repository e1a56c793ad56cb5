// The whole game, headless: the program's own start-up, screens and climb on the virtual clock,
// played from the title to the end by a closed-loop player that reads the live board after
// every frame, plans with the floor solver and answers with scripted key presses.
//
//   wholegame_run [--set FILE] [--floors N] [--music recording|synth] [--pace K] [--seed S]
//                 [--bpp B]
//
// The built-in tower, or the floor-set FILE given to the program as its argument. --floors N
// stops with F2 once floor N is cleared (0, the default: play the whole set, through the
// ending). --pace K keeps the virtual clock at most K times ahead of the real one: the music's
// player thread ticks every 20 real milliseconds and takes a gap of more than 200 ms as a
// stall, so only a paced run (K up to about 5) really plays its songs. Ends with status 0 only when
// the program ended by itself with status 0, every floor played was cleared, and the progress
// record holds the highest floor reached.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dx/core/state.h"
#include "dx/midi/output.h"
#include "dx/shell/shell.h"
#include "dx/shell/testmode.h"
#include "game/floorset.h"
#include "game/game_state.h"
#include "game/progress.h"
#include "game/rules/reach.h"
#include "game/startup.h"
#include "tools/solver/solver.h"

namespace {

using Clock = std::chrono::steady_clock;

namespace scan {
constexpr int returnKey = 0x1C, f2 = 0x3C, up = 0xC8, left = 0xCB, right = 0xCD, down = 0xD0;
}

int keyFor(Direction d) {
  if (d == kUp) return scan::up;
  if (d == kDown) return scan::down;
  if (d == kLeft) return scan::left;
  if (d == kRight) return scan::right;
  return 0;
}

struct FloorLog {
  int floor = 0;
  int kicks = 0;
  int plans = 0;
  uint32_t startMs = 0, endMs = 0;  // virtual
  Clock::time_point realStart, realEnd;
  bool cleared = false;
};

struct Options {
  std::string set;
  int stopAfterFloor = 0;
  bool recordingMusic = true;
  int pace = 0;
  uint32_t seed = 1;
  int bpp = 32;
};

// Reads the live board after every presented frame and decides the keys for the next step.
// Every step of a floor is drawn on the virtual clock, so a key set here is in force for the
// very next step of the rules.
class Player {
 public:
  explicit Player(const Options& options) : options_(options) {}

  void onFrame(const uint32_t* xrgb, int width, int height) {
    now_ = dx::dxtestnow();
    if (options_.pace > 0) keepPace();
    if (!boardShown(xrgb, width, height)) {
      offBoard();
      return;
    }
    if (confirmHeld_) release(scan::returnKey, confirmHeld_);
    if (currentFloor != floorOnBoard_) startFloor();
    if (stopping_) return;
    FloorLog& log = floors_.back();
    if (board.firesLeft == 0 && !log.cleared) {
      log.cleared = true;
      log.endMs = now_;
      log.realEnd = Clock::now();
    }
    if (board.firesLeft == 0 || phase_ == Phase::touched) {
      hold(kNone);
      return;
    }
    if (now_ - log.startMs > 30u * 60u * 1000u)
      fail("floor %d not cleared in 30 minutes", log.floor);
    play(log);
  }

  bool endingSeen() const { return endingSeen_; }
  const std::vector<FloorLog>& floors() const { return floors_; }
  // The highest floor whose title card was shown (the climb records it on reaching it).
  int highestFloor() const { return highestShown_; }

 private:
  enum class Phase { settle, walk, kicked, wait, touched };

  void keepPace() {
    const double realMs =
        std::chrono::duration<double, std::milli>(Clock::now() - realStart_).count();
    const double aheadMs = double(now_) / options_.pace - realMs;
    if (aheadMs > 1)
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(aheadMs));
  }

  // The floor's status bar (0, 128, 255, near enough at every depth: 8 bits makes green 109
  // or 146) at three places: a floor or its title card is shown.
  static bool boardShown(const uint32_t* xrgb, int width, int height) {
    if (width < 640 || height < 480) return false;
    const int points[3][2] = {{4, 4}, {4, 28}, {636, 4}};
    for (const auto& p : points) {
      const uint32_t c = xrgb[p[1] * width + p[0]];
      const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
      if (r > 40 || g < 96 || g > 160 || b < 200) return false;
    }
    return true;
  }

  // Title, menu, tower map, fades and the ending: short presses of Return now and then.
  void offBoard() {
    hold(kNone);
    if (phase_ == Phase::touched && !endingSeen_) {
      // The crystal was touched: the ending runs, and that floor counts as done.
      endingSeen_ = true;
      FloorLog& log = floors_.back();
      log.cleared = true;
      log.endMs = now_;
      log.realEnd = Clock::now();
    }
    if (confirmHeld_) {
      if (now_ - pressedAt_ >= 50) release(scan::returnKey, confirmHeld_);
    } else if (now_ - pressedAt_ >= 300 && !stopping_) {
      push(dx::ScriptKind::keydown, scan::returnKey);
      confirmHeld_ = true;
      pressedAt_ = now_;
    }
  }

  void startFloor() {
    floorOnBoard_ = currentFloor;
    if (currentFloor > highestShown_) highestShown_ = currentFloor;
    hold(kNone);
    if (options_.stopAfterFloor > 0 && currentFloor > options_.stopAfterFloor) {
      // F2 ends the program from the next floor's title card.
      push(dx::ScriptKind::keydown, scan::f2);
      stopping_ = true;
      return;
    }
    if (!floors_.empty() && floors_.back().floor == currentFloor)
      fail("floor %d started again (retried?)", currentFloor);
    FloorLog log;
    log.floor = currentFloor;
    log.startMs = now_;
    log.realStart = Clock::now();
    floors_.push_back(log);
    plan_.clear();
    next_ = 0;
    phase_ = Phase::settle;
    rest_.forget();
  }

  // Everything at rest as the solver means it, looked at once a frame.
  bool atRest() { return rest_.look(board); }

  void replan(FloorLog& log) {
    const solver::SearchResult found = solver::searchFloor(board, {}, options_.seed + log.plans);
    ++log.plans;
    if (!found.found) fail("floor %d: the solver found no way from the live board", log.floor);
    plan_ = found.moves;
    next_ = 0;
  }

  // Takes the next move of the plan from a rest state, planning afresh when the floor has
  // generators (the blocks they make go their own random ways) or the plan no longer fits.
  void beginMove(FloorLog& log) {
    const bool live = solver::hasGenerators(board);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (live || next_ >= plan_.size() || attempt > 0) replan(log);
      move_ = plan_[next_++];
      if (move_.wait) {
        phase_ = Phase::wait;
        waitFrom_ = BoardPositions::of(board);
        return;
      }
      findMageReach(board, reach_);
      if (routeTo(reach_, move_.cellX, move_.cellY, route_)) {
        phase_ = Phase::walk;
        return;
      }
    }
    fail("floor %d: the planned cell cannot be reached", log.floor);
  }

  void play(FloorLog& log) {
    const Mage& m = board.mage;
    const int cell = cellIndex(m.cellX, m.cellY);
    const bool standing = m.dx == 0 && m.dy == 0;
    switch (phase_) {
      case Phase::kicked:
        // The kick was given in the step just run.
        ++log.kicks;
        hold(kNone);
        phase_ = Phase::settle;
        rest_.forget();
        return;
      case Phase::wait:
        hold(kNone);
        atRest();
        if (!(BoardPositions::of(board) == waitFrom_)) phase_ = Phase::settle;
        return;
      case Phase::settle:
        hold(kNone);
        if (!atRest()) return;
        beginMove(log);
        if (phase_ != Phase::walk) return;
        [[fallthrough]];
      case Phase::walk:
        break;
      case Phase::touched:
        return;
    }
    // Walking: the answer for the cell he is in or moving into (the rules ask when he
    // arrives). At the move's cell, standing, the kick (or the touch) goes in the next step.
    if (m.cellX == move_.cellX && m.cellY == move_.cellY) {
      hold(move_.way);
      if (standing) phase_ = move_.touch ? Phase::touched : Phase::kicked;
    } else if (route_.onRoute[cell]) {
      hold(route_.toward[cell]);
    } else {
      // Off the route (a block crossed it): stand and plan again from the next rest.
      hold(kNone);
      plan_.clear();
      phase_ = Phase::settle;
      rest_.forget();
    }
  }

  void hold(Direction d) {
    const int wanted = keyFor(d);
    if (wanted == heldKey_) return;
    if (heldKey_) push(dx::ScriptKind::keyup, heldKey_);
    if (wanted) push(dx::ScriptKind::keydown, wanted);
    heldKey_ = wanted;
  }
  void release(int code, bool& held) {
    push(dx::ScriptKind::keyup, code);
    held = false;
  }
  void push(dx::ScriptKind kind, int code) {
    dx::ScriptEvent e;
    e.at = now_;
    e.kind = kind;
    e.code = code;
    dx::dxtestpush(e);
  }

  template <typename... Args>
  [[noreturn]] static void fail(const char* format, Args... args) {
    std::fprintf(stderr, "wholegame: ");
    std::fprintf(stderr, format, args...);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    std::_Exit(3);
  }

  Options options_;
  Clock::time_point realStart_ = Clock::now();
  uint32_t now_ = 0;
  bool confirmHeld_ = false;
  uint32_t pressedAt_ = 0;
  int heldKey_ = 0;
  int floorOnBoard_ = -1;
  int highestShown_ = 0;
  bool stopping_ = false;
  bool endingSeen_ = false;
  std::vector<FloorLog> floors_;
  Phase phase_ = Phase::settle;
  std::vector<solver::Move> plan_;
  size_t next_ = 0;
  solver::Move move_;
  MageReach reach_;
  MageRoute route_;
  RestWatch rest_;
  BoardPositions waitFrom_{};
};

bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return false;
    if (a == "--set")
      o.set = value;
    else if (a == "--floors")
      o.stopAfterFloor = std::atoi(value);
    else if (a == "--music")
      o.recordingMusic = std::strcmp(value, "synth") != 0;
    else if (a == "--pace")
      o.pace = std::atoi(value);
    else if (a == "--seed")
      o.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    else if (a == "--bpp")
      o.bpp = std::atoi(value);
    else
      return false;
    ++i;
  }
  return true;
}

int countNoteOns(const dx::RecordingMidiOutput& output) {
  int notes = 0;
  for (const auto& e : output.entries())
    if (e.kind == dx::RecordingMidiOutput::Kind::shortmsg && (e.msg & 0xF0) == 0x90) ++notes;
  return notes;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: wholegame_run [--set FILE] [--floors N] [--music recording|synth] [--seed "
                 "S] [--bpp B]\n");
    return 2;
  }
  // A fresh progress record in a folder of our own.
  char folderTemplate[] = "/tmp/vardelin-wholegame-XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  if (!folder) return 2;
  setenv("XDG_DATA_HOME", folder, 1);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  dx::RecordingMidiOutput recording;
  if (options.recordingMusic) dx::dxsetmidioutput(&recording);

  // The library seeds the C random source from the wall clock at its first start; start it
  // once here so that the seeds below hold for the run and the run is repeatable (the C
  // source moves the tower map's clouds, the game's own one the rules' generators).
  dx::TestModeOptions mode;
  mode.render = false;
  // Fades run by the clock as fast as frames come; a few virtual milliseconds a frame keep
  // them to a sensible number of frames, well inside the 16.7 ms of a game step.
  mode.presentcostns = 4000000;
  mode.desktopbpp = options.bpp;
  dx::dxtestmode(mode);
  if (!dx::dxinit("wholegame", 640, 480, 0, false)) return 2;
  dx::dxterm();
  std::srand(options.seed);
  floorRandom.seed(options.seed);

  Player player(options);
  dx::dxtestonpresent([&player](const uint32_t* xrgb, int width, int height) {
    player.onFrame(xrgb, width, height);
  });

  const auto realStart = Clock::now();
  char program[] = "vardelin";
  std::string setPath =
      options.set.empty() ? std::string() : std::filesystem::absolute(options.set).string();
  char* programArgv[] = {program, setPath.data(), nullptr};
  const int status = runVardelin(setPath.empty() ? 1 : 2, programArgv);
  const double realSeconds = std::chrono::duration<double>(Clock::now() - realStart).count();
  const uint32_t virtualMs = dx::dxtestnow();
  dx::dxtestonpresent(nullptr);
  dx::dxterm();
  dx::dxsetmidioutput(nullptr);

  bool ok = status == 0;
  if (!ok) std::fprintf(stderr, "wholegame: the program ended with status %d\n", status);
  const int total = floorCount();
  const int wanted = options.stopAfterFloor > 0 ? std::min(options.stopAfterFloor, total) : total;
  std::printf("floor  kicks  plans  virtual s  real s\n");
  int cleared = 0;
  for (const FloorLog& f : player.floors()) {
    const double real = std::chrono::duration<double>(f.realEnd - f.realStart).count();
    std::printf("%5d  %5d  %5d  %9.1f  %6.2f%s\n", f.floor, f.kicks, f.plans,
                (f.endMs - f.startMs) / 1000.0, f.cleared ? real : 0.0,
                f.cleared ? "" : "  not cleared");
    cleared += f.cleared;
  }
  const bool crystalLast = total > 0 && [&] {
    for (const auto& row : floorSet.floors.back().tiles)
      for (const uint8_t c : row)
        if (c == Crystal) return true;
    return false;
  }();
  if (cleared < wanted || int(player.floors().size()) < wanted) {
    std::fprintf(stderr, "wholegame: %d of %d floors cleared\n", cleared, wanted);
    ok = false;
  }
  if (crystalLast && options.stopAfterFloor == 0 && !player.endingSeen()) {
    std::fprintf(stderr, "wholegame: the ending was not reached\n");
    ok = false;
  }
  const std::string record = readRecordValue(recordPath(), loginName(), recordKeyName(recordKey));
  const int reached = player.highestFloor();
  if (reached < 2 ? record != "0" : record != formatRecordValue(reached)) {
    std::fprintf(stderr, "wholegame: the record holds %s, not floor %d\n", record.c_str(), reached);
    ok = false;
  }
  // Unpaced, the songs stall (see --pace) but every song's start still reaches the output.
  const int notes = countNoteOns(recording);
  if (options.recordingMusic && (options.pace > 0 ? notes == 0 : recording.entries().empty())) {
    std::fprintf(stderr, "wholegame: no music was played\n");
    ok = false;
  }
  std::printf("%d floors of %d, highest %d, record %s, ending %s; %.1f s virtual, %.1f s real",
              cleared, total, reached, record.c_str(), player.endingSeen() ? "seen" : "not seen",
              virtualMs / 1000.0, realSeconds);
  if (options.recordingMusic) std::printf("; %d notes played", notes);
  std::printf("\n");
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
