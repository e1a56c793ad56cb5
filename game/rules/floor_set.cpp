// Reading floor sets from bytes: the checked file form and the unchecked built-in form.
#include "game/rules/floor_set.h"

#include <cstring>

namespace {

// Each byte is widened to unsigned before its shift, so a high top byte cannot overflow a signed
// int. Bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
int32_t readLittle32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

void writeLittle32(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Keeps reading until `size` bytes are in or the source has no more.
size_t readFully(ByteReader read, uint8_t* into, size_t size) {
  size_t done = 0;
  // A source may deliver less than asked, so only 0 counts as its end. The reader must never
  // return more than it was asked for, or done would pass size.
  while (done < size) {
    const size_t got = read(into + done, size - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

void encodeFloorSetHeader(const FloorSetHeader& header, uint8_t out[128]) {
  std::memcpy(out, header.magic, sizeof header.magic);
  std::memcpy(out + 12, header.text, sizeof header.text);
  writeLittle32(out + 120, header.version);
  writeLittle32(out + 124, header.floorCount);
}

FloorSetHeader decodeFloorSetHeader(const uint8_t bytes[128]) {
  FloorSetHeader header{};
  std::memcpy(header.magic, bytes, sizeof header.magic);
  std::memcpy(header.text, bytes + 12, sizeof header.text);
  header.version = readLittle32(bytes + 120);
  header.floorCount = readLittle32(bytes + 124);
  return header;
}

bool floorKeepsLimits(const FLOORDATA& floor) {
  int blocks = 0;
  bool hasStart = false;
  for (int y = 0; y < kFloorHeight; ++y) {
    for (int x = 0; x < kFloorWidth; ++x) {
      const uint8_t c = floor.tiles[y][x];
      const bool border = x == 0 || y == 0 || x == kFloorWidth - 1 || y == kFloorHeight - 1;
      // Column 0 must be wall because a Block with pixelX 0 counts as a free slot.
      if (border && c != Wall) return false;
      if (c == Ice || c == GoldIce) ++blocks;
      if (c == Start) hasStart = true;
    }
  }
  // Exactly kMaxBlocks blocks still pass. Several start cells pass too; setupFloor then keeps the
  // last one in row order.
  return hasStart && blocks <= kMaxBlocks;
}

FloorSetReadResult readFloorSetFile(ByteReader read, FloorSet& out) {
  out = FloorSet{};
  uint8_t raw[128] = {};
  readFully(read, raw, sizeof raw);  // a short header reads as zeros past its end
  out.header = decodeFloorSetHeader(raw);
  if (std::memcmp(out.header.magic, kFloorSetMagic, kFloorSetMagicSize) != 0)
    return FloorSetReadResult::NotValid;
  if (out.header.version != kFloorSetVersion) return FloorSetReadResult::WrongVersion;
  // A count of zero or less reads no floors and gives Ok. On a refusal inside the loop, out keeps
  // the floors read so far while floorCount still holds the file's number.
  for (int32_t i = 0; i < out.header.floorCount; ++i) {
    FLOORDATA floor;
    if (readFully(read, &floor.tiles[0][0], sizeof floor) != sizeof floor)
      return FloorSetReadResult::NotValid;
    if (!floorKeepsLimits(floor)) return FloorSetReadResult::NotValid;
    out.floors.push_back(floor);
  }
  return FloorSetReadResult::Ok;
}

void readBuiltinFloorSet(const uint8_t* bytes, size_t size, FloorSet& out) {
  out = FloorSet{};
  uint8_t raw[128] = {};
  // Null bytes leave the header all zeros, so floorCount is 0 and the loop below never touches
  // bytes.
  if (bytes) std::memcpy(raw, bytes, size < sizeof raw ? size : sizeof raw);
  out.header = decodeFloorSetHeader(raw);
  // Only whole records count, and the size test keeps the unsigned subtraction from wrapping.
  // Bytes for two and a half floors with a floorCount of 5 give two floors, and the count is
  // lowered to 2.
  const size_t available = size > 128 ? (size - 128) / sizeof(FLOORDATA) : 0;
  // Compared as signed 64-bit, a negative floorCount ends the loop at once instead of turning into
  // a huge unsigned number.
  for (size_t i = 0; i < available && int64_t(i) < out.header.floorCount; ++i) {
    FLOORDATA floor;
    std::memcpy(&floor, bytes + 128 + i * sizeof floor, sizeof floor);
    out.floors.push_back(floor);
  }
  // Readers index records by the count, so it never promises more than the bytes hold.
  if (out.header.floorCount > int64_t(out.floors.size()))
    out.header.floorCount = static_cast<int32_t>(out.floors.size());
}
