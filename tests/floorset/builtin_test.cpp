// The embedded floor set: its form, its first floor, and clearing that floor through the rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dx/data/resources.h"
#include "game/floorset.h"
#include "game/rules/floor_text.h"

namespace {

const char* const kFirstFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W............F.....W\n"
    "W..................W\n"
    "W.........M........W\n"
    "W.....F..I....I....W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "W..................W\n"
    "WWWWWWWWWWWWWWWWWWWW\n";

TEST(BuiltinTower, IsVersionOneWithEveryFloorInsideTheLimits) {
  const dx::ResourceEntry* resource =
      dx::dxfindresource(&dx::dxprogramresources, "FLOORDATA", dx::RT_RCDATA, nullptr);
  ASSERT_NE(resource, nullptr);
  std::strcpy(recordKey, "stale");
  loadBuiltinFloorSet();
  EXPECT_STREQ(recordKey, "");
  EXPECT_EQ(std::memcmp(floorSet.header.magic, kFloorSetMagic, 12), 0);
  EXPECT_EQ(floorSet.header.version, 1);
  ASSERT_GE(floorSet.floors.size(), 1u);
  EXPECT_EQ(int(floorSet.floors.size()), floorSet.header.floorCount);
  // Four bytes follow the last record.
  EXPECT_EQ(resource->size, 128 + 280 * floorSet.floors.size() + 4);
  for (size_t i = 0; i < floorSet.floors.size(); ++i)
    EXPECT_TRUE(floorKeepsLimits(floorSet.floors[i])) << "floor " << i + 1;
  EXPECT_EQ(floorToText(floorSet.floors[0]), kFirstFloor);
}

// Plays a script through the rules: a letter walks one cell, k and a letter kicks and waits
// until the blocks rest.
bool play(const std::string& script) {
  Direction next = kNone;
  auto wanted = [&] {
    const Direction d = next;
    next = kNone;
    return d;
  };
  auto way = [](char c) {
    switch (c) {
      case 'L':
        return kLeft;
      case 'R':
        return kRight;
      case 'U':
        return kUp;
      default:
        return kDown;
    }
  };
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == ' ') continue;
    const bool kick = script[i] == 'k';
    if (kick) ++i;
    next = way(script[i]);
    for (int s = 0; s < (kick ? 200 : 16); ++s) {
      if (board.firesLeft == 0) return true;
      stepBoard(wanted);
    }
  }
  return board.firesLeft == 0;
}

TEST(BuiltinTower, FirstFloorIsClearedByAScriptedPlay) {
  loadBuiltinFloorSet();
  setupFloor(1);
  ASSERT_EQ(board.firesLeft, 2);
  // Kick the left block against the right one, up into the high fire, then the right block
  // left along the row into the low fire.
  EXPECT_TRUE(play("LLD kR DRRRRR kU RRU kL"));
  EXPECT_EQ(board.firesLeft, 0);
  // The set itself is untouched by play.
  EXPECT_EQ(floorToText(floorSet.floors[0]), kFirstFloor);
}

TEST(BuiltinTower, FirstFloorIsNotClearedByTheObviousWrongKick) {
  loadBuiltinFloorSet();
  setupFloor(1);
  EXPECT_FALSE(play("D kL LLL"));  // the left block goes out, the right one has no way up
  EXPECT_EQ(board.firesLeft, 1);
}

}  // namespace
