// The DIB decoder: a device-independent bitmap (header, masks, colour table, pixels) to exact
// 24-bit colours. Pure: reads only the bytes it is given and never past the sizes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dx::dib {

enum Compression : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

// Pictures larger than this are refused before any pixel memory is taken.
inline constexpr int maxSide = 16384;
inline constexpr int64_t maxPixels = int64_t{1} << 24;

// What the header says, after checking it.
struct Header {
  uint32_t headerSize = 0;  // 12 (core header), 40, or a longer info header
  int width = 0;
  int height = 0;        // rows, always positive
  bool topDown = false;  // rows stored top to bottom (negative height in the file)
  int bitCount = 0;
  uint32_t compression = BI_RGB;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;  // for 16 and 32 bits
  size_t tableOffset = 0;                             // from the header's start
  size_t tableEntries = 0;       // as declared (what a packed DIB's pixel offset counts)
  size_t entryBytes = 4;         // 3 for the core header
  size_t packedPixelOffset = 0;  // where the pixels of a packed DIB begin
};

// Why a DIB was refused.
enum class Failure {
  none,
  truncatedHeader,    // the header or its colour table is cut off
  unsupportedHeader,  // a header size that is neither 12 nor 40 or more
  badSize,            // width or height of 0 or less
  tooLarge,           // more than maxSide a side or maxPixels in all
  unsupportedFormat,  // a bit count and compression that do not go together
  truncatedPixels,    // uncompressed rows missing
};

// Reads and checks the header; headerBytes covers the header and what follows it (masks,
// colour table, for a packed DIB also the pixels).
Failure readHeader(const uint8_t* header, size_t headerBytes, Header& out);

// Exact colours, rows top to bottom, 3 bytes a pixel in the order red, green, blue.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Decodes the pixels. Run-length codes that skip pixels, runs past a row's end (cut off),
// data that ends early and colour indices beyond the table all leave pixels black.
// Uncompressed pixels must all be there (the last row's padding may be missing).
Failure decode(const uint8_t* header, size_t headerBytes, const uint8_t* pixels, size_t pixelBytes,
               Image& out);

}  // namespace dx::dib
