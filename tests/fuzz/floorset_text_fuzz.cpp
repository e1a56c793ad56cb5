// Fuzzes the floor-set text form: arbitrary text must parse or fail cleanly, and every set of
// stored bytes must survive bytes -> text -> bytes exactly.
#include <cstdint>
#include <string>
#include <vector>

#include "game/rules/floor_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  FloorSetImage fromText;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (floorSetFromText(text, fromText, error)) {
    std::vector<uint8_t> bytes = floorSetToBytes(fromText);
    FloorSetImage again;
    if (!floorSetFromBytes(bytes, again, error)) __builtin_trap();
  }

  std::vector<uint8_t> bytes(data, data + size);
  FloorSetImage image;
  if (floorSetFromBytes(bytes, image, error)) {
    FloorSetImage back;
    if (!floorSetFromText(floorSetToText(image), back, error)) __builtin_trap();
    if (floorSetToBytes(back) != bytes) __builtin_trap();  // the round trip is exact
  }
  return 0;
}
