// Fuzzes the floor-set file reader and the built-in set reader with arbitrary bytes.
#include <cstdint>
#include <cstring>

#include "game/rules/floor_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t offset = 0;
  // Short reads of varying length, as a file on a pipe or a slow disk may give them.
  auto read = [&](uint8_t* into, size_t want) -> size_t {
    size_t left = size - offset;
    size_t n = want < left ? want : left;
    if (n > 7 && (offset & 1)) n = n / 2;
    std::memcpy(into, data + offset, n);
    offset += n;
    return n;
  };
  FloorSet set;
  FloorSetReadResult result = readFloorSetFile(read, set);
  if (result == FloorSetReadResult::Ok) {
    for (const FLOORDATA& floor : set.floors) {
      if (!floorKeepsLimits(floor)) __builtin_trap();  // an accepted floor keeps the limits
    }
  }
  FloorSet builtin;
  readBuiltinFloorSet(data, size, builtin);
  return 0;
}
