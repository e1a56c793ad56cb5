// The floor solver: rest-state search, live play of the found moves, and replay of the answers.
#include "tools/solver/solver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <queue>
#include <unordered_set>

#include "game/rules/reach.h"

namespace solver {
namespace {

// Steps with nothing wanted until the board comes to rest (at least one step). False if that
// never happens.
bool settle(Board& b, RandomSource random, int maxSteps, long& steps,
            std::vector<Direction>* answers) {
  // A board with no fires left returns true at once, even before the first step. Otherwise the
  // watch looks at the board before every step, and its first verdict is ignored so that a kick
  // just given has a step to take effect.
  RestWatch rest;
  // Records one answer per call, not per step, so that replayAnswers can hand them back call by
  // call.
  auto wanted = [&] {
    if (answers) answers->push_back(kNone);
    return kNone;
  };
  for (int i = 0; i < maxSteps; ++i) {
    if (b.firesLeft == 0) return true;
    if (rest.look(b) && i > 0) return true;
    stepBoard(b, wanted, random);
    ++steps;
  }
  return false;
}

// Leaves wait at its default: waits do not come from the reach, searchFloor adds them itself.
Move moveFor(const MageAction& action) {
  Move move;
  move.cellX = action.cellX;
  move.cellY = action.cellY;
  move.way = action.way;
  move.touch = action.touch;
  return move;
}

// Rest states, stored compactly: the mage, the blocks by slot, and the cells that change.
class StateStore {
 public:
  // Splits the start board in two: base_ keeps what is the same in all states, while blocks,
  // occupancy and the cells in changing_ are blanked here and written with every state. A kind of
  // cell that can change during play must be listed in changing_, or load brings back its starting
  // value.
  explicit StateStore(const Board& start) : base_(start) {
    for (int i = 0; i < kCells; ++i) {
      const int32_t v = start.cell[i / kFloorWidth][i % kFloorWidth];
      if (v == Fire || v >= kGeneratorFirst) changing_.push_back(i);
    }
    for (Block& k : base_.blocks) k = Block{};
    for (auto& row : base_.occupancy) std::fill(std::begin(row), std::end(row), -1);
    for (const int i : changing_) base_.cell[i / kFloorWidth][i % kFloorWidth] = Empty;
    // Crystals are counted once because load adds them to the burning fires to rebuild firesLeft:
    // 3 fires and 1 crystal give 4.
    crystals_ = 0;
    for (const auto& row : start.cell)
      for (const int32_t v : row) crystals_ += v == Crystal;
  }

  // Returns the offset of the record, which is its handle for load. Records vary in length: 5
  // bytes for mage and block count, 4 per live block, 2 per changing cell, so 5 blocks and 10
  // cells take 45 bytes. The board must be at rest, as offsets within a cell are dropped.
  size_t add(const Board& b) {
    const size_t at = bytes_.size();
    put16(uint16_t(cellIndex(b.mage.cellX, b.mage.cellY)));
    bytes_.push_back(uint8_t(b.mage.facing));
    int live = 0;
    for (const Block& k : b.blocks) live += k.live();
    put16(uint16_t(live));
    for (int s = 0; s < kMaxBlocks; ++s) {
      const Block& k = b.blocks[s];
      if (!k.live()) continue;
      // One byte holds the slot, so slot numbers must stay below 256.
      bytes_.push_back(uint8_t(s));
      put16(uint16_t(cellIndex(k.pixelX >> 5, k.pixelY >> 5)));
      // A live block need not be entered in occupancy, so this is saved and load enters just those
      // that were. Bit 0 is gold, bit 1 registered, the way sits above: a gold, registered block
      // with way code 3 gives 1 + 2 + 12 = 15.
      const bool registered = b.occupancy[k.cellY][k.cellX] == s;
      bytes_.push_back(uint8_t(k.gold | (registered << 1) | (wayCode(k.dx, k.dy) << 2)));
    }
    for (const int i : changing_) put16(uint16_t(b.cell[i / kFloorWidth][i % kFloorWidth]));
    return at;
  }

  // Reads the fields in exactly the order add wrote them; a change to one needs the same change in
  // the other. Board fields that are not stored come back as they were on the start board.
  void load(size_t at, Board& b) const {
    b = base_;
    const uint8_t* p = bytes_.data() + at;
    const int mageCell = get16(p);
    b.mage.cellX = mageCell % kFloorWidth;
    b.mage.cellY = mageCell / kFloorWidth;
    b.mage.pixelX = 32 * b.mage.cellX;
    b.mage.pixelY = 32 * b.mage.cellY;
    b.mage.dx = b.mage.dy = 0;
    b.mage.facing = *p++;
    const int live = get16(p);
    for (int n = 0; n < live; ++n) {
      const int s = *p++;
      const int c = get16(p);
      const uint8_t flags = *p++;
      Block& k = b.blocks[s];
      k.cellX = c % kFloorWidth;
      k.cellY = c / kFloorWidth;
      k.pixelX = 32 * k.cellX;
      k.pixelY = 32 * k.cellY;
      k.gold = flags & 1;
      // Code 0 is a block with no way; the others are one more than the index in kFacingWays.
      const int way = flags >> 2;
      k.dx = way ? kFacingWays[way - 1].dx : 0;
      k.dy = way ? kFacingWays[way - 1].dy : 0;
      if (flags & 2) b.occupancy[k.cellY][k.cellX] = s;
    }
    // Starts from the crystals, then the loop adds each cell that still burns.
    b.firesLeft = crystals_;
    for (const int i : changing_) {
      const int32_t v = get16(p);
      b.cell[i / kFloorWidth][i % kFloorWidth] = v;
      b.firesLeft += v == Fire;
    }
  }

 private:
  static int wayCode(int dx, int dy) {
    for (int i = 0; i < 4; ++i)
      if (kFacingWays[i].dx == dx && kFacingWays[i].dy == dy) return i + 1;
    return 0;
  }
  void put16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
  }
  // Reads the low byte first, as put16 writes it, and moves the caller's pointer on. Values come
  // back as 0 to 65535, so a negative cell value would not survive the trip.
  static int get16(const uint8_t*& p) {
    const int v = p[0] | p[1] << 8;
    p += 2;
    return v;
  }

  Board base_;
  std::vector<int> changing_;
  int crystals_ = 0;
  std::vector<uint8_t> bytes_;
};

// The result depends on the order of the values mixed in, so callers must feed them in a fixed
// order. Unsigned overflow simply wraps.
uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdull;
}

// Identifies a rest state: the blocks as a set (slots aside), fires out, where the mage can go.
uint64_t stateKey(const Board& b, const MageReach& reach) {
  uint32_t blocks[kMaxBlocks];
  int n = 0;
  for (int s = 0; s < kMaxBlocks; ++s) {
    const Block& k = b.blocks[s];
    if (!k.live()) continue;
    const uint32_t cell = uint32_t(cellIndex(k.pixelX >> 5, k.pixelY >> 5));
    // Packs a block into one number: cell from bit 8 up, gold in bit 6, the way as 0 to 8 below. A
    // gold block on cell 20 heading right gives 5120 + 64 + 7 = 5191; a still one has way 4.
    blocks[n++] = cell << 8 | uint32_t(k.gold) << 6 | uint32_t((k.dx + 1) * 3 + (k.dy + 1));
  }
  // Sorting makes the key independent of slots, so the same blocks kicked in another order meet in
  // one state.
  std::sort(blocks, blocks + n);
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < n; ++i) h = mix(h, blocks[i]);
  // Marks the end of the block list, whose length varies, before the cells follow.
  h = mix(h, 0xB10C);
  // Only burning or not goes in. Generator values are left out, so boards that differ in nothing
  // else count as one state.
  for (const auto& row : b.cell)
    for (const int32_t v : row) h = mix(h, v == Fire);
  // The reach stands in for the mage's own cell: two places within the same reachable area give
  // the same key.
  for (const uint64_t word : reach.cells) h = mix(h, word);
  return h;
}

// Stands still until a generator's block appears, then until everything rests again.
bool waitForBlock(Board& b, RandomSource random, int maxSettleSteps, long& steps,
                  std::vector<Direction>* answers) {
  const BoardPositions before = BoardPositions::of(b);
  auto wanted = [&] {
    if (answers) answers->push_back(kNone);
    return kNone;
  };
  // The bound is twice the span of generator values plus a margin. If no position has changed by
  // then, the wait fails as a move.
  for (int i = 0; i < 2 * (kGeneratorLast - kGeneratorFirst + 2); ++i) {
    stepBoard(b, wanted, random);
    ++steps;
    if (!(BoardPositions::of(b) == before))
      return settle(b, random, maxSettleSteps, steps, answers);
  }
  return false;
}

// Kicks still needed, roughly: one for a fire that some block faces along a clear line, two
// for any other fire.
int firesEstimate(const Board& b) {
  int total = 0;
  for (int y = 0; y < kFloorHeight; ++y) {
    for (int x = 0; x < kFloorWidth; ++x) {
      if (b.cell[y][x] != Fire) continue;
      bool faced = false;
      // Looks outward from the fire in the four ways until it meets a block or something that ends
      // the line. In a row of block, empty cell, fire, fire, with nothing else near, the first
      // fire costs 1 and the second 2, as the first hides the block from it.
      for (const Direction d : kFacingWays) {
        for (int cx = x + d.dx, cy = y + d.dy; inGrid(cx, cy) && !faced; cx += d.dx, cy += d.dy) {
          if (b.occupancy[cy][cx] != -1) {
            faced = true;
          } else {
            const int32_t v = b.cell[cy][cx];
            if (v == Wall || v >= kGeneratorFirst || v == Fire) break;
          }
        }
        if (faced) break;
      }
      total += faced ? 1 : 2;
    }
  }
  return total;
}

// Walks the mage along the reach tree to the move's cell and makes the move, on a live board.
// Returns false when the board does not go along (the way closed, the block gone).
bool playMove(Board& b, const Move& move, RandomSource random, int maxSettleSteps, long& steps,
              std::vector<Direction>* answers, std::vector<Direction>* walk, bool& crystal) {
  if (move.wait) return waitForBlock(b, random, maxSettleSteps, steps, answers);
  // The route is found on the board as it is now, which may differ from the one the move was
  // planned on, so a cell cut off since then fails here.
  MageReach reach;
  findMageReach(b, reach);
  MageRoute route;
  if (!routeTo(reach, move.cellX, move.cellY, route)) return false;
  const int goal = cellIndex(move.cellX, move.cellY);
  bool done = false;
  bool lost = false;
  // Steers the mage: along the route until the goal cell, there the move's way exactly once, then
  // nothing. A mage that ends up off the route before the kick is lost, which ends the loop below.
  auto wanted = [&] {
    const int c = cellIndex(b.mage.cellX, b.mage.cellY);
    Direction d = kNone;
    if (c == goal && !done) {
      d = move.way;
      done = true;
    } else if (!done && route.onRoute[c]) {
      d = route.toward[c];
      if (walk) walk->push_back(d);
    } else if (!done) {
      lost = true;
    }
    if (answers) answers->push_back(d);
    return d;
  };
  // Long enough for any walk across the board and back along arrows.
  for (int i = 0; i < kCells * 16 * 2 && !done && !lost; ++i) {
    ++steps;
    if (stepBoard(b, wanted, random)) {
      // The flag is set even when the crystal was not the aim of this move. The return value is
      // then false, so callers who accept any crystal must test the flag first, as playFloor does.
      crystal = true;
      return move.touch;
    }
  }
  // A touch that got this far met no crystal, so it failed.
  if (!done || move.touch) return false;
  // A kick leaves the mage in place. If it has left the goal cell, the way was taken as a walk
  // because no block stood there.
  if (cellIndex(b.mage.cellX, b.mage.cellY) != goal) return false;
  return settle(b, random, maxSettleSteps, steps, answers);
}

}  // namespace

bool hasGenerators(const Board& board) {
  // Cells of a live board hold a range of generator values, while floor tiles use the single code
  // Generator; hence the two overloads.
  for (const auto& row : board.cell)
    for (const int32_t v : row)
      if (isGenerator(v)) return true;
  return false;
}

bool hasGenerators(const FLOORDATA& floor) {
  for (const auto& row : floor.tiles)
    for (const uint8_t c : row)
      if (c == Generator) return true;
  return false;
}

SearchResult searchFloor(const Board& start, const SearchLimits& limits, uint32_t planningSeed) {
  SearchResult result;
  struct Node {
    // Offset of the board in store. parent indexes nodes and is -1 for the start; key is what
    // playFloor later compares with the live board.
    size_t state;
    int parent;
    Move move;
    uint64_t key;
  };
  StateStore store(start);
  std::vector<Node> nodes;
  std::unordered_set<uint64_t> seen;
  // Best first on kicks so far plus fires left: each plain kick puts out one fire at most.
  struct Entry {
    int f, g, node;
    // priority_queue keeps the largest on top, so a smaller f must compare as larger. On equal f
    // the deeper node wins: f 7 with g 3 comes before f 7 with g 2.
    bool operator<(const Entry& o) const { return f != o.f ? f > o.f : g < o.g; }
  };
  std::priority_queue<Entry> frontier;
  bool crystalFloor = false;
  for (const auto& row : start.cell)
    for (const int32_t v : row) crystalFloor |= v == Crystal;
  // firesEstimate knows nothing of crystals, so with one on the floor the estimate is 0 and the
  // search runs breadth first by number of moves.
  auto estimate = [&](const Board& b) { return crystalFloor ? 0 : firesEstimate(b); };
  std::vector<int> depth;
  // With generators the board changes while the mage walks, so walks are played step by step.
  // Otherwise the mage is set straight down beside the block, which is much less work.
  const bool walkForReal = hasGenerators(start) || limits.walkAlways;
  MageReach reach;
  findMageReach(start, reach);
  const uint64_t startKey = stateKey(start, reach);
  seen.insert(startKey);
  // nodes and depth grow together and share their indexes.
  nodes.push_back({store.add(start), -1, {}, startKey});
  depth.push_back(0);
  frontier.push({limits.fireWeight * estimate(start), 0, 0});
  Board board, child;
  MageReach childReach;
  std::vector<Move> options;
  // All trial moves draw from this one source, so the same seed and start give the same search.
  SeededRandom planning(planningSeed);
  auto random = [&] { return planning(); };

  // Follows the parents back to the start and turns the list round, so that expected[i] is the key
  // of the board after moves[i]. A closing touch has no state after it; it gets 0 to keep both
  // lists the same length, which playFloor checks.
  auto finish = [&](int node, const Move* last) {
    result.found = true;
    for (int n = node; nodes[n].parent >= 0; n = nodes[n].parent) {
      result.moves.push_back(nodes[n].move);
      result.expected.push_back(nodes[n].key);
    }
    std::reverse(result.moves.begin(), result.moves.end());
    std::reverse(result.expected.begin(), result.expected.end());
    if (last) {
      result.moves.push_back(*last);
      result.expected.push_back(0);
    }
  };
  if (start.firesLeft == 0) {
    finish(0, nullptr);
    return result;
  }

  while (!frontier.empty()) {
    const int node = frontier.top().node;
    frontier.pop();
    store.load(nodes[node].state, board);
    findMageReach(board, reach);
    options.clear();
    for (const MageAction& action : reach.actions) options.push_back(moveFor(action));
    // A crystal within reach ends the search, so touches are looked for before any kick is tried.
    for (const Move& option : options) {
      if (option.touch) {
        result.states = seen.size();
        finish(node, &option);
        return result;
      }
    }
    const bool teleport = !walkForReal;
    // Waiting helps only where time matters, so it is not offered when the mage is placed
    // directly.
    if (walkForReal) {
      Move wait;
      wait.wait = true;
      options.push_back(wait);
    }
    for (const Move& option : options) {
      if (!option.wait && !option.touch) {
        // A kick that cannot move its block changes nothing; skip it without playing it.
        const int bx = option.cellX + option.way.dx, by = option.cellY + option.way.dy;
        const int32_t under = cellAt(board, bx, by);
        // For a mage at x 4 kicking right, the block is at 5 and the cell tested is 6. A block on
        // an arrow or a fire is played anyway, as what lies under it may decide what happens.
        if (arrowDirection(under).none() && under != Fire &&
            isBlocked(board, bx + option.way.dx, by + option.way.dy, option.cellX, option.cellY))
          continue;
      }
      // Works on a copy, since board is needed again for the next option.
      child = board;
      long steps = 0;
      bool crystal = false;
      if (teleport && !option.wait) {
        child.mage.cellX = option.cellX;
        child.mage.cellY = option.cellY;
        child.mage.pixelX = 32 * option.cellX;
        child.mage.pixelY = 32 * option.cellY;
        bool given = false;
        // Gives the way on the first call only; a repeated answer could kick again or walk the
        // mage on.
        auto kick = [&] {
          if (given) return kNone;
          given = true;
          return option.way;
        };
        stepBoard(child, kick, random);
        if (child.mage.cellX != option.cellX || child.mage.cellY != option.cellY) continue;
        if (!settle(child, random, limits.maxSettleSteps, steps, nullptr)) continue;
      } else if (!playMove(child, option, random, limits.maxSettleSteps, steps, nullptr, nullptr,
                           crystal)) {
        continue;
      }
      findMageReach(child, childReach);
      const uint64_t key = stateKey(child, childReach);
      // The first way found to a state is kept, even if a later one is shorter.
      if (!seen.insert(key).second) continue;
      nodes.push_back({store.add(child), node, option, key});
      // Tested as soon as the state is made, not when it is taken from the frontier, so the answer
      // need not have the fewest kicks.
      if (child.firesLeft == 0) {
        depth.push_back(depth[node] + 1);
        result.states = seen.size();
        finish(int(nodes.size()) - 1, nullptr);
        return result;
      }
      // Counts distinct states, the start included. hitLimit tells this end from a search that ran
      // dry.
      if (seen.size() >= limits.maxStates) {
        result.states = seen.size();
        result.hitLimit = true;
        return result;
      }
      const int g = depth[node] + 1;
      depth.push_back(g);
      // With g 3, weight 2 and an estimate of 4, f is 11. A larger weight favours boards with
      // fewer fires over short solutions.
      frontier.push({g + limits.fireWeight * estimate(child), g, int(nodes.size()) - 1});
    }
  }
  result.states = seen.size();
  return result;
}

Proof playFloor(const FLOORDATA& floor, const std::vector<Move>& moves, bool replan, uint64_t seed,
                const SearchLimits& limits, size_t* statesSearched,
                const std::vector<uint64_t>* expected) {
  Proof proof;
  Board board;
  setupFloor(board, floor);
  // Serves the live board alone. Searches made on the way have their own source, so planning does
  // not shift the draws that replayAnswers must repeat.
  SeededRandom rng(seed);
  auto random = [&] { return rng(); };
  std::vector<Move> plan = moves;
  std::vector<uint64_t> planned = expected ? *expected : std::vector<uint64_t>{};
  size_t next = 0;
  int misses = 0;
  // Replanning needs a key for each move to tell whether the board still follows the plan; without
  // them it plans afresh at once.
  bool onPlan = !replan || planned.size() == plan.size();
  // Counts every move, waits and failed ones too, not just kicks.
  for (int kicks = 0; kicks < 200; ++kicks) {
    if (board.firesLeft == 0) {
      proof.cleared = true;
      return proof;
    }
    if (replan && !onPlan) {
      // The seed differs with each turn of the loop, so a new plan is not tied to the same random
      // ways: seed 2 at turn 5 plans with 267.
      const SearchResult found = searchFloor(board, limits, uint32_t(seed * 131 + kicks));
      if (statesSearched) *statesSearched += found.states;
      if (!found.found) {
        proof.failure =
            "no way found from the live board after " + std::to_string(kicks) + " kicks";
        return proof;
      }
      plan = found.moves;
      planned = found.expected;
      next = 0;
    }
    if (next >= plan.size()) {
      proof.failure = "the moves ran out with fires left";
      return proof;
    }
    PlayedMove played;
    played.move = plan[next++];
    bool crystal = false;
    const bool ok = playMove(board, played.move, random, limits.maxSettleSteps, proof.steps,
                             &proof.answers, &played.walk, crystal);
    // Failed moves are listed too, so the number in a failure message is the place among the moves
    // played.
    proof.played.push_back(played);
    // Must come before the test of ok, because playMove returns false for a crystal met by chance.
    if (crystal) {
      proof.crystal = true;
      return proof;
    }
    // Up to 20 misses are forgiven; the next one ends the proof, and so does a board that does not
    // settle.
    if (!ok) {
      // On a live board with generators a new block may cross the plan: wait for rest and
      // plan again. A plan given in advance has no such excuse.
      if (!replan || ++misses > 20 ||
          !settle(board, random, limits.maxSettleSteps, proof.steps, &proof.answers)) {
        proof.failure = "move " + std::to_string(proof.played.size()) + " did not go as planned";
        return proof;
      }
      onPlan = false;
      continue;
    }
    if (replan) {
      // Look at the live board after every kick: keep the plan while the board is as the plan
      // foresaw, plan afresh as soon as the generators' random ways made it differ.
      MageReach reach;
      findMageReach(board, reach);
      // next has already moved on, so the key for the move just played is at next - 1.
      onPlan = next - 1 < planned.size() && stateKey(board, reach) == planned[next - 1];
    }
  }
  proof.failure = "too many kicks";
  return proof;
}

// Plays the floor from the start with nothing but the recorded answers. The seed must be the one
// they were recorded with, or generators take other ways and the answers no longer fit.
bool replayAnswers(const FLOORDATA& floor, const std::vector<Direction>& answers, uint64_t seed) {
  Board board;
  setupFloor(board, floor);
  SeededRandom rng(seed);
  auto random = [&] { return rng(); };
  size_t next = 0;
  auto wanted = [&] { return next < answers.size() ? answers[next++] : kNone; };
  while (next < answers.size()) {
    if (board.firesLeft == 0) return true;
    if (stepBoard(board, wanted, random)) return true;
  }
  // The last answer may put out the last fire, after which the loop does not look again.
  return board.firesLeft == 0;
}

std::string describe(const std::vector<PlayedMove>& played) {
  auto letter = [](Direction d) {
    return d == kLeft ? 'L' : d == kRight ? 'R' : d == kUp ? 'U' : d == kDown ? 'D' : '.';
  };
  std::string out;
  for (const PlayedMove& p : played) {
    if (!out.empty()) out += ", ";
    // Joins equal steps into a letter and a count, leaving out a count of 1: right three times, up
    // once, then a kick to the left reads "R3 U kick L".
    for (size_t i = 0; i < p.walk.size();) {
      size_t j = i;
      while (j < p.walk.size() && p.walk[j] == p.walk[i]) ++j;
      if (i > 0) out += ' ';
      out += letter(p.walk[i]);
      if (j - i > 1) out += std::to_string(j - i);
      i = j;
    }
    if (!p.walk.empty()) out += ' ';
    if (p.move.wait) {
      out += "wait";
      continue;
    }
    out += p.move.touch ? "touch " : "kick ";
    out += letter(p.move.way);
  }
  return out;
}

FloorReport checkFloor(const FLOORDATA& floor, const SearchLimits& limits, int seeds) {
  FloorReport report;
  const auto started = std::chrono::steady_clock::now();
  Board board;
  setupFloor(board, floor);
  const bool generators = hasGenerators(floor);
  SearchLimits walking = limits;
  walking.walkAlways = true;
  // The quick search comes first; the one with real walks is a second try for floors without
  // generators.
  const SearchLimits* attempts[] = {&limits, &walking};
  for (const SearchLimits* attempt : attempts) {
    // Starts clean, so no failure or seed count of the first try stays in the second.
    report = FloorReport{};
    const SearchResult found = searchFloor(board, *attempt);
    report.states = found.states;
    if (!found.found) {
      report.failure = found.hitLimit ? "state limit reached" : "no way to clear it";
      // No second try after the state limit, nor with generators, whose search walks already.
      if (found.hitLimit || attempt->walkAlways || generators) break;
      continue;  // perhaps a walk lets a waiting block go where placing the mage does not
    }
    // Taken from the first plan; replanning during play does not change it.
    report.kicks = int(std::count_if(found.moves.begin(), found.moves.end(),
                                     [](const Move& m) { return !m.touch && !m.wait; }));
    const int tries = generators ? seeds : 1;
    for (int seed = 1; seed <= tries; ++seed) {
      ++report.seedsTried;
      const Proof proof = playFloor(floor, found.moves, generators, uint64_t(seed), *attempt,
                                    generators ? &report.states : nullptr, &found.expected);
      // A seed counts only when the recorded answers alone clear the floor again, without the
      // planner's help.
      const bool replayed =
          (proof.cleared || proof.crystal) && replayAnswers(floor, proof.answers, uint64_t(seed));
      if (replayed) {
        ++report.seedsCleared;
        // Keeps the moves of the first seed that cleared, as failure keeps the reason of the first
        // that did not.
        if (report.solution.empty()) report.solution = describe(proof.played);
      } else if (report.failure.empty()) {
        report.failure = "seed " + std::to_string(seed) + ": " +
                         (proof.failure.empty() ? "the replay did not clear it" : proof.failure);
      }
    }
    // One failed seed is enough to leave the floor unsolved.
    report.solved = report.seedsCleared == tries;
    if (report.solved || generators) break;
  }
  // Set after the loop because each try resets the report; the time covers both.
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

}  // namespace solver
