// Text over fontconfig and FreeType on a headless back buffer: which faces the names find,
// the cell, mono pixels of exactly the colour at every depth, the width that dxtext covers,
// clipping, and the UTF-8 decoder.
#include "dx/text/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

namespace {

using namespace dx;
using testsupport::Depth;

const char* const gothic = "ＭＳ ゴシック";
const char* const menuText = "タイトル画面へ戻る";

// Follows symbolic links, so that the file name compared is that of the font itself. Given a null
// buffer, realpath allocates the result, which is freed here; a path that cannot be resolved comes
// back unchanged.
std::string realFile(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  std::string out = resolved ? resolved : path;
  std::free(resolved);
  return out;
}

// Where the text put ink: the pixels that differ from the background.
struct Ink {
  // With no ink the bounds keep these inverted values, so a check such as left >= 10 passes on an
  // empty picture; a test of bounds alone proves little unless the count is checked too.
  int count = 0;
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;  // inclusive
  bool onlyColour = true;  // every changed pixel holds exactly the colour value
};
// Scans the whole back buffer, clip rectangle or not. Both arguments are raw pixel values at the
// open depth, and the buffer must hold the background everywhere before the text is drawn.
Ink inkOf(uint32_t background, uint32_t colour) {
  Ink ink;
  for (int y = 0; y < dxbackbuffer->height; ++y) {
    for (int x = 0; x < dxbackbuffer->width; ++x) {
      const uint32_t v = dxreadpixel(*dxbackbuffer, x, y);
      if (v == background) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      if (v != colour) ink.onlyColour = false;
    }
  }
  return ink;
}

class Text : public ::testing::Test {
 protected:
  void open(Depth d, int w = 640, int h = 200) { testsupport::openDisplay(d, w, h); }
  // The font and the display are global state, so each test gives both up before the next one
  // starts.
  void TearDown() override {
    dxclosefont();
    testsupport::closeDisplay();
  }
};

// No display is opened: choosing a face and asking for its file and cell need no back buffer.
// Without the fixture, the test closes the font itself.
TEST(FaceNames, JapaneseSystemFacesFindTheIpaFacesAndOthersGoThroughFontconfig) {
  struct Case {
    const char* face;
    const char* file;
  };
  for (const Case c :
       {Case{gothic, "ipag.ttf"}, Case{"ＭＳ Ｐ明朝", "ipamp.ttf"}, Case{"ＭＳ 明朝", "ipam.ttf"},
        Case{"Times New Roman", "LiberationSerif-Regular.ttf"}}) {
    dxfont(c.face, 20, 0, false, false, false);
    const std::string file = realFile(dxfontfile());
    // Only the last part of the path counts, since folders differ between systems. With no slash,
    // npos + 1 wraps to 0 and the whole string is compared.
    EXPECT_EQ(file.substr(file.rfind('/') + 1), c.file) << c.face;
  }
  dxfont("Times New Roman", 20, 0, true, false, false);
  EXPECT_NE(dxfontfile().find("LiberationSerif-Bold"), std::string::npos);
  dxfont("A face this system does not have", 20, 0, false, false, false);  // still a font
  EXPECT_EQ(dxfontcellheight(), 20);
  dxclosefont();
}

TEST_F(Text, ThePauseTitleAndAMenuTextFillTheirCellAtEveryDepth) {
  struct Case {
    const char* face;
    int height;
    const char* text;
  };
  for (Depth d : testsupport::allDepths) {
    open(d);
    for (const Case c : {Case{"Times New Roman", 80, "PAUSE"}, Case{gothic, 40, menuText}}) {
      // Reopened for each text, because inkOf(0, ...) needs a picture of zeros; otherwise the ink
      // of PAUSE would be counted with the menu text.
      testsupport::openDisplay(d, 640, 200);
      dxfont(c.face, c.height, 0, false, false, false);
      ASSERT_EQ(dxfontcellheight(), c.height);
      // The colour has to be the pixel value at this depth, since inkOf compares it with what
      // dxreadpixel returns.
      const uint32_t colour = dxrgb(255, 255, 0);
      dxtext(100, 50, c.text, colour);
      const Ink ink = inkOf(0, colour);
      const std::string where = std::string(c.text) + " at " + testsupport::depthName(d);
      EXPECT_TRUE(ink.onlyColour) << where;
      EXPECT_GE(ink.top, 50) << where;
      EXPECT_LT(ink.bottom, 50 + c.height) << where;
      // Capitals and kana stand on the baseline; they fill most of the cell above it.
      EXPECT_NEAR(ink.bottom, 50 + dxfontascent() - 1, c.height / 10) << where;
      // At height 80 the ink must span over 40 rows, at height 40 over 20, so a face scaled too
      // small fails even if it stands on the baseline.
      EXPECT_GT(ink.bottom - ink.top, c.height / 2) << where;
    }
  }
}

TEST_F(Text, TheWidthIsWhatTheTextCovers) {
  open(Depth::bits32);
  struct Case {
    const char* face;
    int height;
    const char* text;
  };
  for (const Case c : {Case{"Times New Roman", 80, "PAUSE"}, Case{gothic, 40, menuText},
                       Case{gothic, 16, "Floor 12"}, Case{"ＭＳ Ｐ明朝", 32, "AVAWA 塔"}}) {
    testsupport::openDisplay(Depth::bits32, 640, 200);
    dxfont(c.face, c.height, 0, false, false, false);
    const int width = dxtextwidth(c.text);
    // The start is computed exactly as in the checks below, so the rounding of an odd width
    // cancels out: a width of 101 starts at 270, and its ink must end before 371.
    dxtext(320 - width / 2, 20, c.text, 0xFFFFFF);
    const Ink ink = inkOf(0, 0xFFFFFF);
    EXPECT_GE(ink.left, 320 - width / 2) << c.text;
    EXPECT_LT(ink.right, 320 - width / 2 + width) << c.text;
    // No more than a side bearing is left over at either end.
    EXPECT_LE((ink.left - (320 - width / 2)) + (320 - width / 2 + width - 1 - ink.right),
              c.height / 3)
        << c.text;
  }
}

TEST_F(Text, AdvancesAddUpWithoutKerning) {
  open(Depth::bits16);
  dxfont("Times New Roman", 60, 0, false, false, false);
  // These pairs are ones that fonts commonly kern, so a kerned measurement would come out narrower
  // than the sum.
  EXPECT_EQ(dxtextwidth("AV"), dxtextwidth("A") + dxtextwidth("V"));
  EXPECT_EQ(dxtextwidth("To"), dxtextwidth("T") + dxtextwidth("o"));
  EXPECT_EQ(dxtextwidth(""), 0);
}

TEST_F(Text, WidthZeroIsTheNaturalWidthAndAWidthNarrowsIt) {
  open(Depth::bits16);
  dxfont(gothic, 16, 0, false, false, false);
  const int natural = dxtextwidth("ABCDEFGH");
  dxfont(gothic, 16, 8, false, false, false);  // the start-up font: half-width characters of 8
  // Eight characters of 8 pixels each.
  EXPECT_EQ(dxtextwidth("ABCDEFGH"), 64);
  dxfont(gothic, 16, 4, false, false, false);
  EXPECT_LT(dxtextwidth("ABCDEFGH"), natural);
}

TEST_F(Text, BoldIsHeavier) {
  open(Depth::bits8);
  dxfont(gothic, 40, 0, false, false, false);  // a family without a bold face: made heavier
  dxtext(0, 0, menuText, 255);
  const int normal = inkOf(0, 255).count;
  // A blank picture again, or the bold count would include the normal strokes already drawn.
  testsupport::openDisplay(Depth::bits8, 640, 200);
  dxfont(gothic, 40, 0, true, false, false);
  dxtext(0, 0, menuText, 255);
  EXPECT_GT(inkOf(0, 255).count, normal);
}

// Italic without an italic face: the rasteriser slants it, so a tall stroke leans right.
TEST_F(Text, ItalicLeansToTheRight) {
  // Returns how far the left edge near the top of the stroke lies to the right of the one near its
  // foot. Two rows are skipped at each end, and each call opens a fresh display so that the
  // upright stroke does not mix with the slanted one.
  auto lean = [this](bool italic) {
    open(Depth::bits32);
    dxfont("ＭＳ Ｐ明朝", 60, 0, false, italic, false);
    dxtext(10, 10, "l", 0xFFFFFF);
    const Ink ink = inkOf(0, 0xFFFFFF);
    auto leftmostIn = [](int y) {
      for (int x = 0; x < dxbackbuffer->width; ++x)
        if (dxreadpixel(*dxbackbuffer, x, y) != 0) return x;
      return -1;
    };
    return leftmostIn(ink.top + 2) - leftmostIn(ink.bottom - 2);
  };
  // Comparing with the upright stroke cancels what the serifs add; the slant itself must give more
  // than 4 pixels.
  EXPECT_GT(lean(true), lean(false) + 4);
}

TEST_F(Text, GreyTextBlendsAndMonoTextDoesNot) {
  open(Depth::bits32);
  // The last argument asks for grey text. Pixels that the outline covers partly then get values
  // between background and colour, which clears onlyColour.
  dxfont("Times New Roman", 40, 0, false, false, true);
  dxtext(10, 10, "Staff", 0xFFFFFF);
  EXPECT_FALSE(inkOf(0, 0xFFFFFF).onlyColour);
}

TEST_F(Text, OnlyTheGlyphsChangeAndEmptyTextChangesNothing) {
  open(Depth::bits24, 300, 100);
  // A background other than zero shows up a glyph drawn as an opaque box, whose black pixels would
  // count as changed.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) dxwritepixel(*dxbackbuffer, x, y, 0x123456);
  dxfont(gothic, 40, 0, false, false, false);
  dxtext(0, 0, "", 0xFFFFFF);
  dxtext(0, 0, nullptr, 0xFFFFFF);
  EXPECT_EQ(inkOf(0x123456, 0xFFFFFF).count, 0);
  dxtext(0, 0, "ｏ", 0xFFFFFF);  // a ring: its inside keeps the background
  const Ink ink = inkOf(0x123456, 0xFFFFFF);
  EXPECT_TRUE(ink.onlyColour);
  // The middle of the inked bounds falls in the hole of the ring.
  EXPECT_EQ(dxreadpixel(*dxbackbuffer, (ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2),
            0x123456u);
}

TEST_F(Text, TextIsCutAtTheClipRectangle) {
  open(Depth::bits16, 200, 100);
  // Right and bottom are exclusive: columns 10 to 119 and rows 10 to 59 may change.
  dxstate.dxcliprect = Rect{10, 10, 120, 60};
  dxfont(gothic, 40, 0, false, false, false);
  // The first two starts cross the top left and bottom right corners, and the third lies far off
  // to the left. From INT_MAX - 10, a single advance of more than 10 pixels would overflow an int
  // pen position.
  for (const auto& [x, y] : {std::pair{-30, -15}, std::pair{90, 40}, std::pair{-5000, 20},
                             std::pair{INT_MAX - 10, 20}}) {
    dxtext(x, y, menuText, 0xFFFF);
  }
  const Ink ink = inkOf(0, 0xFFFF);
  // Guards the four checks below, which would all pass on an empty picture.
  EXPECT_GT(ink.count, 0);
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 10);
  EXPECT_LT(ink.right, 120);
  EXPECT_LT(ink.bottom, 60);
}

TEST_F(Text, CharactersTheFaceLacksComeFromAnotherFace) {
  open(Depth::bits32);
  dxfont("Times New Roman", 40, 0, false, false, false);
  dxtext(0, 0, "あ", 0xFFFFFF);
  const int first = inkOf(0, 0xFFFFFF).count;
  testsupport::openDisplay(Depth::bits32, 640, 200);
  dxtext(0, 0, "い", 0xFFFFFF);
  const int second = inkOf(0, 0xFFFFFF).count;
  EXPECT_GT(first, 0);
  EXPECT_NE(first, second);  // two real glyphs, not twice the missing-character box
}

// Fonts selected again (screens switch fonts every frame) measure and draw as when new.
TEST_F(Text, AFontSelectedAgainIsTheSame) {
  open(Depth::bits16);
  dxfont("Times New Roman", 80, 0, false, false, false);
  const int pause = dxtextwidth("PAUSE");
  dxtext(0, 0, "PAUSE", 0xFFFF);
  const Ink first = inkOf(0, 0xFFFF);
  // Twenty other fonts, heights 10 to 29 with the even ones bold, come between the two selections.
  for (int height = 10; height < 30; ++height)
    dxfont(gothic, height, 0, height % 2 == 0, false, false);
  dxfont("Times New Roman", 80, 0, false, false, false);
  EXPECT_EQ(dxfontcellheight(), 80);
  EXPECT_EQ(dxtextwidth("PAUSE"), pause);
  // Only the picture is renewed; the font selected above must stay in force, as the same ink is
  // expected.
  testsupport::openDisplay(Depth::bits16, 640, 200);
  dxtext(0, 0, "PAUSE", 0xFFFF);
  const Ink again = inkOf(0, 0xFFFF);
  EXPECT_EQ(again.count, first.count);
  EXPECT_EQ(again.right, first.right);
  dxfont("Times New Roman", 80, 0, true, false, false);  // another style is another font
  EXPECT_GT(dxtextwidth("PAUSE"), pause);
}

TEST_F(Text, WithoutAFontNothingIsDrawnOrMeasured) {
  open(Depth::bits32);
  // TearDown closes the font once more, so closing with none selected has to be harmless.
  dxclosefont();
  dxtext(0, 0, "PAUSE", 0xFFFFFF);
  EXPECT_EQ(inkOf(0, 0xFFFFFF).count, 0);
  EXPECT_EQ(dxtextwidth("PAUSE"), 0);
}

TEST(Utf8, DecodesWellFormedCharactersAndReplacesEveryMalformedByte) {
  struct Case {
    std::string bytes;
    char32_t codepoint;
    int used;
  };
  // A malformed sequence uses up one byte, whatever length its lead byte promised, so decoding
  // resumes at the next: E3 41 42 gives U+FFFD and then still A and B. For a good one, E3 82 B4
  // gives 0x3000 + 0x80 + 0x34 = 0x30B4. The overlong C0 AF would otherwise pass for a slash,
  // 0x2F.
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"ゴ", 0x30B4, 3},
      {"\xF0\x9F\x8E\xB5", 0x1F3B5, 4},
      {"\x80", 0xFFFD, 1},              // a continuation byte alone
      {"\xC0\xAF", 0xFFFD, 1},          // overlong
      {"\xE0\x80\xAF", 0xFFFD, 1},      // overlong
      {"\xED\xA0\x80", 0xFFFD, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // beyond U+10FFFF
      {"\xE3\x82", 0xFFFD, 1},          // cut short
      {"\xE3\x41\x42", 0xFFFD, 1},      // bad continuation
      {"\xFF", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    char32_t got = 0;
    // The second pointer is one past the last byte; for the sequence cut short it is what tells
    // the decoder that the third byte is not there.
    EXPECT_EQ(dxdecodeutf8(c.bytes.data(), c.bytes.data() + c.bytes.size(), got), c.used)
        << c.bytes;
    EXPECT_EQ(got, c.codepoint) << c.bytes;
  }
}

}  // namespace
