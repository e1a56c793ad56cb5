// The DIB decoder: every bit count (1, 4, 8, 16, 24, 32), uncompressed, run-length (8 and 4 bits)
// and bit-field layouts, both row orders, the 12-byte core header and the longer info headers.
#include "dx/gfx/dib.h"

#include <bit>
#include <cstring>

namespace dx::dib {

namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool formatAccepted(int bitCount, uint32_t compression) {
  switch (compression) {
    case BI_RGB:
      return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
             bitCount == 32;
    case BI_RLE8:
      return bitCount == 8;
    case BI_RLE4:
      return bitCount == 4;
    case BI_BITFIELDS:
      return bitCount == 16 || bitCount == 32;
    default:
      return false;
  }
}

// One channel of a bit-field pixel widened to 8 bits; narrower fields repeat their top bits
// (5 bits: x << 3 | x >> 2), wider ones keep their top 8.
struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = 32 - std::countl_zero(m) - shift;
  }
  uint8_t operator()(uint32_t pixel) const {
    if (bits == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits) out |= (v << (8 - bits)) >> filled;
    return static_cast<uint8_t>(out);
  }
};

struct Palette {
  uint8_t rgb[256][3] = {};
  int count = 0;  // entries present; indices at or above it are black
};

class Writer {
 public:
  Writer(Image& image, bool topDown) : image_(image), topDown_(topDown) {}
  // row counts in storage order (0 = the first stored row)
  void put(int x, int row, const uint8_t* rgb) {
    if (x < 0 || x >= image_.width || row < 0 || row >= image_.height) return;
    const int y = topDown_ ? row : image_.height - 1 - row;
    std::memcpy(&image_.rgb[(static_cast<size_t>(y) * image_.width + x) * 3], rgb, 3);
  }

 private:
  Image& image_;
  bool topDown_;
};

void decodeIndexedRows(const Header& h, const Palette& pal, const uint8_t* pixels, size_t stride,
                       Writer& out) {
  static const uint8_t black[3] = {0, 0, 0};
  const int perByte = 8 / h.bitCount;
  const unsigned valueMask = (1u << h.bitCount) - 1;
  for (int row = 0; row < h.height; ++row) {
    const uint8_t* p = pixels + row * stride;
    for (int x = 0; x < h.width; ++x) {
      const int shift = 8 - h.bitCount * (x % perByte + 1);
      const unsigned index = (p[x / perByte] >> shift) & valueMask;
      out.put(x, row, static_cast<int>(index) < pal.count ? pal.rgb[index] : black);
    }
  }
}

void decodeFieldRows(const Header& h, const uint8_t* pixels, size_t stride, Writer& out) {
  const Channel red(h.redMask), green(h.greenMask), blue(h.blueMask);
  const int bytes = h.bitCount / 8;
  for (int row = 0; row < h.height; ++row) {
    const uint8_t* p = pixels + row * stride;
    for (int x = 0; x < h.width; ++x, p += bytes) {
      const uint32_t v = bytes == 2 ? u16(p) : u32(p);
      const uint8_t rgb[3] = {red(v), green(v), blue(v)};
      out.put(x, row, rgb);
    }
  }
}

void decodeBgrRows(const Header& h, const uint8_t* pixels, size_t stride, Writer& out) {
  for (int row = 0; row < h.height; ++row) {
    const uint8_t* p = pixels + row * stride;
    for (int x = 0; x < h.width; ++x, p += 3) {
      const uint8_t rgb[3] = {p[2], p[1], p[0]};
      out.put(x, row, rgb);
    }
  }
}

// Run-length codes, 8 or 4 bits a pixel. Every read is checked against the end of the data.
void decodeRunLength(const Header& h, const Palette& pal, const uint8_t* data, size_t size,
                     Writer& out) {
  static const uint8_t black[3] = {0, 0, 0};
  const bool four = h.compression == BI_RLE4;
  auto colour = [&](unsigned index) {
    return static_cast<int>(index) < pal.count ? pal.rgb[index] : black;
  };
  size_t at = 0;
  int x = 0, row = 0;
  while (at + 2 <= size && row < h.height) {
    const unsigned count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {  // a run of count pixels; past the row's end they are cut off
      for (unsigned i = 0; i < count && x < h.width; ++i, ++x) {
        const unsigned index = four ? (i % 2 == 0 ? value >> 4 : value & 15) : value;
        out.put(x, row, colour(index));
      }
      continue;
    }
    if (value == 0) {  // end of row
      x = 0;
      ++row;
    } else if (value == 1) {  // end of picture
      return;
    } else if (value == 2) {  // move right and up; the skipped pixels stay black
      if (at + 2 > size) return;
      x += data[at];
      row += data[at + 1];
      at += 2;
    } else {  // value literal pixels, padded to a 16-bit boundary
      const size_t bytes = four ? (value + 1) / 2 : value;
      if (at + bytes > size) return;
      for (unsigned i = 0; i < value; ++i) {
        const unsigned index =
            four ? (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 15) : data[at + i];
        if (x < h.width) out.put(x, row, colour(index));
        ++x;
      }
      at += (bytes + 1) / 2 * 2;
    }
  }
}

}  // namespace

Failure readHeader(const uint8_t* p, size_t n, Header& h) {
  h = Header{};
  if (n < 4) return Failure::truncatedHeader;
  h.headerSize = u32(p);
  int64_t width = 0, height = 0;
  if (h.headerSize == 12) {
    if (n < 12) return Failure::truncatedHeader;
    width = u16(p + 4);
    height = u16(p + 6);
    h.bitCount = u16(p + 10);
    h.compression = BI_RGB;
    h.entryBytes = 3;
  } else if (h.headerSize >= 40) {
    if (n < h.headerSize) return Failure::truncatedHeader;
    width = static_cast<int32_t>(u32(p + 4));
    height = static_cast<int32_t>(u32(p + 8));
    h.bitCount = u16(p + 14);
    h.compression = u32(p + 16);
  } else {
    return Failure::unsupportedHeader;
  }
  h.topDown = height < 0;
  if (height < 0) height = -height;  // 64 bits: the most negative height cannot overflow
  if (width <= 0 || height <= 0) return Failure::badSize;
  if (width > maxSide || height > maxSide || width * height > maxPixels) return Failure::tooLarge;
  h.width = static_cast<int>(width);
  h.height = static_cast<int>(height);
  if (!formatAccepted(h.bitCount, h.compression)) return Failure::unsupportedFormat;
  // Only uncompressed rows may be stored top to bottom.
  if (h.topDown && (h.compression == BI_RLE8 || h.compression == BI_RLE4)) {
    return Failure::unsupportedFormat;
  }

  size_t after = h.headerSize;
  if (h.compression == BI_BITFIELDS) {
    // A 40-byte header is followed by the three masks; longer headers hold them.
    const size_t masksAt = 40;
    if (h.headerSize == 40) after += 12;
    if (n < masksAt + 12) return Failure::truncatedHeader;
    h.redMask = u32(p + masksAt);
    h.greenMask = u32(p + masksAt + 4);
    h.blueMask = u32(p + masksAt + 8);
  } else if (h.bitCount == 16) {
    h.redMask = 0x7C00, h.greenMask = 0x03E0, h.blueMask = 0x001F;
  } else if (h.bitCount == 32) {
    h.redMask = 0xFF0000, h.greenMask = 0xFF00, h.blueMask = 0xFF;
  }
  h.tableOffset = after;
  const uint32_t used = h.headerSize == 12 ? 0 : u32(p + 32);
  if (used != 0) {
    h.tableEntries = used;
  } else if (h.bitCount <= 8) {
    h.tableEntries = size_t{1} << h.bitCount;
  }
  // The table's entries beyond what the pixels can index are never read, but a packed DIB's
  // pixels still come after all of them.
  if (h.tableEntries > (SIZE_MAX - after) / h.entryBytes) return Failure::truncatedHeader;
  h.packedPixelOffset = after + h.tableEntries * h.entryBytes;
  return Failure::none;
}

Failure decode(const uint8_t* header, size_t headerBytes, const uint8_t* pixels, size_t pixelBytes,
               Image& image) {
  Header h;
  if (Failure f = readHeader(header, headerBytes, h); f != Failure::none) return f;

  Palette pal;
  if (h.bitCount <= 8) {
    const size_t wanted = std::min<size_t>(h.tableEntries, size_t{1} << h.bitCount);
    if (h.tableOffset + wanted * h.entryBytes > headerBytes) return Failure::truncatedHeader;
    for (size_t i = 0; i < wanted; ++i) {
      const uint8_t* e = header + h.tableOffset + i * h.entryBytes;  // blue, green, red
      pal.rgb[i][0] = e[2];
      pal.rgb[i][1] = e[1];
      pal.rgb[i][2] = e[0];
    }
    pal.count = static_cast<int>(wanted);
  }

  const bool compressed = h.compression == BI_RLE8 || h.compression == BI_RLE4;
  const size_t stride = (static_cast<size_t>(h.width) * h.bitCount + 31) / 32 * 4;
  if (!compressed) {
    const size_t lastRow = (static_cast<size_t>(h.width) * h.bitCount + 7) / 8;
    if (pixelBytes < stride * (h.height - 1) + lastRow) return Failure::truncatedPixels;
  }

  image.width = h.width;
  image.height = h.height;
  image.rgb.assign(static_cast<size_t>(h.width) * h.height * 3, 0);
  Writer out(image, h.topDown);
  if (compressed) {
    decodeRunLength(h, pal, pixels, pixelBytes, out);
  } else if (h.bitCount <= 8) {
    decodeIndexedRows(h, pal, pixels, stride, out);
  } else if (h.bitCount == 24) {
    decodeBgrRows(h, pixels, stride, out);
  } else {
    decodeFieldRows(h, pixels, stride, out);
  }
  return Failure::none;
}

}  // namespace dx::dib
