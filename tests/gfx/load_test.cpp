// Bitmap loading: the conversion to the display format at every depth (exact, ordered
// dither, palette patterns), transparency of exact black, and finding bitmaps by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmpfiles.h"
#include "dx/core/error.h"
#include "dx/data/data.h"
#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

namespace dx {
namespace {
using testbmp::Colour;
using testsupport::Depth;

// A flat w x h 24-bit DIB of one colour.
testbmp::Dib flat(int w, int h, Colour c) {
  testbmp::Dib d;
  d.width = w;
  d.height = h;
  // rows24 turns the list of colours into stored 24-bit rows, so callers need not care about
  // padding or row order.
  d.pixels = testbmp::rows24(std::vector<Colour>(static_cast<size_t>(w) * h, c), w, h);
  return d;
}

dxBitmap* load(const testbmp::Dib& d) {
  // Kept in a local so that the pointer passed on stays valid for the whole call. The pixels are
  // passed straight from d.
  const std::vector<uint8_t> header = d.header();
  return dxloaddib(header.data(), header.size(), d.pixels.data(), d.pixels.size());
}

// Returns the raw value in the display's own format, so expected values differ with the depth:
// full red is 0xFF0000 at 32 bits but 0xF800 at 16.
uint32_t pixel(dxBitmap* b, int x, int y) { return dxreadpixel(*dxsurfacepicture(b), x, y); }

// The message of the dxerror that `load` ends with, or "" when it returns.
template <typename F>
std::string failure(F&& load) {
  // Inside this template, load is the callable passed in, not the function above. Other exception
  // types are not caught and fail the test; a normal return gives "", which matches none of the
  // expected messages.
  try {
    load();
  } catch (const dx_runtime_error& e) {
    return e.what();
  }
  return "";
}

class LoadTest : public testing::Test {
 protected:
  // Runs after a fatal assertion as well, so no display is left open for the next test. dxinstance
  // is cleared because tests point it at a ResourceModule that lives in their own body.
  void TearDown() override {
    testsupport::closeDisplay();
    dxstate.dxinstance = nullptr;
  }
};

TEST_F(LoadTest, ExactDepthsKeepEveryColourAndBlackIsTransparent) {
  // A 3 x 2 picture: black, near-black, white / red, a grey, blue; top row first.
  const std::vector<Colour> colours = {{0, 0, 0},   {1, 1, 1},          {255, 255, 255},
                                       {255, 0, 0}, {0x12, 0x34, 0x56}, {0, 0, 255}};
  testbmp::Dib d;
  d.width = 3;
  d.height = 2;
  d.pixels = testbmp::rows24(colours, 3, 2);
  for (Depth depth : {Depth::bits24, Depth::bits32}) {
    // The display has to be open before load, because the conversion follows the display format of
    // that moment.
    testsupport::openDisplay(depth, 8, 8);
    dxBitmap* b = load(d);
    ASSERT_EQ(b->width, 3);
    ASSERT_EQ(b->height, 2);
    for (int i = 0; i < 6; ++i) {
      const Colour& c = colours[i];
      // With 8 bits per channel nothing is rounded: {0x12, 0x34, 0x56} reads back as 0x123456 and
      // near-black as 0x010101, so only exact black gives the transparent value 0.
      EXPECT_EQ(pixel(b, i % 3, i / 3), static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b));
    }
  }
}

struct FlatCase {
  Depth depth;
  Colour colour;
  uint32_t everywhere;  // the value at all 16 positions of the dither cell
};

// A channel at 0 or 255 falls exactly on a level: 255 * 31 = 31 * 255 + 0, and no threshold is
// below a remainder of 0. Near-black at 8 bits is the exception: it would round to 0, so it
// becomes 32, the lowest red level (1 << 5).
TEST_F(LoadTest, FlatColoursThatNeedNoDither) {
  const FlatCase cases[] = {
      {Depth::bits16, {255, 255, 255}, 0xFFFF},
      {Depth::bits15, {255, 255, 255}, 0x7FFF},
      {Depth::bits8, {255, 255, 255}, 255},
      {Depth::bits16, {0, 0, 0}, 0},
      {Depth::bits15, {0, 0, 0}, 0},
      {Depth::bits8, {0, 0, 0}, 0},
      {Depth::bits8, {1, 1, 1}, 32},
      {Depth::bits16, {255, 0, 0}, 0xF800},
      {Depth::bits8, {0, 0, 255}, 3},
  };
  for (const FlatCase& c : cases) {
    testsupport::openDisplay(c.depth, 8, 8);
    dxBitmap* b = load(flat(4, 4, c.colour));
    // Four by four pixels cover each position of the dither cell once.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixel(b, x, y), c.everywhere)
            << testsupport::depthName(c.depth) << " at " << x << "," << y;
  }
}

// Plain dithering would not guarantee this: at 5 bits 1 * 31 gives level 0 with remainder 31, so
// every position with a threshold of 31 or more would come out as 0, the transparent value.
TEST_F(LoadTest, NearBlackIsNeverTransparent) {
  for (Depth depth : testsupport::allDepths) {
    testsupport::openDisplay(depth, 8, 8);
    dxBitmap* b = load(flat(8, 8, {1, 1, 1}));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_NE(pixel(b, x, y), 0u) << testsupport::depthName(depth);
  }
}

TEST_F(LoadTest, RedHalfWayDithersBetweenTwoLevelsAtEightBits) {
  testsupport::openDisplay(Depth::bits8, 8, 8);
  // 128 * 7 = 3 * 255 + 131: level 4 (128) where the threshold is below 131, else level 3 (96).
  dxBitmap* b = load(flat(8, 8, {128, 0, 0}));
  int upper = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The masks repeat the 4 x 4 cell across the 8 x 8 picture. Red occupies the top three bits,
      // so level 4 is 4 << 5 = 128 and level 3 is 96.
      const uint32_t expected = dxdithertable[(y & 3) * 4 + (x & 3)] < 131 ? 128 : 96;
      EXPECT_EQ(pixel(b, x, y), expected) << x << "," << y;
      upper += pixel(b, x, y) == 128;
    }
  }
  // 64 pixels hold four cells, and half the thresholds of a cell are below 131, which gives 32
  // raised pixels.
  EXPECT_EQ(upper, 4 * 8);  // 8 of every 16
}

TEST_F(LoadTest, DitherAtSixteenBitsFollowsTheThresholds) {
  // green 130 at 5-6-5: 130 * 63 = 32 * 255 + 30, raised only where the threshold is 8;
  // blue 200 at 5 bits: 200 * 31 = 24 * 255 + 80, raised where the threshold is below 80.
  testsupport::openDisplay(Depth::bits16, 8, 8);
  dxBitmap* b = load(flat(4, 4, {0, 130, 200}));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int t = dxdithertable[y * 4 + x];
      // Each comparison adds 0 or 1 to the lower level. For a threshold of 50 green stays at 32
      // and blue rises to 25, giving 32 << 5 | 25 = 1049. Red is 0 and adds nothing.
      const uint32_t expected = (32u + (t < 30)) << 5 | (24u + (t < 80));
      EXPECT_EQ(pixel(b, x, y), expected) << x << "," << y;
    }
  }
  // The same colour at 5-5-5: 130 * 31 = 15 * 255 + 205.
  testsupport::openDisplay(Depth::bits15, 8, 8);
  dxBitmap* c = load(flat(4, 4, {0, 130, 200}));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int t = dxdithertable[y * 4 + x];
      // Green now has 5 bits, so its level and remainder change, while blue keeps the 24 and 80 of
      // the 5-6-5 case.
      EXPECT_EQ(pixel(c, x, y), (15u + (t < 205)) << 5 | (24u + (t < 80)));
    }
  }
}

TEST_F(LoadTest, ChangedPaletteUsesDitherPatterns) {
  testsupport::openDisplay(Depth::bits8, 8, 8);
  // Every entry but 0 becomes blue first, so no default colour can match or come closer than the
  // three entries set next. Entry 0 stays as it was, for black.
  for (int i = 1; i < 256; ++i) dxsetpalette(i, 0, 0, 255);
  dxsetpalette(77, 10, 200, 30);
  dxsetpalette(10, 100, 100, 100);
  dxsetpalette(20, 200, 200, 200);
  dxBitmap* exact = load(flat(4, 4, {10, 200, 30}));
  // No entry is 150 grey; it lies midway between entries 10 and 20, so it has to be mixed, while
  // the colour of entry 77 is used directly at every position.
  dxBitmap* mixed = load(flat(4, 4, {150, 150, 150}));
  dxBitmap* black = load(flat(4, 4, {0, 0, 0}));
  // The expectation comes from dxditherpattern itself. The test therefore checks that loading
  // picks the pattern cell by position, not which indices the pattern contains.
  const DITHERPATTERN8* pattern = dxditherpattern(150, 150, 150);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(pixel(exact, x, y), 77u);
      EXPECT_EQ(pixel(mixed, x, y), pattern->index[y * 4 + x]);
      EXPECT_EQ(pixel(black, x, y), 0u);
    }
  }
  EXPECT_TRUE(dxpalettedirty);  // still to be shown at the next present
}

TEST_F(LoadTest, PalettedAndRunLengthPicturesConvertLikeTheirColours) {
  testsupport::openDisplay(Depth::bits32, 8, 8);
  testbmp::Dib d;
  d.width = 4;
  d.height = 2;
  d.bitCount = 8;
  d.compression = 1;  // runs
  d.clrUsed = 3;
  d.table = {{0, 0, 0}, {9, 8, 7}, {200, 100, 50}};
  d.pixels = {4, 2, 0, 0, 1, 1, 0, 1};  // bottom row all entry 2; top row entry 1 then black
  dxBitmap* b = load(d);
  // Entry 2, {200, 100, 50}, is 0xC86432. Testing both ends of the row shows that the run of 4
  // filled it.
  EXPECT_EQ(pixel(b, 0, 1), 0xC86432u);
  EXPECT_EQ(pixel(b, 3, 1), 0xC86432u);
  EXPECT_EQ(pixel(b, 0, 0), 0x090807u);
  EXPECT_EQ(pixel(b, 1, 0), 0u);  // skipped by the end of the picture: transparent
}

TEST_F(LoadTest, SixteenBitsWithAnotherLayoutIsAnInternalError) {
  testsupport::openDisplay(Depth::bits16, 8, 8);
  // Swaps red and blue against the layout the other 16-bit tests rely on, where red sits at bit
  // 11. The depth is still 16, so only the shifts can give the change away.
  dxformat.rshift = 0;  // blue high, red low
  dxformat.bshift = 11;
  EXPECT_EQ(failure([] { load(flat(2, 2, {1, 2, 3})); }), "internal error in dxloaddib");
}

TEST_F(LoadTest, DamagedDibEndsWithTheLoadMessage) {
  testsupport::openDisplay(Depth::bits24, 8, 8);
  testbmp::Dib d = flat(4, 4, {1, 2, 3});
  // A 4 x 4 picture at 24 bits needs 48 bytes.
  d.pixels.resize(10);
  EXPECT_EQ(failure([&] { load(d); }), "ビットマップのロードに失敗しました。");
  // A failed load must not leave a half-made surface registered.
  EXPECT_TRUE(dxsurfaces.empty());
}

// ------------------------------------------------------------------------------------------
// By name: a bitmap resource (packed DIB), else a bitmap file through named data.

class LoadByNameTest : public LoadTest {
 protected:
  void SetUp() override {
    testsupport::openDisplay(Depth::bits32, 8, 8);
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("gfx_load_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The override replaces the base version, so the display and dxinstance are reset only through
    // this explicit call.
    LoadTest::TearDown();
    std::error_code ignored;
    // The error_code overload reports failure without throwing, so a leftover directory does not
    // fail the test.
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path p = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. An existing file of the same name is replaced.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  std::filesystem::path dir_;
};

testbmp::Dib sprite() {
  testbmp::Dib d;
  d.width = 3;
  d.height = 2;
  d.bitCount = 4;
  d.clrUsed = 3;
  d.table = {{0, 0, 0}, {250, 10, 20}, {5, 6, 7}};
  // Two pixels per byte, high nibble first, bottom row first: 0x12 0x00 is 1, 2, 0 and 0x21 0x10
  // is 2, 1, 1. Three pixels need 2 bytes, padded to 4.
  d.pixels = {0x12, 0x00, 0, 0, 0x21, 0x10, 0, 0};  // rows of 4 bytes
  return d;
}

void expectSprite(dxBitmap* b) {
  ASSERT_EQ(b->width, 3);
  ASSERT_EQ(b->height, 2);
  // The top row is 2, 1, 1 and the bottom row 1, 2, 0, so a flipped picture or swapped nibbles
  // would show. The final index 0 is black and therefore transparent.
  EXPECT_EQ(pixel(b, 0, 0), 0x050607u);
  EXPECT_EQ(pixel(b, 1, 0), 0xFA0A14u);
  EXPECT_EQ(pixel(b, 2, 0), 0xFA0A14u);
  EXPECT_EQ(pixel(b, 0, 1), 0xFA0A14u);
  EXPECT_EQ(pixel(b, 1, 1), 0x050607u);
  EXPECT_EQ(pixel(b, 2, 1), 0u);
}

TEST_F(LoadByNameTest, ResourceAndFileGiveTheSamePicture) {
  // The resource entry holds only a pointer and a size, so packed must outlive the loads below.
  const std::vector<uint8_t> packed = sprite().packed();
  const ResourceEntry entries[] = {
      {"BMP_SPRITE", RT_BITMAP, nullptr, packed.data(), static_cast<unsigned>(packed.size())}};
  const ResourceModule module{entries, 1};
  dxstate.dxinstance = &module;
  expectSprite(dxloadbmp("BMP_SPRITE"));
  expectSprite(dxloadbmp(writeFile("sprite.bmp", sprite().file()).c_str()));
  EXPECT_TRUE(dxdataitems.empty());  // named data closed after reading
}

// A name found nowhere is reported with the name in the message, unlike a bitmap that is found but
// damaged.
TEST_F(LoadByNameTest, MissingNameEndsWithTheMessageNamingIt) {
  EXPECT_EQ(failure([] { dxloadbmp("BMP_NOWHERE"); }),
            "ビットマップ \"BMP_NOWHERE\" のロードに失敗しました。");
}

TEST_F(LoadByNameTest, DamagedFilesEndWithTheLoadMessage) {
  std::vector<uint8_t> beyond = sprite().file();
  // The pixel offset is stored at byte 10 of the file. The file has 14 + 40 + 12 + 8 = 74 bytes,
  // so this one points to 75.
  testbmp::set32(beyond, 10, static_cast<uint32_t>(beyond.size() + 1));
  std::vector<uint8_t> farBeyond = sprite().file();
  // Close enough to 2^32 that adding a small size in 32 bits wraps round: 0xFFFFFFF0 + 16 is 0.
  testbmp::set32(farBeyond, 10, 0xFFFFFFF0);
  std::vector<uint8_t> truncated = sprite().file();
  // Leaves 3 of the 8 pixel bytes, fewer than the 6 needed even without the last row's padding.
  truncated.resize(truncated.size() - 5);
  std::vector<uint8_t> headerOnly = sprite().file();
  headerOnly.resize(14);
  const std::pair<const char*, std::vector<uint8_t>> files[] = {
      {"offset beyond the end", beyond},
      {"offset far beyond", farBeyond},
      {"pixels cut", truncated},
      {"only a file header", headerOnly},
      {"shorter than a file header", {'B', 'M', 1, 2}},
  };
  for (const auto& [what, bytes] : files) {
    const std::string path = writeFile("damaged.bmp", bytes);
    EXPECT_EQ(failure([&] { dxloadbmp(path.c_str()); }), "ビットマップのロードに失敗しました。")
        << what;
    // The named data must be closed on the failing path too.
    EXPECT_TRUE(dxdataitems.empty()) << what;
  }
  // The pixel offset at the very end leaves no pixels: also refused, not read past.
  std::vector<uint8_t> atEnd = sprite().file();
  testbmp::set32(atEnd, 10, static_cast<uint32_t>(atEnd.size()));
  const std::string path = writeFile("atend.bmp", atEnd);
  EXPECT_EQ(failure([&] { dxloadbmp(path.c_str()); }), "ビットマップのロードに失敗しました。");
}

TEST_F(LoadByNameTest, DamagedResourceEndsWithTheLoadMessage) {
  std::vector<uint8_t> packed = sprite().packed();
  // The header takes 40 bytes and the three entries 12, so the last entry loses two bytes. The cut
  // must come before entries is built, which records the pointer and size at that moment.
  packed.resize(50);  // the colour table cut off
  const ResourceEntry entries[] = {
      {"BMP_CUT", RT_BITMAP, nullptr, packed.data(), static_cast<unsigned>(packed.size())}};
  const ResourceModule module{entries, 1};
  dxstate.dxinstance = &module;
  EXPECT_EQ(failure([] { dxloadbmp("BMP_CUT"); }), "ビットマップのロードに失敗しました。");
}

}  // namespace
}  // namespace dx
