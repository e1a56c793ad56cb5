// Run-length packed DIBs, 32-bit DIBs and cursor files, written and read back byte by byte.
#include "dib.h"

#include <stdexcept>

namespace picgen {
namespace {

// Values of the compression field in a BITMAPINFOHEADER.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2;

// Low byte first, as DIB and cursor files require; bits above the sixteenth are dropped.
void put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Does no bounds check: the caller must know that at + 3 is inside the data.
uint32_t get32(const Bytes& in, size_t at) {
  return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 |
         uint32_t(in[at + 3]) << 24;
}

// Writes the 40 bytes of a BITMAPINFOHEADER in file order. A positive height means the rows are
// stored bottom to top, which is how the callers here write them.
void putInfoHeader(Bytes& out, int width, int height, int bits, uint32_t compression,
                   uint32_t imageSize, uint32_t colours) {
  put32(out, 40);
  put32(out, uint32_t(width));
  put32(out, uint32_t(height));
  // The number of planes, which the format fixes at 1.
  put16(out, 1);
  put16(out, uint32_t(bits));
  put32(out, compression);
  put32(out, imageSize);
  put32(out, 2835);  // 72 dots per inch
  put32(out, 2835);
  put32(out, colours);
  put32(out, 0);
}

// Length of the run of equal values starting at i, from 1 to limit; i must be below width.
int runAt(const uint8_t* row, int width, int i, int limit) {
  int n = 1;
  while (i + n < width && n < limit && row[i + n] == row[i]) ++n;
  return n;
}

// Both encoders: runs of three or more become one code, shorter stretches go out as
// absolute blocks when they are long enough, otherwise as runs of one or two.
template <typename EmitRun, typename EmitAbsolute>
void encodeRow(const uint8_t* row, int width, EmitRun emitRun, EmitAbsolute emitAbsolute) {
  int i = 0;
  while (i < width) {
    // The count has to fit in one byte, hence 255; a run of 300 becomes 255 and 45.
    int run = runAt(row, width, i, 255);
    if (run >= 3) {
      emitRun(row[i], run);
      i += run;
      continue;
    }
    int start = i;
    // Gathers pixels until a run worth its own code begins. For 5 5 7 8 8 8 it takes the pair and
    // the 7, stops at the 8s, and sends 5 5 7 as a block before the run of three.
    while (i < width && i - start < 255) {
      int r = runAt(row, width, i, 255);
      if (r >= 3) break;
      // Cuts a pair that would pass the limit: with 254 gathered, one of its two pixels is taken
      // and the other starts the next stretch.
      i += std::min(r, 255 - (i - start));
    }
    int n = i - start;
    // A block needs at least three pixels because a zero byte followed by 0, 1 or 2 means end of
    // line, end of bitmap or a skip.
    if (n >= 3) {
      emitAbsolute(row + start, n);
    } else {
      for (int k = 0; k < n; ++k) emitRun(row[start + k], 1);
    }
  }
}

}  // namespace

// Four 9s become 04 09; the pixels 1 2 3 become 00 03 01 02 03 00, the last byte being padding.
Bytes encodeRle8Row(const uint8_t* row, int width) {
  Bytes out;
  encodeRow(
      row, width,
      [&](uint8_t v, int n) {
        out.push_back(uint8_t(n));
        out.push_back(v);
      },
      [&](const uint8_t* p, int n) {
        out.push_back(0);
        out.push_back(uint8_t(n));
        out.insert(out.end(), p, p + n);
        if (n & 1) out.push_back(0);  // blocks end on a 16-bit boundary
      });
  return out;
}

// Counts are in pixels, not bytes: the pixels 1 2 3 become 00 03 12 30, where the last half byte
// is filler.
Bytes encodeRle4Row(const uint8_t* row, int width) {
  Bytes out;
  encodeRow(
      row, width,
      [&](uint8_t v, int n) {
        out.push_back(uint8_t(n));
        // A decoder alternates between the high and low halves, so a run of one colour needs it in
        // both.
        out.push_back(uint8_t((v & 15) << 4 | (v & 15)));
      },
      [&](const uint8_t* p, int n) {
        out.push_back(0);
        out.push_back(uint8_t(n));
        int bytes = (n + 1) / 2;
        for (int k = 0; k < bytes; ++k) {
          uint8_t hi = p[2 * k] & 15;
          uint8_t lo = 2 * k + 1 < n ? (p[2 * k + 1] & 15) : 0;
          out.push_back(uint8_t(hi << 4 | lo));
        }
        // Five pixels take three bytes, so one more brings the block to a 16-bit boundary.
        if (bytes & 1) out.push_back(0);
      });
  return out;
}

Bytes packRleDib(const Indexed& picture, int bits) {
  if (bits != 8 && bits != 4) throw std::invalid_argument("run-length DIBs have 4 or 8 bits");
  const size_t tableSize = size_t(1) << bits;
  if (picture.palette.empty() || picture.palette.size() > tableSize)
    throw std::invalid_argument("colour table does not fit");
  // With at most 16 colours in the 4-bit form, this check also ensures that the encoder's masking
  // with 15 loses nothing.
  for (uint8_t v : picture.indices)
    if (v >= picture.palette.size()) throw std::invalid_argument("index outside the colour table");

  // The rows are encoded before the header is written because the header holds their total size.
  Bytes pixels;
  for (int y = picture.height - 1; y >= 0; --y) {  // bottom row first
    const uint8_t* row = picture.indices.data() + size_t(y) * picture.width;
    Bytes codes = bits == 8 ? encodeRle8Row(row, picture.width) : encodeRle4Row(row, picture.width);
    pixels.insert(pixels.end(), codes.begin(), codes.end());
    pixels.push_back(0);
    pixels.push_back(y == 0 ? 1 : 0);  // end of bitmap after the top row, else end of line
  }

  Bytes out;
  putInfoHeader(out, picture.width, picture.height, bits, bits == 8 ? kBiRle8 : kBiRle4,
                uint32_t(pixels.size()), uint32_t(tableSize));
  for (size_t i = 0; i < tableSize; ++i) {
    // Unused entries are filled with the key colour, so the table always has the full length
    // announced in the header.
    Rgb c = i < picture.palette.size() ? picture.palette[i] : kKey;
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::optional<Indexed> unpackRleDib(const Bytes& dib) {
  // The size test comes first because the fixed header fields below are read unchecked.
  if (dib.size() < 40 || get32(dib, 0) != 40) return std::nullopt;
  const int width = int(get32(dib, 4));
  const int height = int(get32(dib, 8));
  const int bits = dib[14] | dib[15] << 8;
  const uint32_t compression = get32(dib, 16);
  // Bounds the memory claimed by a damaged header, and refuses negative heights, which mark
  // top-down pictures.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return std::nullopt;
  if (!((bits == 8 && compression == kBiRle8) || (bits == 4 && compression == kBiRle4)))
    return std::nullopt;
  size_t colours = get32(dib, 32);
  // Zero in this field stands for a full table: 256 or 16 colours.
  if (colours == 0) colours = size_t(1) << bits;
  if (colours > (size_t(1) << bits) || dib.size() < 40 + 4 * colours) return std::nullopt;

  Indexed out;
  out.width = width;
  out.height = height;
  for (size_t i = 0; i < colours; ++i)
    out.palette.push_back({dib[40 + 4 * i + 2], dib[40 + 4 * i + 1], dib[40 + 4 * i]});
  out.indices.assign(size_t(width) * height, 0);

  size_t at = 40 + 4 * colours;
  int x = 0, y = height - 1;  // y counts image rows from the top; the data starts at the bottom
  // Pixels past the right edge are dropped while x still advances, so an overlong line cannot
  // spill into the next row.
  auto put = [&](uint8_t v) {
    if (x < width && y >= 0) out.indices[size_t(y) * width + x] = v;
    ++x;
  };
  while (true) {
    if (at + 2 > dib.size()) return std::nullopt;
    uint8_t count = dib[at], value = dib[at + 1];
    at += 2;
    if (count > 0) {
      // In the 4-bit form the halves alternate: count 5 with value 0x12 gives 1 2 1 2 1.
      for (int k = 0; k < count; ++k) put(bits == 8 ? value : (k & 1 ? value & 15 : value >> 4));
    } else if (value == 0) {
      x = 0;
      --y;
    } else if (value == 1) {
      return out;
    } else if (value == 2) {
      if (at + 2 > dib.size()) return std::nullopt;
      // A skip moves right and up the picture; up is a smaller y here.
      x += dib[at];
      y -= dib[at + 1];
      at += 2;
    } else {
      // The value is at least 3 here and counts pixels. Five 4-bit pixels fill 3 bytes, and 4 are
      // stepped over with the padding.
      size_t bytes = bits == 8 ? value : (value + 1u) / 2;
      size_t padded = (bytes + 1) & ~size_t(1);
      if (at + padded > dib.size()) return std::nullopt;
      for (int k = 0; k < value; ++k)
        put(bits == 8 ? dib[at + k] : (k & 1 ? dib[at + k / 2] & 15 : dib[at + k / 2] >> 4));
      at += padded;
    }
    // Row -1 is allowed because an end of line may follow the top row before the end of bitmap;
    // going further up is an error.
    if (y < -1) return std::nullopt;
  }
}

// Four-byte pixels keep each row on a 32-bit boundary, so no row padding is needed.
Bytes pack32Dib(const Image& picture) {
  Bytes out;
  putInfoHeader(out, picture.width, picture.height, 32, kBiRgb, uint32_t(picture.pixels.size() * 4),
                0);
  for (int y = picture.height - 1; y >= 0; --y)
    for (int x = 0; x < picture.width; ++x) {
      Rgba c = picture.at(x, y);
      out.insert(out.end(), {c.b, c.g, c.r, c.a});
    }
  return out;
}

Bytes packCursor(const std::vector<uint8_t>& mask, int hotX, int hotY) {
  constexpr int kSide = 32, kRowBytes = 4;
  if (mask.size() != size_t(kSide * kSide)) throw std::invalid_argument("cursor is 32 x 32");
  Bytes image;
  // The header gives twice the real height because the colour and transparency masks are stacked
  // in one image.
  putInfoHeader(image, kSide, 2 * kSide, 1, kBiRgb, 2 * kSide * kRowBytes, 2);
  image.insert(image.end(), {0, 0, 0, 0, 255, 255, 255, 0});  // black, white
  Bytes xorRows, andRows;
  for (int y = kSide - 1; y >= 0; --y)
    for (int byte = 0; byte < kRowBytes; ++byte) {
      uint8_t xorBits = 0, andBits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        uint8_t m = mask[size_t(y) * kSide + byte * 8 + bit];
        // Transparent sets the AND bit and keeps the screen; white clears it and sets the XOR bit;
        // black leaves both clear. The leftmost pixel is the highest bit.
        if (m == 0) andBits |= uint8_t(0x80 >> bit);
        if (m == 2) xorBits |= uint8_t(0x80 >> bit);
      }
      xorRows.push_back(xorBits);
      andRows.push_back(andBits);
    }
  // The XOR rows must come before the AND rows.
  image.insert(image.end(), xorRows.begin(), xorRows.end());
  image.insert(image.end(), andRows.begin(), andRows.end());

  Bytes out;
  put16(out, 0);
  put16(out, 2);  // a cursor
  put16(out, 1);
  out.insert(out.end(), {kSide, kSide, 2, 0});
  put16(out, uint32_t(hotX));
  put16(out, uint32_t(hotY));
  put32(out, uint32_t(image.size()));
  // The image starts at byte 22, after the 6-byte file header and one 16-byte directory entry.
  put32(out, 6 + 16);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace picgen
