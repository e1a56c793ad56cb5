// Blits onto the back buffer: clipping, keyed and solid copies, parts, scaled copies, fills,
// the grab and clear of the screen, and the fast pixel loops against their references.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "dx/gfx/blitloops.h"
#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

namespace dx {
namespace {
using testsupport::Depth;

// A bitmap whose pixel (x, y) is 1 + x + 100 * y (never 0), truncated to the pixel size.
uint32_t patternValue(int x, int y, int bytesPerPixel) {
  // At one byte per pixel the remainder keeps the value in 1 to 255, so a keyed copy draws every
  // pixel. At the larger sizes the value is used unwrapped: the biggest bitmap here, 640 x 480,
  // ends at 1 + 639 + 47900 = 48540, which still fits two bytes and so reads back unchanged.
  const uint32_t v = 1 + x + 100 * y;
  return bytesPerPixel == 1 ? 1 + (x + 13 * y) % 255 : v;
}
dxBitmap* numberedBitmap(int w, int h) {
  dxBitmap* b = dxcreate(w, h);
  // The picture, and with it the pixel size, exists only from this call on, so the display must be
  // open before a bitmap is numbered.
  Picture* p = dxsurfacepicture(b);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dxwritepixel(*p, x, y, patternValue(x, y, p->bytesperpixel));
  return b;
}

uint32_t screen(int x, int y) { return dxreadpixel(*dxbackbuffer, x, y); }

// Counts screen pixels that differ from `fill`.
int changedPixels(uint32_t fill = 0) {
  // Callers pair this count with checks of single pixels: the checks prove what was drawn, the
  // count that nothing else on the screen was touched. It works only if the fill value does not
  // occur among the drawn values.
  int n = 0;
  for (int y = 0; y < dxbackbuffer->height; ++y)
    for (int x = 0; x < dxbackbuffer->width; ++x) n += screen(x, y) != fill;
  return n;
}

// Each test runs once per depth on a freshly opened 640 x 480 screen. The tests that count changes
// without filling first rely on that screen starting as zeros.
class BlitTest : public testing::TestWithParam<Depth> {
 protected:
  void SetUp() override { testsupport::openDisplay(GetParam()); }
  void TearDown() override { testsupport::closeDisplay(); }
  // Bytes, not bits, as patternValue expects.
  int bpp() const { return dxbackbuffer->bytesperpixel; }
};

TEST_P(BlitTest, ClipRuleMovesSourceEdgesWithDestination) {
  // Eight columns hang off the left, so both left edges move by 8. The bottom goes from 502 to
  // 480, a cut of 22, so the source bottom goes from 32 to 10.
  Rect d{-8, 470, 24, 502}, s{0, 0, 32, 32};
  EXPECT_TRUE(dxclip(d, s));
  EXPECT_EQ(d, (Rect{0, 470, 24, 480}));
  EXPECT_EQ(s, (Rect{8, 0, 32, 10}));
  // Right and bottom edges are exclusive, so a rectangle starting at x 640 has no column on the
  // screen.
  Rect off{640, 0, 672, 32}, s2{0, 0, 32, 32};
  EXPECT_FALSE(dxclip(off, s2));
}

TEST_P(BlitTest, PutClipsAtTheScreenCorner) {
  dxBitmap* b = numberedBitmap(32, 32);
  EXPECT_EQ(dxput(b, -8, 470), 0);
  // Columns 8 to 31 at x 0 to 23, rows 0 to 9 at y 470 to 479.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(screen(x, 470 + y), patternValue(x + 8, y, bpp()));
  EXPECT_EQ(changedPixels(), 24 * 10);
}

TEST_P(BlitTest, PutOutsideTheScreenDrawsNothing) {
  dxBitmap* b = numberedBitmap(32, 32);
  // The first four positions each just miss one edge. With INT32_MAX, x plus the width of 32 no
  // longer fits an int, so a wrapped sum could land back on the screen. Drawing nothing still
  // returns 0.
  for (auto [x, y] :
       {std::pair{640, 0}, {-32, 0}, {0, 480}, {0, -32}, {INT32_MAX, 0}, {INT32_MIN, 5}}) {
    EXPECT_EQ(dxput(b, x, y), 0);
    EXPECT_EQ(dxputsolid(b, x, y), 0);
  }
  EXPECT_EQ(changedPixels(), 0);
}

TEST_P(BlitTest, PutSkipsZeroPixelsAndPutSolidCopiesThem) {
  // A non-zero background tells a skipped zero pixel (still 7) from a copied one (now 0).
  dxfill(0, 0, 640, 480, 7);
  dxBitmap* blank = dxcreate(20, 10);
  dxput(blank, 5, 5);
  EXPECT_EQ(changedPixels(7), 0);
  // The 20 x 10 copy covers x 5 to 24 and y 5 to 14, so (24, 14) is its last pixel and (25, 14)
  // the first one beyond it.
  dxputsolid(blank, 5, 5);
  EXPECT_EQ(changedPixels(7), 200);
  EXPECT_EQ(screen(5, 5), 0u);
  EXPECT_EQ(screen(24, 14), 0u);
  EXPECT_EQ(screen(25, 14), 7u);

  // Keyed: a ring of zeros shows the screen through it.
  dxBitmap* ring = numberedBitmap(9, 9);
  Picture* p = dxsurfacepicture(ring);
  // Row 4 and column 4 become zero, a cross through the middle. Screen (104, 102) is bitmap pixel
  // (4, 2), on the cross; (103, 102) is (3, 2), just beside it.
  for (int i = 0; i < 9; ++i) {
    dxwritepixel(*p, i, 4, 0);
    dxwritepixel(*p, 4, i, 0);
  }
  dxput(ring, 100, 100);
  EXPECT_EQ(screen(104, 102), 7u);
  EXPECT_EQ(screen(103, 102), patternValue(3, 2, bpp()));
}

TEST_P(BlitTest, PutPartDrawsTheChosenQuarterKeyed) {
  dxBitmap* b = numberedBitmap(32, 32);
  // Bitmap column 20 is column 4 of the part that starts at column 16, so the hole shows up at
  // screen (14, 13).
  dxwritepixel(*dxsurfacepicture(b), 20, 3, 0);
  dxfill(0, 0, 640, 480, 5);
  dxputpart(b, 10, 10, 16, 0, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(screen(10 + x, 10 + y), x == 4 && y == 3 ? 5u : patternValue(16 + x, y, bpp()));
  EXPECT_EQ(changedPixels(5), 16 * 16 - 1);
}

TEST_P(BlitTest, PutPartReachingOutsideThePictureDrawsNothing) {
  // The target lies wholly on the screen, so clipping cannot shrink these parts. The first ends at
  // column 36 of 32, the second starts at -1 and the third has no width; each is refused whole
  // instead of being trimmed to the picture.
  dxBitmap* b = numberedBitmap(32, 32);
  dxputpart(b, 10, 10, 20, 0, 16, 16);
  dxputpart(b, 10, 10, -1, 0, 4, 4);
  dxputpart(b, 10, 10, 0, 0, 0, 4);
  EXPECT_EQ(changedPixels(), 0);
}

TEST_P(BlitTest, StretchFromLeftOfTheScreenKeepsScale) {
  dxBitmap* b = numberedBitmap(32, 32);
  // Into (-32, 0, 64, 64): source columns 16 to 31 over screen columns 0 to 31, doubled.
  dxputstretch(b, -32, 0, 64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(screen(x, y), patternValue(16 + x / 2, y / 2, bpp()));
  EXPECT_EQ(changedPixels(), 32 * 64);
}

TEST_P(BlitTest, StretchPastTheRightEdgeTakesTheSourceColumnsThatFit) {
  dxBitmap* b = numberedBitmap(32, 32);
  // Into (600, 0, 80, 40): source columns 0 to 15 (32 * 40 / 80) scaled over columns 600..639.
  dxputstretch(b, 600, 0, 80, 40);
  // The scale is 40 / 16 = 2.5 screen columns per source column, so the test pins the first and
  // last column and the rising order, not the column at each x.
  std::vector<int> columns;
  for (int x = 600; x < 640; ++x) {
    const uint32_t v = screen(x, 0);
    ASSERT_NE(v, 0u);
    // In row 0 the pattern is 1 + x, so subtracting 1 gives back the source column. At 8 bits
    // nothing is collected and only the non-zero check applies.
    const int column = bpp() == 1 ? -1 : static_cast<int>(v) - 1;
    if (column >= 0) columns.push_back(column);
  }
  if (bpp() > 1) {
    EXPECT_EQ(columns.front(), 0);
    EXPECT_EQ(columns.back(), 15);
    for (size_t i = 1; i < columns.size(); ++i) EXPECT_GE(columns[i], columns[i - 1]);
  }
  EXPECT_EQ(screen(599, 0), 0u);
  EXPECT_EQ(changedPixels(), 40 * 40);
}

TEST_P(BlitTest, StretchIsKeyedAndIgnoresEmptyTargets) {
  dxBitmap* b = numberedBitmap(4, 4);
  dxwritepixel(*dxsurfacepicture(b), 1, 1, 0);
  // 250 fits one byte and is not among the values of a 4 x 4 pattern at either pixel size rule, so
  // the counts below are exact.
  dxfill(0, 0, 640, 480, 250);
  dxputstretch(b, 0, 0, 0, 10);
  dxputstretch(b, 0, 0, 10, -1);
  dxputstretch(b, 640, 0, 10, 10);
  EXPECT_EQ(changedPixels(250), 0);
  dxputstretch(b, 0, 0, 8, 8);  // each source pixel 2 x 2
  // The zero at source (1, 1) covers screen pixels 2 to 3 in both directions, which leaves 64 - 4
  // pixels drawn.
  EXPECT_EQ(screen(2, 2), 250u);
  EXPECT_EQ(screen(3, 3), 250u);
  EXPECT_EQ(screen(4, 2), patternValue(2, 1, bpp()));
  EXPECT_EQ(changedPixels(250), 64 - 4);
}

TEST_P(BlitTest, FillIsClippedAndIgnoresEmptySizes) {
  EXPECT_EQ(dxfill(10, 10, 0, 5, 9), 0);
  EXPECT_EQ(dxfill(10, 10, 5, -1, 9), 0);
  EXPECT_EQ(changedPixels(), 0);
  dxfill(630, 475, 100, 100, 9);
  EXPECT_EQ(changedPixels(), 10 * 5);
  EXPECT_EQ(screen(639, 479), 9u);
  // INT32_MIN + INT32_MAX is -1, so the far edges fall just short of pixel 0 and the count stays
  // at 50.
  dxfill(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 9);  // ends left of and above the screen
  EXPECT_EQ(changedPixels(), 10 * 5);
}

TEST_P(BlitTest, ClearFillsTheScreen) {
  EXPECT_EQ(dxclear(dxrgb(255, 255, 255)), 0);
  EXPECT_EQ(changedPixels(dxrgb(255, 255, 255)), 0);
}

TEST_P(BlitTest, GrabKeepsWhatIsOnScreenAndZeroOutsideIt) {
  dxBitmap* b = numberedBitmap(640, 480);
  dxputsolid(b, 0, 0);
  // Grabbed columns 0 to 9 lie left of the screen and read as zero; column 10 holds screen column
  // 0.
  dxBitmap* g = dxgrab(-10, 0, 20, 20, true);
  ASSERT_EQ(g->width, 20);
  Picture* p = dxsurfacepicture(g);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(dxreadpixel(*p, x, y), x < 10 ? 0u : patternValue(x - 10, y, bpp()));
  }
  // A grab that misses the screen entirely still returns a bitmap of the size asked for.
  dxBitmap* outside = dxgrab(700, 0, 8, 8, false);
  Picture* q = dxsurfacepicture(outside);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(dxreadpixel(*q, x, y), 0u);
  // Put back solid, it restores the screen.
  dxclear(0);
  // Drawing at the same -10 puts grabbed column 10 back on screen column 0.
  dxputsolid(g, -10, 0);
  EXPECT_EQ(screen(0, 0), patternValue(0, 0, bpp()));
}

TEST_P(BlitTest, DrawingContextIsClippedToTheScreen) {
  DXDC* dc = dxgetdc();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->clip, (Rect{0, 0, 640, 480}));
  dc->plot(-1, 0, 9);
  dc->plot(640, 0, 9);
  dc->plot(3, 480, 9);
  // The third argument of span is a length, not an end: -5 plus 10 ends before x 5, leaving five
  // pixels on the screen.
  dc->span(-5, 7, 10, 9);    // 0..4
  dc->span(630, 8, 100, 9);  // 630..639
  dc->plot(1, 1, 9);
  EXPECT_EQ(changedPixels(), 5 + 10 + 1);
  EXPECT_EQ(screen(4, 7), 9u);
  EXPECT_EQ(screen(5, 7), 0u);
  const uint32_t white = dxrgb(255, 255, 255);
  // These come after the count so that they don't disturb it. Weight 255 must give the exact
  // colour and weight 0 must leave the pixel as it was.
  dc->blend(20, 20, white, 255);
  dc->blend(21, 20, white, 0);
  EXPECT_EQ(screen(20, 20), white);
  EXPECT_EQ(screen(21, 20), 0u);
  dxreleasedc(dc);
  dxreleasedc(nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllDepths, BlitTest, testing::ValuesIn(testsupport::allDepths),
                         [](const auto& info) {
                           // A gtest parameter name may hold only letters, digits and underscores
                           // and must be unique within its suite.
                           return std::string("bits") + testsupport::depthName(info.param);
                         });

TEST(Surfaces, CreateFreeAndFirstUse) {
  testsupport::openDisplay(Depth::bits24, 64, 64);
  // Sizes below 1 are raised to 1, and no pixel memory is attached until dxsurfacepicture is first
  // called; later calls return the same picture.
  dxBitmap* b = dxcreate(0, -5);
  EXPECT_EQ(b->width, 1);
  EXPECT_EQ(b->height, 1);
  EXPECT_EQ(b->picture, nullptr);
  Picture* p = dxsurfacepicture(b);
  EXPECT_EQ(p->bytesperpixel, 3);
  EXPECT_EQ(dxreadpixel(*p, 0, 0), 0u);
  EXPECT_EQ(dxsurfacepicture(b), p);
  EXPECT_TRUE(dxsurfaces.contains(b));
  dxfree(nullptr);
  // This one lives on the stack and was not made by dxcreate, so dxfree has to recognise its own
  // bitmaps by dxsurfaces before it releases anything.
  dxBitmap stranger;
  dxfree(&stranger);  // not ours: nothing
  dxfree(b);
  EXPECT_FALSE(dxsurfaces.contains(b));
  // The pointer is dangling by now, so it may be looked up by its value but not followed.
  dxfree(b);  // already freed: nothing
  // Two bitmaps are left alive on purpose, so that freeing all surfaces has something to empty.
  dxcreate(3, 3);
  dxcreate(4, 4);
  dxfreeallsurfaces();
  EXPECT_TRUE(dxsurfaces.empty());
  testsupport::closeDisplay();
}

TEST(Surfaces, LockGivesTheRectangleOrNothing) {
  Picture* p = dxnewpicture(5, 3, 3);
  // Five pixels of 3 bytes take 15 bytes, rounded up to 16.
  EXPECT_EQ(p->pitch, 16);  // rows padded to whole words
  const PixelLock whole = dxlock(p);
  EXPECT_EQ(whole.pixels, p->pixels);
  const PixelLock part = dxlock(p, Rect{1, 2, 5, 3});
  // Row 2 starts at 2 * 16 and column 1 is 3 bytes further on.
  EXPECT_EQ(part.pixels, p->pixels + 2 * 16 + 3);
  EXPECT_EQ(part.pitch, 16);
  // The refused rectangles, in order: right edge 6 on a picture 5 wide, a negative left edge, and
  // one with no width.
  EXPECT_FALSE(dxlock(p, Rect{1, 2, 6, 3}));
  EXPECT_FALSE(dxlock(p, Rect{-1, 0, 2, 2}));
  EXPECT_FALSE(dxlock(p, Rect{2, 2, 2, 3}));
  EXPECT_FALSE(dxlock(nullptr));
  dxunlock(p);
  dxdeletepicture(p);
}

// Small pictures come from the heap and frame-sized ones from pages of their own, whose first
// bytes the allocator keeps for itself: either way the pixels start on a cache line, and a
// full-screen picture's rows (a whole number of lines at 640 pixels) all do.
TEST(Surfaces, PixelsStartOnACacheLine) {
  for (const auto& [width, height, bytes] :
       {std::array{1, 1, 1}, std::array{32, 32, 3}, std::array{640, 480, 1},
        std::array{640, 480, 4}, std::array{7, 2000, 2}}) {
    Picture* p = dxnewpicture(width, height, bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->pixels) % 64, 0u)
        << width << " x " << height << " x " << bytes;
    dxdeletepicture(p);
  }
}

// ------------------------------------------------------------------------------------------
// The word-wise loops against the per-pixel references on random pictures and rectangles.

struct Buffer {
  // Declaration order matters: members are initialised in this order, and the size of bytes is
  // computed from pitch.
  int width, height, pitch, bpp;
  std::vector<uint8_t> bytes;
  // The 5 extra bytes give pitches that are often not a multiple of the word size, so successive
  // rows start at different alignments. Width 4 at 3 bytes has a pitch of 17.
  Buffer(int w, int h, int b)
      : width(w), height(h), pitch(w * b + 5), bpp(b), bytes(size_t(pitch) * h) {}
  uint8_t* at(int x, int y) { return bytes.data() + y * pitch + x * bpp; }
};

// Source pixels: zero runs, non-zero runs and mixed stretches, so that whole words are
// skipped, stored whole and merged; non-zero pixels with zero bytes inside them too.
void randomPixels(Buffer& b, std::mt19937& rng, bool sparse) {
  for (int y = 0; y < b.height; ++y) {
    int x = 0;
    while (x < b.width) {
      const int run = 1 + static_cast<int>(rng() % 12);
      // Sparse leaves out the one-bit kind, which raises the expected share of zeros from about
      // 3/8 to 1/2 of the runs' pixels, counting the mixed kind as half zeros.
      const int kind = static_cast<int>(rng() % (sparse ? 3 : 4));
      for (int i = 0; i < run && x < b.width; ++i, ++x) {
        uint32_t v = 0;
        if (kind == 1)
          v = rng();
        else if (kind == 2)
          v = rng() % 2 ? rng() : 0;
        else if (kind == 3)
          v = 1u << (rng() % (8 * b.bpp));  // one bit: zero bytes inside
        std::memcpy(b.at(x, y), &v, b.bpp);
      }
    }
  }
  // The padding holds noise, which must never be copied.
  for (int y = 0; y < b.height; ++y)
    for (int i = b.width * b.bpp; i < b.pitch; ++i)
      b.bytes[y * b.pitch + i] = static_cast<uint8_t>(rng());
}

struct Region {
  int x, y, w, h;
};

// Position is drawn after size, so the region lies inside the picture. The + 1 lets it touch the
// far edge and keeps the divisor above zero when it spans the full width.
Region randomRegion(std::mt19937& rng, int width, int height) {
  Region r;
  r.w = 1 + static_cast<int>(rng() % width);
  r.h = 1 + static_cast<int>(rng() % height);
  if (rng() % 3 == 0) r.w = std::min(width, 1 + static_cast<int>(rng() % 3));  // the tail loop only
  r.x = static_cast<int>(rng() % (width - r.w + 1));
  r.y = static_cast<int>(rng() % (height - r.h + 1));
  return r;
}

// Bytes outside the region of `after` equal those of `before`.
void expectOnlyRegionChanged(const Buffer& before, const Buffer& after, const Region& r) {
  // Compares bytes, not pixels, so that writes into the row padding are noticed too. Both buffers
  // must have the same layout.
  for (int y = 0; y < before.height; ++y) {
    for (int i = 0; i < before.pitch; ++i) {
      const bool inside =
          y >= r.y && y < r.y + r.h && i >= r.x * before.bpp && i < (r.x + r.w) * before.bpp;
      if (!inside) {
        // A failed ASSERT here leaves only this helper; the calling test goes on with its next
        // trial.
        ASSERT_EQ(before.bytes[y * before.pitch + i], after.bytes[y * after.pitch + i])
            << "row " << y << " byte " << i;
      }
    }
  }
}

using Loop = void (*)(uint8_t*, int, const uint8_t*, int, int, int, int);

void compareCopies(Loop fast, Loop reference) {
  // The fixed seed makes a failing trial repeat on the next run.
  std::mt19937 rng(12345);
  for (int bpp = 1; bpp <= 4; ++bpp) {
    for (int trial = 0; trial < 300; ++trial) {
      const int w = 1 + static_cast<int>(rng() % 70), h = 1 + static_cast<int>(rng() % 6);
      // The target is 9 pixels wider and 2 rows taller than the source, so offsets of up to 8 and
      // 2 still leave room for the largest region.
      Buffer src(w, h, bpp), dst(w + 9, h + 2, bpp);
      randomPixels(src, rng, trial % 2 == 0);
      randomPixels(dst, rng, false);
      const Region r = randomRegion(rng, w, h);
      const int dx = static_cast<int>(rng() % 9), dy = static_cast<int>(rng() % 3);
      Buffer a = dst, b = dst;
      fast(a.at(dx, dy), a.pitch, src.at(r.x, r.y), src.pitch, r.w, r.h, bpp);
      reference(b.at(dx, dy), b.pitch, src.at(r.x, r.y), src.pitch, r.w, r.h, bpp);
      ASSERT_EQ(a.bytes, b.bytes) << "bpp " << bpp << " trial " << trial << " width " << r.w;
      // Equal results alone would miss an overrun that both loops share. Checking the reference is
      // enough, since the two buffers were just found equal.
      expectOnlyRegionChanged(dst, b, Region{dx, dy, r.w, r.h});
    }
  }
}

TEST(BlitLoops, KeyedCopyAgreesWithReference) {
  compareCopies(blit::copyKeyed, blit::copyKeyedReference);
}
TEST(BlitLoops, SolidCopyAgreesWithReference) {
  compareCopies(blit::copySolid, blit::copySolidReference);
}

TEST(BlitLoops, FillAgreesWithReference) {
  std::mt19937 rng(99);
  for (int bpp = 1; bpp <= 4; ++bpp) {
    for (int trial = 0; trial < 200; ++trial) {
      const int w = 1 + static_cast<int>(rng() % 50), h = 1 + static_cast<int>(rng() % 5);
      Buffer dst(w, h, bpp);
      randomPixels(dst, rng, false);
      const Region r = randomRegion(rng, w, h);
      const uint32_t colour = rng();  // bits above the pixel size must not spill
      Buffer a = dst, b = dst;
      // Both fills start from the same noise, so a byte that only one of them touches shows up in
      // the comparison.
      blit::fillSolid(a.at(r.x, r.y), a.pitch, r.w, r.h, bpp, colour);
      blit::fillSolidReference(b.at(r.x, r.y), b.pitch, r.w, r.h, bpp, colour);
      ASSERT_EQ(a.bytes, b.bytes) << "bpp " << bpp << " trial " << trial;
      expectOnlyRegionChanged(dst, b, r);
    }
  }
}

TEST(BlitLoops, KeyedReferenceSkipsExactlyTheZeroPixels) {
  // 24 bits: a pixel with zero bytes inside it is still drawn, and the byte after it is kept.
  const uint8_t src[9] = {0, 0, 1, 0, 0, 0, 5, 0, 0};
  // The tenth byte lies past the 9-byte row and guards against a wider store at the end.
  uint8_t dst[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  blit::copyKeyed(dst, 9, src, 9, 3, 1, 3);
  const uint8_t expected[10] = {0, 0, 1, 9, 9, 9, 5, 0, 0, 9};
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 10), std::vector<uint8_t>(expected, expected + 10));
}

}  // namespace
}  // namespace dx

namespace dx {
namespace {

// The public blits against a per-pixel model on a small odd-sized screen, so that most
// placements are clipped and every row has padding: the whole back buffer, padding
// included, must come out as the model says.
class BlitModelTest : public testing::TestWithParam<Depth> {
 protected:
  void SetUp() override { testsupport::openDisplay(GetParam(), 67, 23); }
  void TearDown() override { testsupport::closeDisplay(); }
};

dxBitmap* randomBitmap(std::mt19937& rng) {
  dxBitmap* b = dxcreate(1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 30));
  Picture* p = dxsurfacepicture(b);
  // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined. Three bytes
  // give 0xFFFFFF.
  const uint32_t mask = p->bytesperpixel == 4 ? ~0u : (1u << (8 * p->bytesperpixel)) - 1;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) dxwritepixel(*p, x, y, rng() % 3 == 0 ? 0 : rng() & mask);
  return b;
}

// The model: source pixel (sx + i, sy + j) to screen (x + i, y + j) inside dxcliprect.
void modelCopy(std::vector<uint8_t>& screenBytes, dxBitmap* b, int x, int y, int sx, int sy, int w,
               int h, bool keyed) {
  Picture* p = dxsurfacepicture(b);
  // For whole bitmaps this cannot trigger; it mirrors the refusal of parts that leave the picture.
  if (sx < 0 || sy < 0 || sx + w > p->width || sy + h > p->height) return;
  // The copied Picture keeps the pitch and pixel size of the back buffer and only its pixel
  // pointer is redirected, so the model has the same byte layout.
  Picture model = *dxbackbuffer;
  model.pixels = screenBytes.data();
  const Rect& c = dxstate.dxcliprect;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const int X = x + i, Y = y + j;
      // Clipping is decided pixel by pixel, without dxclip, so the model does not repeat an error
      // in the rectangle arithmetic.
      if (X < c.left || X >= c.right || Y < c.top || Y >= c.bottom) continue;
      const uint32_t v = dxreadpixel(*p, sx + i, sy + j);
      if (!keyed || v != 0) dxwritepixel(model, X, Y, v);
    }
  }
}

TEST_P(BlitModelTest, PutsAndFillsMatchThePerPixelModel) {
  std::mt19937 rng(77 + static_cast<int>(GetParam()));
  const size_t bytes = static_cast<size_t>(dxbackbuffer->pitch) * dxbackbuffer->height;
  // Noise in the padding as well makes any stray store there visible.
  for (uint8_t* p = dxbackbuffer->pixels; p < dxbackbuffer->pixels + bytes; ++p)
    *p = static_cast<uint8_t>(rng());
  std::vector<uint8_t> model(dxbackbuffer->pixels, dxbackbuffer->pixels + bytes);
  // The screen is not reset between trials: both sides keep building on the earlier drawings and
  // have to stay equal after each one.
  for (int trial = 0; trial < 400; ++trial) {
    dxBitmap* b = randomBitmap(rng);
    // x runs from -45 to 74 and y from -35 to 34, enough for a bitmap of up to 40 x 30 to cross or
    // miss any edge.
    const int x = static_cast<int>(rng() % 120) - 45, y = static_cast<int>(rng() % 70) - 35;
    switch (trial % 4) {
      case 0:
        dxput(b, x, y);
        modelCopy(model, b, x, y, 0, 0, b->width, b->height, true);
        break;
      case 1:
        dxputsolid(b, x, y);
        modelCopy(model, b, x, y, 0, 0, b->width, b->height, false);
        break;
      case 2: {
        // Start and size are drawn separately, so a part may leave the picture: on a width of 10,
        // start 7 and size 6 end at 13.
        const int sx = static_cast<int>(rng() % b->width), sy = static_cast<int>(rng() % b->height);
        const int w = 1 + static_cast<int>(rng() % b->width),
                  h = 1 + static_cast<int>(rng() % b->height);
        dxputpart(b, x, y, sx, sy, w, h);
        // The clipped part is drawn, or nothing when it reaches outside the picture.
        Rect d{x, y, x + w, y + h}, s{sx, sy, sx + w, sy + h};
        // Clipping comes before the check against the picture. With that part at x 64, only 3
        // columns fit on the screen, the source shrinks to 7..10 and is drawn; at x 0 it stays
        // 7..13 and nothing is drawn.
        if (dxclip(d, s) && s.left >= 0 && s.top >= 0 && s.right <= b->width &&
            s.bottom <= b->height)
          modelCopy(model, b, d.left, d.top, s.left, s.top, d.width(), d.height(), true);
        break;
      }
      case 3: {
        // Widths and heights start at -5, so some fills are empty and the loops below then do
        // nothing.
        const int w = static_cast<int>(rng() % 50) - 5, h = static_cast<int>(rng() % 30) - 5;
        const uint32_t colour = dxrgb(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                                      static_cast<int>(rng() % 256));
        dxfill(x, y, w, h, colour);
        Picture m = *dxbackbuffer;
        m.pixels = model.data();
        // 67 and 23 repeat the screen size from SetUp and have to change with it.
        for (int j = std::max(y, 0); j < std::min(y + h, 23); ++j)
          for (int i = std::max(x, 0); i < std::min(x + w, 67); ++i) dxwritepixel(m, i, j, colour);
        break;
      }
    }
    dxfree(b);
    // Compares the whole buffer, padding included, and stops at the first differing trial, since
    // later ones would only carry the difference on.
    ASSERT_TRUE(std::equal(model.begin(), model.end(), dxbackbuffer->pixels))
        << "trial " << trial << " at " << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(AllDepths, BlitModelTest, testing::ValuesIn(testsupport::allDepths),
                         [](const auto& info) {
                           return std::string("bits") + testsupport::depthName(info.param);
                         });

}  // namespace
}  // namespace dx
