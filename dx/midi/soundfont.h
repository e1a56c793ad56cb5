// The layout of a SoundFont file: which bytes are sample data and which are its structure (the
// header, the INFO list and the preset tables). Pure: the bytes come through a reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dx {

struct ByteSpan {
  uint64_t offset = 0, size = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

struct SoundFontLayout {
  // The data of the "smpl" and "sm24" chunks of the "sdta" list, in file order, inside the file.
  std::vector<ByteSpan> samples;
  // Every other byte of the file, in order: together with samples the whole file.
  std::vector<ByteSpan> structure;
  uint64_t structureBytes() const;
};

// Reads exactly size bytes at offset into the buffer; false when they are not all there.
using ByteReader = std::function<bool(uint64_t offset, void* into, size_t size)>;

// Walks the RIFF chunks of a file of fileSize bytes. False when it is not a SoundFont (no
// "RIFF" form of type "sfbk" at its start). Chunks running past the end are cut at the end; a
// file without sample chunks is all structure.
bool dxsoundfontlayout(uint64_t fileSize, const ByteReader& read, SoundFontLayout& layout);

}  // namespace dx
