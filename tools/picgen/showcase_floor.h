// A floor with every kind of cell, and the mage beside the crystal: one press of Right starts
// the ending. The screen reviews and the frame checksums both play it.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "game/floorset.h"
#include "game/rules/floor_text.h"

namespace picgen {

inline constexpr const char* showcaseFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W..................W\n"
    "W..I...F....O...F..W\n"
    "W..................W\n"
    "W..^..v..<..>......W\n"
    "W..................W\n"
    "W..WWW...MC....G...W\n"
    "W..................W\n"
    "W..F..I.....A......W\n"
    "W..................W\n"
    "W.....WWWW.....F...W\n"
    "W..O...............W\n"
    "W...........I......W\n"
    "WWWWWWWWWWWWWWWWWWWW\n";

// Makes the showcase floor the whole floor set, its progress kept under recordName.
inline void useShowcaseFloorSet(const char* recordName) {
  floorSet = FloorSet{};
  FLOORDATA floor{};
  std::string error;
  if (!floorFromText(showcaseFloor, floor, error)) throw std::runtime_error(error);
  floorSet.floors.push_back(floor);
  floorSet.header.floorCount = 1;
  std::snprintf(recordKey, sizeof recordKey, "%s", recordName);
}

}  // namespace picgen
