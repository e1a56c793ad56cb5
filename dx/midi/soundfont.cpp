// The layout of a SoundFont file from its RIFF chunks.
#include "dx/midi/soundfont.h"

#include <algorithm>
#include <cstring>

namespace dx {
namespace {

// Divides a SoundFont file into its sample bytes and the rest without loading it: only chunk
// headers and type ids pass through the reader. One walk covers the top-level chunks, a nested one
// the "sdta" list, and the gaps around the samples found become the structure.
uint32_t littleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

bool isId(const uint8_t* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

// The chunks from begin to end, each as (its id, where its data starts, its size cut at end).
template <class Visit>
void eachChunk(uint64_t begin, uint64_t end, const ByteReader& read, Visit visit) {
  uint64_t at = begin;
  while (at + 8 <= end) {
    uint8_t head[8];
    if (!read(at, head, sizeof head)) return;
    const uint64_t data = at + 8;
    // A chunk at 100 claiming 500 bytes with end at 200 is cut to 200 - 108 = 92, and the walk
    // then stops.
    const uint64_t size = std::min<uint64_t>(littleEndian32(head + 4), end - data);
    visit(head, data, size);
    at = data + size + (size & 1);  // chunks start on even offsets
  }
}

}  // namespace

uint64_t SoundFontLayout::structureBytes() const {
  uint64_t total = 0;
  for (const ByteSpan& span : structure) total += span.size;
  return total;
}

bool dxsoundfontlayout(uint64_t fileSize, const ByteReader& read, SoundFontLayout& layout) {
  layout = SoundFontLayout{};
  uint8_t form[12];
  if (fileSize < sizeof form || !read(0, form, sizeof form) || !isId(form, "RIFF") ||
      !isId(form + 8, "sfbk"))
    return false;
  // The RIFF size leaves out its own 8-byte header, hence the 8 added.
  const uint64_t end = std::min<uint64_t>(fileSize, uint64_t{8} + littleEndian32(form + 4));
  eachChunk(sizeof form, end, read, [&](const uint8_t* id, uint64_t data, uint64_t size) {
    uint8_t type[4];
    if (!isId(id, "LIST") || size < 4 || !read(data, type, sizeof type) || !isId(type, "sdta"))
      return;
    eachChunk(data + 4, data + size, read, [&](const uint8_t* inner, uint64_t at, uint64_t length) {
      if ((isId(inner, "smpl") || isId(inner, "sm24")) && length > 0)
        layout.samples.push_back({at, length});
    });
  });
  uint64_t from = 0;
  // Samples at 200 (300 bytes) and 508 (100 bytes) in a file of 1000 leave {0, 200}, {500, 8} and,
  // after the loop, {608, 392}.
  for (const ByteSpan& samples : layout.samples) {
    if (samples.offset > from) layout.structure.push_back({from, samples.offset - from});
    from = samples.offset + samples.size;
  }
  if (fileSize > from) layout.structure.push_back({from, fileSize - from});
  return true;
}

}  // namespace dx
