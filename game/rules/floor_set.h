// Floor sets: the tile codes, the floor record, the set header and the pure binary reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/rules/function_ref.h"

enum TileCode : uint8_t {
  Empty = 0,
  Wall = 1,
  Ice = 2,
  Fire = 3,
  ArrowUp = 4,
  ArrowDown = 5,
  ArrowLeft = 6,
  ArrowRight = 7,
  Generator = 8,
  Absorber = 9,
  GoldIce = 10,
  Crystal = 15,
  Start = 255,
};

constexpr int kFloorWidth = 20;
constexpr int kFloorHeight = 14;
constexpr int kMaxBlocks = 200;

// One floor: 14 rows of 20 tile bytes, the top row first, each row left to right.
struct FLOORDATA {
  uint8_t tiles[kFloorHeight][kFloorWidth];
};
static_assert(sizeof(FLOORDATA) == 280);

constexpr size_t kFloorSetMagicSize = 12;
constexpr uint8_t kFloorSetMagic[kFloorSetMagicSize] = {'V', 'a', 'r',  'd',  'e',  'l',
                                                        'i', 'n', 0x0D, 0x0A, 0x1A, 0x00};
constexpr int32_t kFloorSetVersion = 1;

// The 128-byte header. Integers are little-endian in the stored form; the fields hold host
// values once read.
struct FloorSetHeader {
  uint8_t magic[kFloorSetMagicSize];
  uint8_t text[108];  // free text, NUL-terminated; never interpreted
  int32_t version;
  int32_t floorCount;
};
static_assert(sizeof(FloorSetHeader) == 128);

// A loaded set: the header as read and the floor records in stored order (floor n is
// floors[n - 1]).
struct FloorSet {
  FloorSetHeader header{};
  std::vector<FLOORDATA> floors;
};

enum class FloorSetReadResult {
  Ok,
  NotValid,      // no magic, too few whole records, or a floor that breaks the limits
  WrongVersion,  // the version is not 1
};

// Fills up to `size` bytes at `into` and returns how many it filled (0 at the end).
using ByteReader = FunctionRef<size_t(uint8_t* into, size_t size)>;

// Reads and checks a floor-set file. The list grows only by records actually read, so a
// huge floor count in a short file costs nothing. A floor without a wall border, with more
// than 200 blocks or without a start cell is rejected as not valid.
FloorSetReadResult readFloorSetFile(ByteReader read, FloorSet& out);

// Reads the built-in set as stored, without checks, but never past `size` bytes: records that
// the bytes do not hold are left out.
void readBuiltinFloorSet(const uint8_t* bytes, size_t size, FloorSet& out);

// The limits that every playable floor keeps: wall border, at most 200 blocks, a start cell.
bool floorKeepsLimits(const FLOORDATA& floor);

// The header as its 128 stored bytes (little-endian integers), and back.
void encodeFloorSetHeader(const FloorSetHeader& header, uint8_t out[128]);
FloorSetHeader decodeFloorSetHeader(const uint8_t bytes[128]);
