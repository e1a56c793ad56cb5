// Damaged and hostile DIBs: refused with a reason, or decoded to a safe picture, never read
// past the bytes given (the sanitizer build checks every read).
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "bmpfiles.h"
#include "dx/gfx/dib.h"

namespace dx {
namespace {

using dib::Failure;
using testbmp::Dib;

// Decodes a packed DIB held in a buffer of exactly its size.
Failure decodePacked(const std::vector<uint8_t>& packed, dib::Image& image) {
  // The bytes are copied into two vectors of exact size, so a read past the header or the pixels
  // leaves its allocation instead of landing in the neighbouring part, where the sanitizer could
  // not see it.
  dib::Header h;
  if (Failure f = dib::readHeader(packed.data(), packed.size(), h); f != Failure::none) return f;
  // Must come before the copies below: with an offset larger than the buffer, packed.begin() +
  // offset would already be out of range. An offset equal to the size passes and gives an empty
  // pixel buffer.
  if (h.packedPixelOffset > packed.size()) return Failure::truncatedHeader;
  const std::vector<uint8_t> pixels(packed.begin() + static_cast<ptrdiff_t>(h.packedPixelOffset),
                                    packed.end());
  const std::vector<uint8_t> header(packed.begin(),
                                    packed.begin() + static_cast<ptrdiff_t>(h.packedPixelOffset));
  return dib::decode(header.data(), header.size(), pixels.data(), pixels.size(), image);
}

// Entry i is grey level i, so a test can read a decoded pixel back as the palette index that
// produced it. n may be at most 256, or the levels wrap.
std::vector<testbmp::Colour> greyTable(int n) {
  std::vector<testbmp::Colour> t;
  for (int i = 0; i < n; ++i)
    t.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  return t;
}

// The size and the codes are independent: w and h may be huge while codes holds two bytes. The
// full 256-entry table makes every index byte valid, so only the codes or the size can be at
// fault.
Dib rle8(int w, int h, std::vector<uint8_t> codes) {
  Dib d;
  d.width = w;
  d.height = h;
  d.bitCount = 8;
  d.compression = dib::BI_RLE8;
  d.table = greyTable(256);
  d.pixels = std::move(codes);
  return d;
}

Dib rgb24(int w, int h) {
  Dib d;
  d.width = w;
  d.height = h;
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets (15 + 3) / 4 * 4 =
  // 16. Padding has the same value as the pixels.
  d.pixels.assign(static_cast<size_t>((w * 3 + 3) / 4 * 4) * h, 0x40);
  return d;
}

struct RefusedCase {
  const char* name;
  std::vector<uint8_t> packed;
  Failure reason;
};

std::vector<RefusedCase> refusedCases() {
  std::vector<RefusedCase> cases;
  // The picture is taken by value and changed before packing, so the packed bytes carry the
  // altered fields while the pixels keep the size they were built with unless the change touches
  // them too.
  auto with = [](Dib d, auto change) {
    change(d);
    return d.packed();
  };
  // Too short even for the 4-byte size field that starts every DIB header.
  cases.push_back({"three bytes", {40, 0, 0}, Failure::truncatedHeader});
  {
    auto v = rgb24(2, 2).packed();
    v.resize(30);
    cases.push_back({"header cut", v, Failure::truncatedHeader});
  }
  {
    auto v = rgb24(2, 2).packed();
    // The first four bytes are the header's own size. Each push_back copies v, so the second
    // overwrite does not alter the case stored before it.
    testbmp::set32(v, 0, 20);
    cases.push_back({"header size 20", v, Failure::unsupportedHeader});
    testbmp::set32(v, 0, 0xFFFFFFFF);
    cases.push_back({"header size beyond the data", v, Failure::truncatedHeader});
  }
  cases.push_back({"width 0", with(rgb24(2, 2), [](Dib& d) { d.width = 0; }), Failure::badSize});
  cases.push_back(
      {"width negative", with(rgb24(2, 2), [](Dib& d) { d.width = -3; }), Failure::badSize});
  cases.push_back({"height 0", with(rgb24(2, 2), [](Dib& d) { d.height = 0; }), Failure::badSize});
  // The magnitude of INT32_MIN does not fit in an int32_t, so it cannot simply be negated like
  // other top-down heights. The expected reason is the size limit, not badSize.
  cases.push_back({"most negative height", with(rgb24(2, 2), [](Dib& d) { d.height = INT32_MIN; }),
                   Failure::tooLarge});
  // Run-length data has no minimum length, so missing pixel bytes cannot expose a false size; the
  // limit has to come from the dimensions. Here 100000 * 100000 is 10^10, which also overflows 32
  // bits.
  cases.push_back(
      {"huge run-length picture", rle8(100000, 100000, {0, 1}).packed(), Failure::tooLarge});
  // Only 16385 pixels in total, so this is refused for the length of its side alone.
  cases.push_back({"wide run-length picture", rle8(16385, 1, {0, 1}).packed(), Failure::tooLarge});
  // The opposite case: both sides are below 16385, but the area is one row more than 8192 x 4096 =
  // 33554432 pixels.
  cases.push_back({"too many pixels", rle8(8192, 4097, {0, 1}).packed(), Failure::tooLarge});
  cases.push_back({"bit count 7", with(rgb24(2, 2), [](Dib& d) { d.bitCount = 7; }),
                   Failure::unsupportedFormat});
  cases.push_back({"24 bits run-length",
                   with(rgb24(2, 2), [](Dib& d) { d.compression = dib::BI_RLE8; }),
                   Failure::unsupportedFormat});
  cases.push_back({"8 bits with 4-bit runs",
                   with(rle8(2, 2, {0, 1}), [](Dib& d) { d.compression = dib::BI_RLE4; }),
                   Failure::unsupportedFormat});
  cases.push_back({"embedded JPEG", with(rgb24(2, 2), [](Dib& d) { d.compression = 4; }),
                   Failure::unsupportedFormat});
  cases.push_back({"top-down run-length", with(rle8(2, 2, {0, 1}), [](Dib& d) { d.height = -2; }),
                   Failure::unsupportedFormat});
  cases.push_back({"bit fields without masks",
                   with(rgb24(2, 2),
                        [](Dib& d) {
                          d.bitCount = 16;
                          d.compression = dib::BI_BITFIELDS;
                          // The 16 pixel bytes of the 2 x 2 picture would otherwise lie where the
                          // 12 bytes of masks are expected and be taken for them.
                          d.pixels.clear();
                        }),
                   Failure::truncatedHeader});
  cases.push_back({"colour table cut off",
                   with(rle8(2, 2, {}),
                        [](Dib& d) {
                          d.table.resize(10);
                          // A count of 0 stands for the full table of the bit count, here 256
                          // entries, of which only 10 are present.
                          d.clrUsed = 0;
                        }),
                   Failure::truncatedHeader});
  cases.push_back({"colour count beyond everything",
                   with(rle8(2, 2, {}),
                        [](Dib& d) {
                          d.table.clear();
                          // In 32-bit arithmetic 40 + 4 * 0xFFFFFFFF wraps to 36, an offset that
                          // would seem to lie inside the data. The sum has to be made without
                          // wrapping.
                          d.clrUsed = 0xFFFFFFFF;
                        }),
                   Failure::truncatedHeader});
  // Of 64 bytes 47 remain: two full rows and 15 bytes of the third. The fourth row is missing
  // altogether, which goes beyond the missing padding accepted in LastRowWithoutPaddingIsAccepted.
  cases.push_back({"uncompressed rows missing",
                   with(rgb24(5, 4), [](Dib& d) { d.pixels.resize(d.pixels.size() - 16 - 1); }),
                   Failure::truncatedPixels});
  return cases;
}

TEST(DamagedDib, RefusedWithTheReason) {
  for (const RefusedCase& c : refusedCases()) {
    // A fresh image for each case, so that pixels from an earlier decode cannot hide an allocation
    // made before the refusal.
    dib::Image image;
    EXPECT_EQ(decodePacked(c.packed, image), c.reason) << c.name;
    EXPECT_TRUE(image.rgb.empty()) << c.name;  // no pixel memory taken
  }
}

TEST(DamagedDib, LastRowWithoutPaddingIsAccepted) {
  Dib d = rgb24(5, 4);
  d.pixels.resize(d.pixels.size() - 1);  // 5 x 3 = 15 bytes in a 16-byte row
  dib::Image image;
  EXPECT_EQ(decodePacked(d.packed(), image), Failure::none);
  EXPECT_EQ(image.rgb[image.rgb.size() - 1], 0x40);
}

// Grey level of pixel (x, y), top-down.
int grey(const dib::Image& image, int x, int y) {
  // Reads only the first of the three channels, which is enough because greyTable makes them
  // equal. x and y must lie inside the picture.
  return image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
}

// Excess pixels are dropped, not carried into the next row: of the run of 200 four are drawn, and
// if the rest wrapped, the top row would show 9 instead of 1 to 4.
TEST(DamagedDib, RunsPastTheRowAreCutOff) {
  // 4 x 2, bottom row first: a run of 200 of grey 9, end of row, a literal of 6, end of picture.
  const Dib d = rle8(4, 2, {200, 9, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 1});
  dib::Image image;
  ASSERT_EQ(decodePacked(d.packed(), image), Failure::none);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(grey(image, x, 1), 9);  // bottom row
  for (int x = 0; x < 4; ++x) EXPECT_EQ(grey(image, x, 0), x + 1);
}

// Faulty run-length codes do not make decoding fail. A literal whose bytes are not all there is
// dropped whole: after {2, 7} the cut literal leaves the third pixel 0, not 1. Codes after an end
// of picture are ignored.
TEST(DamagedDib, MovesAndEndsLeaveTheRestBlack) {
  struct Case {
    const char* name;
    std::vector<uint8_t> codes;
    std::vector<int> bottomRow;  // 3 pixels, then the top row is expected black
  };
  const Case cases[] = {
      {"move past the picture", {1, 7, 0, 2, 200, 200, 3, 8}, {7, 0, 0}},
      {"move cut off", {1, 7, 0, 2, 1}, {7, 0, 0}},
      {"literal cut off", {2, 7, 0, 5, 1, 2}, {7, 7, 0}},
      {"no end codes", {1, 7}, {7, 0, 0}},
      {"odd byte at the end", {2, 7, 0}, {7, 7, 0}},
      {"nothing at all", {}, {0, 0, 0}},
      {"end of picture first", {0, 1, 3, 9}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    dib::Image image;
    // Fatal on failure, because grey() would index an empty vector if decoding had been refused.
    ASSERT_EQ(decodePacked(rle8(3, 2, c.codes).packed(), image), Failure::none) << c.name;
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(grey(image, x, 1), c.bottomRow[x]) << c.name << " x " << x;
      EXPECT_EQ(grey(image, x, 0), 0) << c.name;
    }
  }
}

TEST(DamagedDib, ColourIndicesBeyondTheTableAreBlack) {
  Dib d;
  d.width = 4;
  d.height = 1;
  d.bitCount = 8;
  d.clrUsed = 2;
  d.table = {{10, 20, 30}, {40, 50, 60}};
  // With two table entries, index 2 is the first one outside and 255 the last possible. The valid
  // index 0 at the end shows that decoding goes on normally after them.
  d.pixels = {1, 2, 255, 0};
  dib::Image image;
  ASSERT_EQ(decodePacked(d.packed(), image), Failure::none);
  const std::vector<uint8_t> expected = {40, 50, 60, 0, 0, 0, 0, 0, 0, 10, 20, 30};
  EXPECT_EQ(image.rgb, expected);
}

// Random damage to valid pictures of every form: whatever comes out, nothing is read
// outside the buffers (the sanitizer build turns an overread into a failure).
TEST(DamagedDib, RandomDamageNeverReadsOutside) {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(rgb24(7, 5).packed());
  seeds.push_back(rle8(9, 6, {3, 1, 0, 4, 1, 2, 3, 4, 0, 0, 0, 2, 2, 1, 5, 5, 0, 1}).packed());
  {
    // Takes the 8-bit helper and overrides its depth, compression and table. The literal of 5
    // nibbles fills three bytes, 0x34 0x56 0x70, and the 0 after them pads it to an even length.
    Dib d = rle8(9, 6, {4, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 1});
    d.bitCount = 4;
    d.compression = dib::BI_RLE4;
    d.table = greyTable(16);
    seeds.push_back(d.packed());
  }
  {
    Dib d;
    d.width = 5;
    d.height = -3;
    d.bitCount = 16;
    d.compression = dib::BI_BITFIELDS;
    d.masks = {0xF800, 0x07E0, 0x001F};
    // Five 16-bit pixels take 10 bytes, padded to 12, for three rows.
    d.pixels.assign(12 * 3, 0x5A);
    seeds.push_back(d.packed());
  }
  // The fixed seed repeats the same damage on every run, so a failing trial can be reproduced.
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<uint8_t> v = seeds[trial % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % v.size();
      switch (rng() % 3) {
        case 0:
          v[at] = static_cast<uint8_t>(rng());
          break;
        case 1:
          // at is below the current size, so this always shortens the data, possibly to nothing.
          v.resize(at);
          break;
        default:
          v[at] ^= 0x80;
          break;
      }
      // Leaves the edit loop, since the next edit would compute rng() % 0. The empty buffer is
      // still decoded.
      if (v.empty()) break;
    }
    dib::Image image;
    const Failure f = decodePacked(v, image);
    if (f == Failure::none) {
      // Damage may leave a picture that still decodes, perhaps with another size. Its buffer must
      // then match that size exactly and keep to the pixel limit.
      ASSERT_EQ(image.rgb.size(), static_cast<size_t>(image.width) * image.height * 3);
      ASSERT_LE(static_cast<int64_t>(image.width) * image.height, dib::maxPixels);
    }
  }
}

}  // namespace
}  // namespace dx
