// Reading stored floor sets (the checked file form, the built-in form) and the text form.
#include "game/rules/floor_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/rules/floor_text.h"

namespace {

// These tests build a small valid floor, pack copies of it behind a header, damage chosen bytes
// and check what the readers make of the result. The packed bytes go either to the file reader,
// which checks them and returns a result code, or to the built-in reader, which takes them as they
// come. The text tests carry floors and whole sets to text and back and compare the bytes. Offsets
// throughout follow from a 128-byte header (magic at 0, title at 12, version at 120, count at 124)
// and 280-byte floors of 14 rows by 20 cells.
FLOORDATA walledFloor() {
  FLOORDATA f;
  std::memset(f.tiles, Empty, sizeof f.tiles);
  for (int x = 0; x < kFloorWidth; ++x) f.tiles[0][x] = f.tiles[kFloorHeight - 1][x] = Wall;
  for (int y = 0; y < kFloorHeight; ++y) f.tiles[y][0] = f.tiles[y][kFloorWidth - 1] = Wall;
  f.tiles[5][5] = Start;
  f.tiles[6][6] = Ice;
  f.tiles[7][7] = Fire;
  return f;
}

// A stored set: header with this version and count, then `records` floors, then `extra`.
std::vector<uint8_t> storedSet(int32_t version, int32_t count, int records, size_t extra = 0) {
  FloorSetImage image;
  std::memcpy(image.header.magic, kFloorSetMagic, sizeof kFloorSetMagic);
  std::strcpy(reinterpret_cast<char*>(image.header.text), "test set");
  image.header.version = version;
  // The count is stored as given and need not agree with the records, so a caller can promise 50
  // floors and supply 3.
  image.header.floorCount = count;
  for (int i = 0; i < records; ++i) {
    FLOORDATA f = walledFloor();
    // An extra Fire in row 1 marks floor i, at column 1 + i % 10, so the first ten floors all
    // differ; the remainder keeps the mark inside the walls.
    f.tiles[1][1 + i % 10] = Fire;
    image.floors.push_back(f);
  }
  image.tail.assign(extra, 0xEE);
  return floorSetToBytes(image);
}

FloorSetReadResult readFile(const std::vector<uint8_t>& bytes, FloorSet& out) {
  size_t at = 0;
  // Hands out at most 100 bytes per call, so the reader's own looping is exercised.
  auto reader = [&](uint8_t* into, size_t size) {
    // The 128-byte header alone takes at least two calls. Once all bytes are handed out n is 0,
    // which tells the reader that the data has ended.
    const size_t n = std::min({size, bytes.size() - at, size_t(100)});
    if (n) std::memcpy(into, bytes.data() + at, n);
    at += n;
    return n;
  };
  return readFloorSetFile(reader, out);
}

TEST(FloorSetFile, StoredFormIsLittleEndianWithMagicAtTheStart) {
  const std::vector<uint8_t> bytes = storedSet(1, 2, 2);
  ASSERT_EQ(bytes.size(), 128u + 2 * 280);
  EXPECT_EQ(std::memcmp(bytes.data(), "Vardelin\r\n\x1a\0", 12), 0);
  EXPECT_EQ(bytes[120], 1);
  EXPECT_EQ(bytes[121] | bytes[122] | bytes[123], 0);
  EXPECT_EQ(bytes[124], 2);
}

TEST(FloorSetFile, ReadResults) {
  std::vector<uint8_t> wrongMagic = storedSet(1, 1, 1);
  wrongMagic[8] = '\n';
  std::vector<uint8_t> noBorder = storedSet(1, 2, 2);
  noBorder[128 + 280 + 20 * 3] = Empty;  // second floor, row 3, column 0
  std::vector<uint8_t> noStart = storedSet(1, 1, 1);
  // The replacement starts after the header, so a title, version or count byte that happens to
  // equal Start keeps its value.
  std::replace(noStart.begin() + 128, noStart.end(), uint8_t(Start), uint8_t(Empty));
  std::vector<uint8_t> tooManyBlocks = storedSet(1, 1, 1);
  // Offset 21 is row 1, column 1, and each row takes 18 blocks between its walls. The last one, i
  // = 200, lands in row 1 + 11 = 12, column 1 + 2 = 3. The fill covers the Start, Ice and Fire
  // cells of the plain floor, so the total is exactly 201.
  for (int i = 0; i < 201; ++i) tooManyBlocks[128 + 21 + (i / 18) * 20 + i % 18] = GoldIce;
  // The fill erased the start, so it is put back in a free cell; otherwise the floor would be
  // refused for lacking one and the block limit would go untested.
  tooManyBlocks[128 + 12 * 20 + 18] = Start;
  std::vector<uint8_t> exactlyTwoHundred = tooManyBlocks;
  // Emptying one block gives 200, the largest number accepted. No Fire is left on this floor
  // either, so a floor without fires still reads as Ok.
  exactlyTwoHundred[128 + 21] = Empty;

  std::vector<uint8_t> magicOnly = storedSet(1, 1, 1);
  magicOnly.resize(100);  // ends inside the text: version and count read as 0
  // In "too few records" the 279 extra bytes are one short of the third floor the count promises.
  // The huge count times 280 does not fit in 32 bits and must still be refused, while a count of
  // zero or below reads as an empty set.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    FloorSetReadResult result;
    size_t floors;
  } cases[] = {
      {"exact size", storedSet(1, 3, 3), FloorSetReadResult::Ok, 3},
      {"extra bytes ignored", storedSet(1, 3, 3, 77), FloorSetReadResult::Ok, 3},
      {"count 0", storedSet(1, 0, 0), FloorSetReadResult::Ok, 0},
      {"negative count", storedSet(1, -5, 2), FloorSetReadResult::Ok, 0},
      {"empty file", {}, FloorSetReadResult::NotValid, 0},
      {"shorter than the magic", {'V', 'a', 'r'}, FloorSetReadResult::NotValid, 0},
      {"wrong magic", wrongMagic, FloorSetReadResult::NotValid, 0},
      {"magic but no version", magicOnly, FloorSetReadResult::WrongVersion, 0},
      {"version 2", storedSet(2, 1, 1), FloorSetReadResult::WrongVersion, 0},
      {"too few records", storedSet(1, 3, 2, 279), FloorSetReadResult::NotValid, 0},
      {"huge count", storedSet(1, 0x7fffffff, 1), FloorSetReadResult::NotValid, 0},
      {"floor without wall border", noBorder, FloorSetReadResult::NotValid, 0},
      {"floor without start", noStart, FloorSetReadResult::NotValid, 0},
      {"201 blocks", tooManyBlocks, FloorSetReadResult::NotValid, 0},
      {"200 blocks", exactlyTwoHundred, FloorSetReadResult::Ok, 1},
  };
  for (const auto& c : cases) {
    FloorSet set;
    EXPECT_EQ(readFile(c.bytes, set), c.result) << c.what;
    if (c.result == FloorSetReadResult::Ok) {
      EXPECT_EQ(set.floors.size(), c.floors) << c.what;
      EXPECT_EQ(std::strcmp(reinterpret_cast<const char*>(set.header.text), "test set"), 0);
    }
  }
}

TEST(FloorSetFile, RecordsKeepTheirStoredOrder) {
  FloorSet set;
  ASSERT_EQ(readFile(storedSet(1, 4, 4), set), FloorSetReadResult::Ok);
  // Floor i has its mark at column 1 + i, so swapped records would show here.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(set.floors[i].tiles[1][1 + i], Fire);
}

TEST(BuiltinFloorSet, NeverReadsPastItsBytes) {
  // Heap copies of exact size, so that an overread shows under the address sanitizer.
  const std::vector<uint8_t> full = storedSet(1, 50, 3);
  // The sizes are no data, a piece of the magic, the header alone, one floor plus 100 bytes of the
  // next, and three of the fifty floors promised.
  for (const size_t size :
       {size_t(0), size_t(5), size_t(128), size_t(128 + 280 + 100), full.size()}) {
    std::vector<uint8_t> bytes(full.begin(), full.begin() + size);
    FloorSet set;
    readBuiltinFloorSet(size ? bytes.data() : nullptr, size, set);
    // Only whole records count: 508 bytes give (508 - 128) / 280 = 1 floor. The stored count of 50
    // has to come down to that number.
    const size_t whole = size > 128 ? (size - 128) / 280 : 0;
    EXPECT_EQ(set.floors.size(), whole) << size;
    EXPECT_EQ(set.header.floorCount, int32_t(whole)) << "the count never promises more";
  }
}

TEST(BuiltinFloorSet, IsNotValidated) {
  // Version 7, a damaged magic and four trailing bytes are all accepted here, though the file
  // reader refuses such a magic or version.
  std::vector<uint8_t> bytes = storedSet(7, 2, 2, 4);
  bytes[0] = 'X';
  FloorSet set;
  readBuiltinFloorSet(bytes.data(), bytes.size(), set);
  EXPECT_EQ(set.floors.size(), 2u);
  EXPECT_EQ(set.header.version, 7);
}

TEST(FloorText, StoredBytesSurviveTheTextExactly) {
  std::vector<uint8_t> oddTitle = storedSet(1, 2, 2, 4);
  oddTitle[12 + 3] = 0x09;    // a tab in the title
  oddTitle[12 + 100] = 0x41;  // a byte after the title's NUL
  std::vector<uint8_t> oddCodes = storedSet(1, 1, 1);
  oddCodes[128 + 30] = 0x0B;
  oddCodes[128 + 31] = 0xFE;
  // The backslash introduces hex escapes in the text form, so a cell holding that very value must
  // itself survive the trip.
  oddCodes[128 + 32] = '\\';
  std::vector<uint8_t> oddMagic = storedSet(3, 9, 2, 13);
  oddMagic[2] = 'R';
  std::vector<uint8_t> longTitle = storedSet(1, 1, 1);
  // 107 letters leave byte 119, the last of the title field, as its NUL; the version starts right
  // after it.
  std::memset(longTitle.data() + 12, 'x', 107);
  std::vector<uint8_t> fullTitle = longTitle;
  fullTitle[12 + 107] = 'y';  // no NUL at all
  // Several sets have a count that disagrees with their floors, or bytes after the last one. The
  // text must carry both, since neither can be worked out from the floors.
  for (const auto& bytes :
       {storedSet(1, 3, 3, 4), storedSet(1, 5, 2, 100), storedSet(1, -1, 2, 1), oddTitle, oddCodes,
        oddMagic, longTitle, fullTitle, storedSet(1, 0, 0)}) {
    FloorSetImage image;
    std::string error;
    ASSERT_TRUE(floorSetFromBytes(bytes, image, error));
    const std::string text = floorSetToText(image);
    FloorSetImage back;
    ASSERT_TRUE(floorSetFromText(text, back, error)) << error << "\n" << text;
    EXPECT_EQ(floorSetToBytes(back), bytes) << text;
    EXPECT_EQ(floorSetToText(back), text);
  }
}

TEST(FloorText, OneLetterPerCodeAndHexForTheRest) {
  FLOORDATA f = walledFloor();
  const uint8_t codes[] = {Empty,      Wall,      Ice,      Fire,    ArrowUp, ArrowDown, ArrowLeft,
                           ArrowRight, Generator, Absorber, GoldIce, Crystal, Start,     0x0C};
  for (int i = 0; i < 14; ++i) f.tiles[2][1 + i] = codes[i];
  const std::string rows = floorToText(f);
  // A row is 20 cells and a newline, so row 2 starts at 21 * 2. The code 0x0C takes three
  // characters instead of one, which makes this row two longer.
  EXPECT_EQ(rows.substr(21 * 2, 21 + 2), "W.WIF^v<>GAOCM\\0c....W\n");
  FLOORDATA back;
  std::string error;
  ASSERT_TRUE(floorFromText(rows, back, error)) << error;
  EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);
}

TEST(FloorText, ErrorsNameTheLine) {
  const std::string grid = floorToText(walledFloor());
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {"title x\nfloor 1\n" + grid, "line 16: no version line"},
      {"version 1\nfloor 2\n" + grid, "line 2: expected floor 1"},
      {"version 1\nfloor 1\n" + grid.substr(0, 21 * 5), "line 7: the floor ends"},
      {"version 1\nfloor 1\nWWWWWWWWWWWWWWWWWWWWW\n", "line 3: more than 20 cells"},
      {"version 1\nfloor 1\nWWWWWWWWW\n", "line 3: fewer than 20 cells"},
      {"version 1\nfloor 1\nWWWWWWWWWWWWWWWWWWWZ\n", "line 3: unknown cell letter 'Z'"},
      {"version 1\nfloor 1\nWWWWWWWWWWWWWWWWWWW\\g0\n", "line 3: a \\ escape"},
      {"version one\n", "line 1: the version is not a number"},
      {"version 1\ncount 99999999999\n", "line 2: the count is not a number"},
      {"version 1\nmagic 00\n", "line 2: magic needs 24 hex digits"},
      {"version 1\ntail 0\n", "line 2: the tail is not hex"},
      {"version 1\nheight 3\n", "line 2: unknown line 'height'"},
      {"title " + std::string(108, 'x') + "\n", "line 1: the title is longer"},
  };
  for (const auto& c : cases) {
    FloorSetImage image;
    std::string error;
    EXPECT_FALSE(floorSetFromText(c.text, image, error)) << c.expected;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the expected words.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
  }
}

TEST(FloorText, CommentsBlankLinesAndCarriageReturnsAreAccepted) {
  std::string grid = floorToText(walledFloor());
  std::string crlf;
  for (const char c : grid) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  FloorSetImage image;
  std::string error;
  ASSERT_TRUE(floorSetFromText(
      "# a set\r\n\r\nversion 1\r\nfloor 1 The first\r\n" + crlf + "\n# end\n", image, error))
      << error;
  ASSERT_EQ(image.floors.size(), 1u);
  // The text has neither a count nor a magic line, so the count comes from the floors read and the
  // magic is the standard one.
  EXPECT_EQ(image.header.floorCount, 1);
  EXPECT_EQ(std::memcmp(image.header.magic, kFloorSetMagic, 12), 0);
}

}  // namespace
