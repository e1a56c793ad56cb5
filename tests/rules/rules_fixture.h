// Fixture floors for the rules tests: small maps drawn in text, walled all round, and the tower.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "game/rules/board.h"
#include "game/rules/floor_text.h"

// The rows are placed at the top-left of a 20 x 14 floor; every cell they leave out is wall.
inline FLOORDATA floorOf(std::initializer_list<const char*> rows) {
  FLOORDATA floor;
  std::memset(floor.tiles, Wall, sizeof floor.tiles);
  int y = 0;
  for (const char* row : rows) {
    for (int x = 0; row[x]; ++x) {
      uint8_t code = 0;
      EXPECT_TRUE(tileFromLetter(row[x], code)) << "bad letter " << row[x];
      floor.tiles[y][x] = code;
    }
    ++y;
  }
  return floor;
}

// The floors of the built-in tower, from their text form in the sources.
inline std::vector<FLOORDATA> towerFloors() {
  std::ifstream in(VARDELIN_SOURCE_DIR "/resources/floors/tower.txt");
  std::stringstream text;
  text << in.rdbuf();
  FloorSetImage image;
  std::string error;
  EXPECT_TRUE(floorSetFromText(text.str(), image, error)) << error;
  return image.floors;
}

// Answers the wanted direction from a script, then `after`; counts how often it is asked.
struct ScriptedPlayer {
  std::deque<Direction> script;
  Direction after = kNone;
  int asked = 0;
  Direction operator()() {
    ++asked;
    if (script.empty()) return after;
    const Direction d = script.front();
    script.pop_front();
    return d;
  }
};

// A board on a fixture floor, stepped with a player and a fixed random sequence.
struct RulesBoard {
  Board board;
  ScriptedPlayer player;
  int randomValue = 0;
  explicit RulesBoard(const FLOORDATA& floor) { setupFloor(board, floor); }
  bool step() {
    auto random = [this] { return randomValue; };
    return stepBoard(board, player, random);
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }
  // Steps with nothing wanted until every block rests (or a bound passes).
  void settle(int bound = 2000) {
    for (int i = 0; i < bound; ++i) {
      if (mageResting() && blocksResting()) return;
      step();
    }
  }
  bool mageResting() const { return board.mage.dx == 0 && board.mage.dy == 0; }
  bool blocksResting() const {
    for (const Block& k : board.blocks)
      if (k.live() && (k.dx || k.dy)) return false;
    return true;
  }
  int liveBlocks() const {
    int n = 0;
    for (const Block& k : board.blocks) n += k.live();
    return n;
  }
  const Block* blockAt(int x, int y) const {
    for (const Block& k : board.blocks)
      if (k.live() && k.pixelX == 32 * x && k.pixelY == 32 * y) return &k;
    return nullptr;
  }
  // Wants `d` once and waits until everything rests again.
  void kick(Direction d) {
    player.script.push_back(d);
    step();
    settle();
  }
  // Walks one cell (16 steps).
  void walk(Direction d) {
    player.script.push_back(d);
    steps(16);
  }
};
