// Taking kicks back and putting them back.
#include "game/kick_history.h"

#include <cstring>

bool sameFloor(const FloorState& a, const FloorState& b) {
  const Board& x = a.board;
  const Board& y = b.board;
  auto sameBytes = [](const auto& p, const auto& q) { return std::memcmp(&p, &q, sizeof p) == 0; };
  // Mage and Block hold only 32-bit fields and one trailing byte: compared field by field,
  // not as bytes, so that padding never counts.
  auto sameMage = [](const Mage& m, const Mage& n) {
    return m.pixelX == n.pixelX && m.pixelY == n.pixelY && m.dx == n.dx && m.dy == n.dy &&
           m.cellX == n.cellX && m.cellY == n.cellY && m.facing == n.facing;
  };
  auto sameBlock = [](const Block& k, const Block& l) {
    return k.pixelX == l.pixelX && k.pixelY == l.pixelY && k.dx == l.dx && k.dy == l.dy &&
           k.cellX == l.cellX && k.cellY == l.cellY && k.gold == l.gold;
  };
  if (!sameBytes(x.cell, y.cell) || !sameBytes(x.occupancy, y.occupancy)) return false;
  if (!sameMage(x.mage, y.mage) || x.firesLeft != y.firesLeft || !(a.random == b.random))
    return false;
  for (int i = 0; i < kMaxBlocks; ++i)
    if (!sameBlock(x.blocks[i], y.blocks[i])) return false;
  return true;
}

bool kickMoved(const Board& before, const Board& after, int kicked) {
  if (kicked < 0 || kicked >= kMaxBlocks) return false;
  const Block& was = before.blocks[kicked];
  const Block& is = after.blocks[kicked];
  return was.pixelX != is.pixelX || was.pixelY != is.pixelY;
}

void KickHistory::recordKick(const FloorState& before) {
  before_.resize(undoable_);
  replaced_.clear();
  before_.push_back(before);
  if (before_.size() > limit) before_.pop_front();
  undoable_ = before_.size();
}

bool KickHistory::undo(FloorState& current) {
  if (undoable_ == 0) return false;
  --undoable_;
  replaced_.push_back(current);
  current = before_[undoable_];
  return true;
}

bool KickHistory::redo(FloorState& current) {
  if (replaced_.empty()) return false;
  current = replaced_.back();
  replaced_.pop_back();
  ++undoable_;
  return true;
}

void KickHistory::clear() {
  before_.clear();
  replaced_.clear();
  undoable_ = 0;
}

HistoryMove historyMoveFor(const HistoryKeys& keys) {
  const bool undo = keys.u || (keys.backspace && !keys.shift) || keys.undoButton;
  const bool redo = keys.y || (keys.backspace && keys.shift) || keys.redoButton;
  if (undo == redo) return HistoryMove::none;
  return undo ? HistoryMove::undo : HistoryMove::redo;
}

HistoryMove HistoryRepeat::next(HistoryMove held) {
  if (held != held_) {
    // Going straight from one to the other (Shift let go before Backspace) waits for all to
    // be released, so that the end of a redo never undoes it.
    switched_ = held_ != HistoryMove::none && held != HistoryMove::none;
    held_ = held;
    heldSteps_ = 0;
    return switched_ ? HistoryMove::none : held;
  }
  if (held == HistoryMove::none || switched_) return HistoryMove::none;
  return ++heldSteps_ % repeatSteps == 0 ? held : HistoryMove::none;
}
