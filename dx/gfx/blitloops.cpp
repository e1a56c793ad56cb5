// Word-wise pixel loops for the blits, with their per-pixel references.
//
// The keyed copy works on 64-bit words (8, 4 or 2 pixels): a word whose pixels are all 0 is
// skipped, a word without 0 pixels is stored whole, and a mixed word is merged through a
// per-pixel mask. 24-bit pixels do not divide a word, so they go in groups of 8 (three words)
// with the same skip and store-whole tests and a per-pixel merge for mixed groups.
// Where the processor has vectors, the keyed copy runs in dx/simd/keyed* instead; these loops
// remain for DX_SIMD=off and other processors.
#include "dx/gfx/blitloops.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "dx/simd/keyed.h"

namespace dx::blit {

namespace {

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

uint32_t readPixel(const uint8_t* p, int bytesPerPixel) {
  uint32_t v = 0;
  std::memcpy(&v, p, bytesPerPixel);
  return v;
}
void writePixel(uint8_t* p, uint32_t v, int bytesPerPixel) { std::memcpy(p, &v, bytesPerPixel); }

// Per lane width (bits): the lane's value without its top bit, and its top bit.
template <int LaneBits>
struct Lanes;
template <>
struct Lanes<8> {
  static constexpr uint64_t low = 0x7F7F7F7F7F7F7F7Full, top = 0x8080808080808080ull;
  static constexpr uint64_t full = 0xFF;
};
template <>
struct Lanes<16> {
  static constexpr uint64_t low = 0x7FFF7FFF7FFF7FFFull, top = 0x8000800080008000ull;
  static constexpr uint64_t full = 0xFFFF;
};
template <>
struct Lanes<32> {
  static constexpr uint64_t low = 0x7FFFFFFF7FFFFFFFull, top = 0x8000000080000000ull;
  static constexpr uint64_t full = 0xFFFFFFFF;
};

// All ones in every lane of v that is not 0. Adding the low bits cannot carry out of a lane.
template <int LaneBits>
uint64_t nonZeroLanes(uint64_t v) {
  using L = Lanes<LaneBits>;
  const uint64_t topBits = (((v & L::low) + L::low) | v) & L::top;
  return (topBits >> (LaneBits - 1)) * L::full;
}

template <int LaneBits>
void copyKeyedRow(uint8_t* dst, const uint8_t* src, int width) {
  constexpr int bytesPerPixel = LaneBits / 8;
  constexpr int pixelsPerWord = 8 / bytesPerPixel;
  int x = 0;
  for (; x + pixelsPerWord <= width; x += pixelsPerWord) {
    const uint64_t s = load64(src + x * bytesPerPixel);
    if (s == 0) continue;
    const uint64_t mask = nonZeroLanes<LaneBits>(s);
    uint8_t* d = dst + x * bytesPerPixel;
    store64(d, mask == ~0ull ? s : (s & mask) | (load64(d) & ~mask));
  }
  for (; x < width; ++x) {
    const uint32_t v = readPixel(src + x * bytesPerPixel, bytesPerPixel);
    if (v != 0) writePixel(dst + x * bytesPerPixel, v, bytesPerPixel);
  }
}

// True when some byte of v is 0 (the borrow of v - 1 reaches a byte's top bit only there).
bool hasZeroByte(uint64_t v) {
  return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

bool hasZeroPixel24(const uint8_t* p, int count) {
  if (count == 8 && !hasZeroByte(load64(p)) && !hasZeroByte(load64(p + 8)) &&
      !hasZeroByte(load64(p + 16)))
    return false;  // no zero byte, so no zero pixel
  for (int i = 0; i < count; ++i, p += 3) {
    if ((p[0] | p[1] | p[2]) == 0) return true;
  }
  return false;
}

void copyKeyedRow24(uint8_t* dst, const uint8_t* src, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const uint8_t* s = src + x * 3;
    if ((load64(s) | load64(s + 8) | load64(s + 16)) == 0) continue;
    uint8_t* d = dst + x * 3;
    if (!hasZeroPixel24(s, 8)) {
      std::memcpy(d, s, 24);
      continue;
    }
    for (int i = 0; i < 8; ++i) {
      if ((s[i * 3] | s[i * 3 + 1] | s[i * 3 + 2]) != 0) std::memcpy(d + i * 3, s + i * 3, 3);
    }
  }
  for (; x < width; ++x) {
    const uint8_t* s = src + x * 3;
    if ((s[0] | s[1] | s[2]) != 0) std::memcpy(dst + x * 3, s, 3);
  }
}

}  // namespace

void copyKeyed(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width, int height,
               int bytesPerPixel) {
  if (simd::copyKeyedVector(dst, dstPitch, src, srcPitch, width, height, bytesPerPixel)) return;
  for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
    switch (bytesPerPixel) {
      case 1:
        copyKeyedRow<8>(dst, src, width);
        break;
      case 2:
        copyKeyedRow<16>(dst, src, width);
        break;
      case 3:
        copyKeyedRow24(dst, src, width);
        break;
      case 4:
        copyKeyedRow<32>(dst, src, width);
        break;
      default:
        return;
    }
  }
}

void copyKeyedReference(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                        int height, int bytesPerPixel) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t v = readPixel(src + y * srcPitch + x * bytesPerPixel, bytesPerPixel);
      if (v != 0) writePixel(dst + y * dstPitch + x * bytesPerPixel, v, bytesPerPixel);
    }
  }
}

void copySolid(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width, int height,
               int bytesPerPixel) {
  const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
  for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
    std::memmove(dst, src, rowBytes);  // a grab of the back buffer onto itself may overlap
  }
}

void copySolidReference(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                        int height, int bytesPerPixel) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      writePixel(dst + y * dstPitch + x * bytesPerPixel,
                 readPixel(src + y * srcPitch + x * bytesPerPixel, bytesPerPixel), bytesPerPixel);
    }
  }
}

void fillSolid(uint8_t* dst, int pitch, int width, int height, int bytesPerPixel, uint32_t colour) {
  if (width <= 0 || height <= 0) return;
  const uint32_t pixelMask = bytesPerPixel == 4 ? 0xFFFFFFFFu : (1u << (8 * bytesPerPixel)) - 1;
  const uint32_t v = colour & pixelMask;
  // One row holds the colour repeated; every row is a copy of it.
  std::vector<uint8_t> row(static_cast<size_t>(width) * bytesPerPixel);
  if (bytesPerPixel == 1) {
    std::memset(row.data(), static_cast<int>(v), row.size());
  } else {
    for (int x = 0; x < width; ++x) writePixel(row.data() + x * bytesPerPixel, v, bytesPerPixel);
  }
  for (int y = 0; y < height; ++y, dst += pitch) std::memcpy(dst, row.data(), row.size());
}

void fillSolidReference(uint8_t* dst, int pitch, int width, int height, int bytesPerPixel,
                        uint32_t colour) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      writePixel(dst + y * pitch + x * bytesPerPixel, colour, bytesPerPixel);
  }
}

int scaledSourceIndex(int i, int sourceSize, int destinationSize) {
  // The source pixel under the destination pixel's centre.
  return static_cast<int>((2 * static_cast<int64_t>(i) + 1) * sourceSize /
                          (2 * static_cast<int64_t>(destinationSize)));
}

void copyScaledKeyed(uint8_t* dst, int dstPitch, int dstWidth, int dstHeight, const uint8_t* src,
                     int srcPitch, int srcWidth, int srcHeight, int bytesPerPixel) {
  if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return;
  std::vector<int> columnOffset(dstWidth);
  for (int i = 0; i < dstWidth; ++i) {
    columnOffset[i] = scaledSourceIndex(i, srcWidth, dstWidth) * bytesPerPixel;
  }
  for (int j = 0; j < dstHeight; ++j, dst += dstPitch) {
    const uint8_t* srcRow =
        src + static_cast<ptrdiff_t>(scaledSourceIndex(j, srcHeight, dstHeight)) * srcPitch;
    for (int i = 0; i < dstWidth; ++i) {
      const uint32_t v = readPixel(srcRow + columnOffset[i], bytesPerPixel);
      if (v != 0) writePixel(dst + i * bytesPerPixel, v, bytesPerPixel);
    }
  }
}

}  // namespace dx::blit
