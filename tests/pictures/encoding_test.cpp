// The generator's own rules: run-length packing read back by an independent reader, the
// transparency rules of colour reduction, and the grid sources' error reports.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dib.h"
#include "dib_reader.h"
#include "quantize.h"
#include "sources.h"

namespace {
using picgen::Image;
using picgen::Indexed;
using picgen::Rgb;
using picgen::Rgba;

// Builds a picture for the packing tests from rows given top to bottom. The row lengths are not
// checked against width, so callers must keep them equal. Entry i of the palette is (8i, 255 - i,
// i), so entry 5 is (40, 250, 5): three different channels, which makes a swapped channel order
// show up.
Indexed indexed(int width, std::vector<std::vector<uint8_t>> rows, int colours) {
  Indexed p;
  p.width = width;
  p.height = int(rows.size());
  for (int i = 0; i < colours; ++i)
    p.palette.push_back({uint8_t(i * 8), uint8_t(255 - i), uint8_t(i)});
  for (auto& r : rows) p.indices.insert(p.indices.end(), r.begin(), r.end());
  return p;
}

// Takes a plain function pointer, which a lambda converts to only when it captures nothing. That
// lets the cases sit in a constant table.
std::vector<uint8_t> pattern(int width, uint8_t (*f)(int)) {
  std::vector<uint8_t> row(width);
  for (int x = 0; x < width; ++x) row[x] = f(x);
  return row;
}

// The function f maps a column to a palette index. Results must stay below 16, because the same
// row is also packed at 4 bits with a 16-colour palette.
struct RowCase {
  const char* what;
  int width;
  uint8_t (*f)(int);
};
// Rows chosen to hit every branch: long runs split at 255, absolute blocks of odd and even
// lengths (and odd nibble counts at 4 bits), stretches of one or two between runs.
const RowCase kRows[] = {
    {"one pixel", 1, [](int) -> uint8_t { return 7; }},
    {"a run longer than 255", 640, [](int) -> uint8_t { return 3; }},
    {"alternating, absolute blocks over 255", 600, [](int x) -> uint8_t { return x & 1; }},
    {"three distinct then a run", 20, [](int x) -> uint8_t { return x < 3 ? x + 1 : 9; }},
    {"pairs between runs", 23, [](int x) -> uint8_t { return (x / 2) % 3 == 0 ? 5 : x % 13; }},
    {"runs of exactly three", 31, [](int x) -> uint8_t { return (x / 3) % 4; }},
    {"short literal at the end", 10, [](int x) -> uint8_t { return x < 8 ? 2 : x; }},
    {"five distinct", 5, [](int x) -> uint8_t { return 14 - x; }},
    {"ramp", 255, [](int x) -> uint8_t { return x % 16; }},
};

TEST(RunLength, RowsSurvivePackingAtBothDepths) {
  for (int bits : {8, 4}) {
    for (const RowCase& c : kRows) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(bits) + " bits");
      // Three rows: the case, its reverse and a flat row, to check row order too.
      std::vector<uint8_t> row = pattern(c.width, c.f), reversed(row.rbegin(), row.rend());
      Indexed p = indexed(c.width, {row, reversed, std::vector<uint8_t>(c.width, 1)}, 16);
      picgen::Bytes dib = picgen::packRleDib(p, bits);
      picturetest::Dib d;
      // The reader returns an empty string on success. This must be an ASSERT, since the lines
      // below index d.table, but it also ends the whole test, so later cases do not run after a
      // failure.
      ASSERT_EQ(picturetest::readRleDib(dib.data(), dib.size(), d), "");
      EXPECT_EQ(d.indices, p.indices);
      // The palette has only 16 entries, yet at 8 bits the stored table must still hold all 256.
      EXPECT_EQ(d.table.size(), size_t(1) << bits);
      EXPECT_EQ(d.table[5].r, p.palette[5].r);
      // The generator's own unpacker is held to the same indices, so packer and unpacker cannot
      // share a mistake that the separate reader would notice.
      auto back = picgen::unpackRleDib(dib);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->indices, p.indices);
    }
  }
}

TEST(RunLength, FlatPicturesPackSmall) {
  Indexed p =
      indexed(640, std::vector<std::vector<uint8_t>>(480, std::vector<uint8_t>(640, 2)), 16);
  // The limit is header, 256 table entries of 4 bytes, and 10 bytes a row. A flat row of 640 needs
  // runs of 255, 255 and 130, which is 6 bytes, plus 2 for the end-of-line code.
  EXPECT_LT(picgen::packRleDib(p, 8).size(), 40 + 1024 + 480 * 10u);
  EXPECT_LT(picgen::packRleDib(p, 4).size(), 40 + 64 + 480 * 10u);
}

TEST(RunLength, RefusesWhatDoesNotFit) {
  // Indices 0 and 1 would fit in 4 bits; it is the palette of 17 that exceeds the 16 table
  // entries.
  Indexed tooMany = indexed(2, {{0, 1}}, 17);
  EXPECT_THROW(picgen::packRleDib(tooMany, 4), std::invalid_argument);
  // Index 20 fits in a byte but lies outside the 16 colours.
  Indexed outside = indexed(2, {{0, 20}}, 16);
  EXPECT_THROW(picgen::packRleDib(outside, 8), std::invalid_argument);
  EXPECT_THROW(picgen::packRleDib(indexed(2, {{0, 1}}, 2), 2), std::invalid_argument);
}

TEST(RunLength, DamagedBytesAreRefusedNotOverread) {
  picgen::Bytes dib =
      picgen::packRleDib(indexed(8, {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, 1}}, 16), 8);
  // Tries every proper prefix, from no bytes at all to one byte short, so the cuts fall in the
  // header, the colour table and the codes.
  for (size_t cut = 0; cut < dib.size(); ++cut) {
    picgen::Bytes shorter(dib.begin(), dib.begin() + cut);
    EXPECT_FALSE(picgen::unpackRleDib(shorter).has_value()) << "cut at " << cut;
  }
}

// A 24 x 24 sprite: a disc with a soft (anti-aliased) rim, a pure black eye in the middle,
// a gradient across, on a transparent background.
Image sprite(int bands = 24) {
  Image img(24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // The centre lies between the four middle pixels, so the nearest ones are about 0.7 away.
      double d = std::hypot(x - 11.5, y - 11.5);
      // Alpha falls from 255 at distance 9 to 0 at 11. At distance 10 it would be 127, just on the
      // transparent side of the 128 limit.
      uint8_t a = d < 9 ? 255 : d < 11 ? uint8_t(255 * (11 - d) / 2) : 0;
      // Integer division groups the columns and rows: with 6 bands, x * 6 / 24 gives 0 to 5, so
      // red takes six values, 0 to 50. With 24 bands every column has its own red.
      Rgba c{uint8_t(x * bands / 24 * 10), uint8_t(200 - y * bands / 24 * 5), 90, a};
      if (d < 2) c = {0, 0, 0, 255};
      img.at(x, y) = c;
    }
  return img;
}

// Checks that the key colour sits in entry 0 and nowhere else, so index 0 alone marks a
// transparent pixel. The output must have an index for every input pixel.
void expectKeyedRules(const Image& in, const Indexed& out) {
  ASSERT_FALSE(out.palette.empty());
  EXPECT_EQ(out.palette[0], picgen::kKey);
  for (size_t k = 1; k < out.palette.size(); ++k) EXPECT_NE(out.palette[k], picgen::kKey) << k;
  for (size_t i = 0; i < in.pixels.size(); ++i)
    EXPECT_EQ(out.indices[i] == 0, in.pixels[i].a < 128) << "pixel " << i;
}

TEST(Reduce, TransparencyFollowsAlphaExactlyAndBlackStaysVisible) {
  const Image in = sprite();
  for (float dither : {0.0f, 1.0f})
    for (int colours : {256, 16, 4}) {
      SCOPED_TRACE("dither " + std::to_string(dither) + ", " + std::to_string(colours) +
                   " colours");
      // The colour limit counts the key entry, so a limit of 4 leaves at most three entries for
      // the disc and its eye.
      Indexed out = picgen::reduce(in, {colours, true, dither, {}});
      EXPECT_LE(int(out.palette.size()), colours);
      expectKeyedRules(in, out);
    }
  // Six bands give at most 36 gradient colours, few enough for a palette that merges none.
  const Image few = sprite(6);
  Indexed exact = picgen::exactPalette(few, true);
  expectKeyedRules(few, exact);
  EXPECT_EQ(exact.palette[exact.at(11, 11)], picgen::kInk) << "the eye is drawn, not a hole";
}

TEST(Reduce, UnkeyedPicturesHaveNoBlackAtAll) {
  Image in(16, 16, {0, 0, 0, 255});
  for (int x = 0; x < 16; ++x) in.at(x, 3) = {uint8_t(x * 16), 40, 200, 255};
  in.at(5, 5).a = 0;  // alpha means nothing without a key
  // Both ways of making a palette must replace black with kInk when there is no key, or an opaque
  // black pixel would carry the key colour.
  for (const Indexed& out :
       {picgen::reduce(in, {16, false, 1.0f, {}}), picgen::exactPalette(in, false)}) {
    for (const Rgb& c : out.palette) EXPECT_NE(c, picgen::kKey);
    EXPECT_EQ(out.palette[out.at(0, 0)], picgen::kInk);
  }
  // The picture holds 17 colours, black and the 16 of row 3, so an exact palette limited to 4 must
  // throw rather than merge.
  EXPECT_THROW(picgen::exactPalette(in, false, 4), std::runtime_error);
}

TEST(Reduce, KeptColoursSurviveEvenWhenTiny) {
  // A blue gradient with one small orange light: four colours would lose the light.
  Image in(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) in.at(x, y) = {20, uint8_t(40 + y), uint8_t(120 + 2 * x), 255};
  in.at(30, 30) = in.at(31, 30) = {255, 154, 46, 255};
  const Rgb orange{255, 154, 46};
  // The kept colour counts towards the four, and full dithering must not move its two pixels to a
  // neighbouring entry.
  Indexed out = picgen::reduce(in, {4, false, 1.0f, {orange}});
  EXPECT_LE(out.palette.size(), 4u);
  EXPECT_EQ(out.palette[out.at(30, 30)], orange);
}

TEST(Reduce, FittingToTheDisplayKeepsTheKeyAndLiftsWhatWouldShowAsBlack) {
  struct Case {
    const char* what;
    bool keyed;
    Rgb in, out;
  };
  // Red and green levels lie 255/7 apart, blue levels 85, and colours snap to quarter steps of
  // about 9.1 and 21.25. So 30 becomes three steps, 27, and 60 becomes three steps, 64. In the
  // very dark red, 30 goes to the full level 36 instead.
  const Case cases[] = {
      {"the key", true, {0, 0, 0}, {0, 0, 0}},
      // Colours whose every channel lies below the display's first level are lifted in
      // their strongest channel: the display would show parts of them dark red.
      {"a near black, keyed", true, {2, 3, 4}, {0, 0, 85}},
      {"a near black, unkeyed", false, {3, 2, 1}, {0, 0, 85}},
      {"a very dark red", false, {30, 4, 2}, {36, 0, 0}},
      {"a dark navy outline", true, {16, 16, 32}, {18, 18, 85}},
      {"a dark brown", false, {30, 20, 10}, {36, 18, 0}},
      {"on the levels already", false, {73, 146, 170}, {73, 146, 170}},
      {"a quarter step away", false, {100, 30, 60}, {100, 27, 64}},
      {"white", true, {255, 255, 255}, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Indexed picture = indexed(1, {{0}}, 1);
    picture.palette = {c.in};
    // Keyed protects pure black itself, not whatever entry 0 holds: the keyed near black also sits
    // in entry 0 and is still lifted.
    picgen::fitToDisplay(picture, c.keyed);
    EXPECT_EQ(picture.palette[0], c.out);
  }
}

TEST(Sources, GridsReadWithMirrorsAndHotSpots) {
  picgen::GridFile f = picgen::parseGrids(
      "# a comment\ncolour . transparent\ncolour X #ff0000\n"
      "picture A 3 2\nX..\nXX.\nhotspot 1 1\npicture B mirror A\n",
      "test");
  // B mirrors A left to right, so its first row reads "..X": red at column 2, transparent at
  // column 0.
  ASSERT_EQ(f.order, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(f.pictures["A"].at(0, 0).a, 255);
  EXPECT_EQ(f.pictures["B"].at(2, 0).r, 255);
  EXPECT_EQ(f.pictures["B"].at(0, 0).a, 0);
  EXPECT_EQ(f.hotspots["A"], (std::pair<int, int>{1, 1}));
}

TEST(Sources, GridMistakesNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"colour . transparent\npicture A 3 1\n..\n", "test:3: row has 2 characters, not 3"},
      {"colour . transparent\npicture A 2 1\n.?\n", "test:3: unknown colour '?'"},
      {"colour . transparent\npicture A 2 2\n..\n", "test:3: grid ends early"},
      {"picture B mirror A\n", "test:1: no picture A to mirror"},
      {"hotspot 1 2\n", "test:1: hotspot <x> <y> after a picture"},
      {"colour . #12345\n", "bad colour #12345"},
      {"scribble\n", "test:1: unknown word scribble"},
  };
  for (const Case& c : cases) {
    try {
      picgen::parseGrids(c.text, "test");
      // Without this, a text that parses without an error would pass unnoticed. It does not stop
      // the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Sources, ParamsReadColoursAndNumbers) {
  picgen::Params p =
      picgen::Params::parse("# colours\nice = #80c0ff\n  tower.centre = 400 \n", "test");
  // Channels are read on a scale of 0 to 1, so the blue byte ff gives 1.0.
  EXPECT_NEAR(p.colour("ice").b, 1.0, 1e-9);
  EXPECT_EQ(p.number("tower.centre"), 400);
  EXPECT_THROW(p.colour("gold"), std::runtime_error);
}

}  // namespace
