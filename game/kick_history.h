// Taking kicks back and putting them back: the saved floors, the keys' meaning and their
// repeat. Pure: no drawing, devices or clocks.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "game/rules/board.h"
#include "game/rules/game_random.h"

// Everything that decides how a floor goes on: the board and the rules' random source.
struct FloorState {
  Board board;
  GameRandom random;
};

// True when the two floors go on alike: every field but the dirty flags, which only say what
// the drawing has still to repaint.
bool sameFloor(const FloorState& a, const FloorState& b);

// True when the kick of slot `kicked` did something: the block moved or went out with a fire.
// A kick against a closed way leaves the block where it was and is not worth taking back.
bool kickMoved(const Board& before, const Board& after, int kicked);

// The floors before the kicks of one floor's play, and for each kick undone the floor that its
// undo replaced.
class KickHistory {
 public:
  static constexpr size_t limit = 500;

  // A kick was made from `before`. What redo held is dropped; past the limit the oldest
  // kick is forgotten.
  void recordKick(const FloorState& before);
  // Puts the floor before the latest kick not undone in place of `current`, keeping
  // `current` for redo. False (and `current` unchanged) when there is none.
  bool undo(FloorState& current);
  // Puts back the floor that the latest undo replaced. False when nothing was undone since
  // the last kick.
  bool redo(FloorState& current);
  void clear();

  size_t undoCount() const { return undoable_; }
  size_t redoCount() const { return replaced_.size(); }

 private:
  std::deque<FloorState> before_;     // oldest kick first; the first undoable_ are in force
  std::vector<FloorState> replaced_;  // by undo, the latest undo last
  size_t undoable_ = 0;
};

enum class HistoryMove { none, undo, redo };

// What is held this step: Backspace alone, U or the undo button undo; Shift+Backspace, Y or
// the redo button redo. Both at once cancel, as opposite directions do.
struct HistoryKeys {
  bool backspace = false, shift = false, u = false, y = false;
  bool undoButton = false, redoButton = false;
};
HistoryMove historyMoveFor(const HistoryKeys& keys);

// A held undo or redo acts on the step it is first held, then every repeatSteps steps
// (four times a second at 60 steps per second). One that follows the other without a step
// with neither held does not act until both are released.
class HistoryRepeat {
 public:
  static constexpr int repeatSteps = 15;
  // The move to make this step, given what is held.
  HistoryMove next(HistoryMove held);

 private:
  HistoryMove held_ = HistoryMove::none;
  int heldSteps_ = 0;
  bool switched_ = false;
};
