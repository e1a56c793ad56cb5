// The program's own pictures, cursors and icon as embedded: names and load order, sizes,
// stored forms, where they are transparent, what the scenes show where the game relies on
// it, and loading through the library at every depth.
#include "dx/data/resources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dib_reader.h"
#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"
#include "dx/shell/curfile.h"
#include "dx/shell/cursor.h"

namespace {
using picturetest::Dib;
using picturetest::Rgb;

// Opaque: no black at all (a black pixel would be a hole in a cell or the sky).
// Sprite: drawn keyed; black only around the shape, never inside it.
// Figure: a sprite with gaps the floor shows through (between staff and body), but no
// black dots inside it (an eye or a seam drawn in pure black would be a hole).
// Overlay: light on black (glow, highlight); black may be enclosed by the shape.
enum class Kind { opaque, sprite, figure, overlay };

struct Expected {
  const char* name;
  int width, height, bits;
  Kind kind;
  int visibleX, visibleY;  // a point the picture certainly covers
};

const Expected kPictures[] = {
    {"BMP_MAGE1", 32, 32, 8, Kind::figure, 16, 16},
    {"BMP_MAGE2", 32, 32, 8, Kind::figure, 16, 16},
    {"BMP_MAGE3", 32, 32, 8, Kind::figure, 16, 16},
    {"BMP_MAGE4", 32, 32, 8, Kind::figure, 16, 16},
    {"BMP_MAGE5", 32, 32, 8, Kind::figure, 16, 16},
    {"BMP_MAGE6", 32, 32, 8, Kind::figure, 16, 16},
    {"BMP_MAGE7", 32, 32, 8, Kind::figure, 16, 16},
    {"BMP_MAGE8", 32, 32, 8, Kind::figure, 16, 16},
    {"BMP_FLOOR", 32, 32, 8, Kind::opaque, 16, 16},
    {"BMP_WALL", 32, 32, 4, Kind::opaque, 16, 16},
    {"BMP_FIRE1", 32, 32, 8, Kind::sprite, 16, 20},
    {"BMP_FIRE2", 32, 32, 8, Kind::sprite, 16, 20},
    {"BMP_ICE", 32, 32, 8, Kind::sprite, 16, 16},
    {"BMP_UP", 32, 32, 8, Kind::opaque, 16, 16},
    {"BMP_DOWN", 32, 32, 8, Kind::opaque, 16, 16},
    {"BMP_LEFT", 32, 32, 8, Kind::opaque, 16, 16},
    {"BMP_RIGHT", 32, 32, 8, Kind::opaque, 16, 16},
    {"BMP_WONDER1", 32, 32, 8, Kind::opaque, 16, 16},
    {"BMP_WONDER2", 32, 32, 8, Kind::opaque, 16, 16},
    {"BMP_WONDER3", 32, 32, 8, Kind::opaque, 16, 16},
    {"BMP_GOLDICE", 32, 32, 8, Kind::sprite, 16, 16},
    {"BMP_CRYSTAL1", 32, 48, 8, Kind::overlay, 16, 20},
    {"BMP_CRYSTAL2", 32, 48, 8, Kind::sprite, 16, 20},
    {"BMP_TOWERBG1", 640, 480, 8, Kind::opaque, 320, 240},
    {"BMP_TOWERBG2", 640, 480, 8, Kind::opaque, 320, 240},
    {"BMP_TOWER1", 640, 480, 8, Kind::sprite, 400, 300},
    {"BMP_TOWER2", 640, 480, 8, Kind::sprite, 400, 200},
    {"BMP_SPRING", 640, 480, 8, Kind::opaque, 320, 240},
    {"BMP_CLOUD1", 192, 48, 8, Kind::sprite, 96, 36},
    {"BMP_CLOUD2", 134, 32, 8, Kind::sprite, 67, 24},
    {"BMP_TOWERARROW", 34, 30, 8, Kind::sprite, 17, 15},
    {"BMP_TITLE", 640, 480, 4, Kind::opaque, 320, 240},
    {"BMP_TITLEF", 640, 480, 4, Kind::overlay, 0, 0},
};

const dx::ResourceEntry* find(const char* name, unsigned type) {
  return dx::dxfindresource(&dx::dxprogramresources, name, type, nullptr);
}

Dib read(const char* name) {
  const dx::ResourceEntry* e = find(name, dx::RT_BITMAP);
  Dib d;
  if (!e) {
    ADD_FAILURE() << name << " is not embedded";
    return d;
  }
  std::string problem = picturetest::readRleDib(e->bytes, e->size, d);
  EXPECT_EQ(problem, "") << name;
  return d;
}

// Sizes of the black areas that do not touch the border (4-connected).
std::vector<int> enclosedBlack(const Dib& d) {
  std::vector<int> area(d.pixels.size(), -1);  // -1 unvisited, 0 not black, 1 reached
  std::vector<int> sizes;
  auto fill = [&](int sx, int sy) {
    int count = 0;
    bool border = false;
    std::vector<std::pair<int, int>> todo{{sx, sy}};
    area[size_t(sy) * d.width + sx] = 1;
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      ++count;
      border = border || x == 0 || y == 0 || x == d.width - 1 || y == d.height - 1;
      for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
        if (nx < 0 || ny < 0 || nx >= d.width || ny >= d.height) continue;
        size_t i = size_t(ny) * d.width + nx;
        if (area[i] != -1 || !d.pixels[i].black()) continue;
        area[i] = 1;
        todo.push_back({nx, ny});
      }
    }
    if (!border) sizes.push_back(count);
  };
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      if (area[size_t(y) * d.width + x] == -1 && d.at(x, y).black()) fill(x, y);
  return sizes;
}

TEST(Pictures, AllThirtyThreeAreEmbeddedInLoadOrder) {
  std::vector<std::string> embedded;
  for (size_t i = 0; i < dx::dxprogramresources.count; ++i) {
    const dx::ResourceEntry& e = dx::dxprogramresources.entries[i];
    if (e.type == dx::RT_BITMAP && std::string(e.name).rfind("BMP_", 0) == 0)
      embedded.push_back(e.name);
  }
  std::vector<std::string> expected;
  for (const Expected& p : kPictures) expected.push_back(p.name);
  EXPECT_EQ(embedded, expected);
}

TEST(Pictures, StoredAsRunLengthDibsWithFullColourTables) {
  for (const Expected& p : kPictures) {
    SCOPED_TRACE(p.name);
    Dib d = read(p.name);
    EXPECT_EQ(d.width, p.width);
    EXPECT_EQ(d.height, p.height);
    EXPECT_EQ(d.planes, 1);
    EXPECT_EQ(d.bits, p.bits);
    EXPECT_EQ(d.compression, p.bits == 8 ? 1u : 2u);
    EXPECT_EQ(d.table.size(), size_t(1) << p.bits);
  }
}

TEST(Pictures, BlackOnlyWhereTransparent) {
  for (const Expected& p : kPictures) {
    SCOPED_TRACE(p.name);
    Dib d = read(p.name);
    if (d.pixels.empty()) continue;
    int black = 0;
    for (const Rgb& c : d.pixels) black += c.black();
    switch (p.kind) {
      case Kind::opaque:
        EXPECT_EQ(black, 0);
        break;
      case Kind::sprite:
      case Kind::figure: {
        EXPECT_TRUE(d.at(0, 0).black() && d.at(p.width - 1, 0).black() &&
                    d.at(0, p.height - 1).black() && d.at(p.width - 1, p.height - 1).black());
        EXPECT_FALSE(d.at(p.visibleX, p.visibleY).black());
        for (int size : enclosedBlack(d))
          EXPECT_TRUE(p.kind == Kind::figure && size >= 3)
              << "a black area of " << size << " inside";
        break;
      }
      case Kind::overlay:
        EXPECT_GT(black, int(d.pixels.size()) / 3) << "mostly black";
        EXPECT_LT(black, int(d.pixels.size())) << "shows something";
        break;
    }
  }
}

TEST(Pictures, AnimationFramesDifferAndBlocksAreTellApart) {
  auto mean = [](const Dib& d) {
    long r = 0, g = 0, b = 0, n = 0;
    for (const Rgb& c : d.pixels)
      if (!c.black()) r += c.r, g += c.g, b += c.b, ++n;
    return std::vector<long>{r / n, g / n, b / n};
  };
  auto samePixels = [](const Dib& x, const Dib& y) {
    if (x.pixels.size() != y.pixels.size()) return false;
    for (size_t i = 0; i < x.pixels.size(); ++i)
      if (x.pixels[i].r != y.pixels[i].r || x.pixels[i].g != y.pixels[i].g ||
          x.pixels[i].b != y.pixels[i].b)
        return false;
    return true;
  };
  for (auto [a, b] : {std::pair{"BMP_FIRE1", "BMP_FIRE2"},
                      {"BMP_WONDER1", "BMP_WONDER2"},
                      {"BMP_WONDER2", "BMP_WONDER3"},
                      {"BMP_WONDER1", "BMP_WONDER3"},
                      {"BMP_MAGE1", "BMP_MAGE2"},
                      {"BMP_MAGE3", "BMP_MAGE4"},
                      {"BMP_MAGE5", "BMP_MAGE6"},
                      {"BMP_MAGE7", "BMP_MAGE8"},
                      {"BMP_MAGE3", "BMP_MAGE7"},
                      {"BMP_UP", "BMP_DOWN"},
                      {"BMP_LEFT", "BMP_RIGHT"}})
    EXPECT_FALSE(samePixels(read(a), read(b))) << a << " and " << b << " are the same picture";
  std::vector<long> ice = mean(read("BMP_ICE")), gold = mean(read("BMP_GOLDICE"));
  EXPECT_GT(ice[2], ice[0] + 40) << "plain ice is blue";
  EXPECT_GT(gold[0], gold[2] + 80) << "gold ice is gold";
}

TEST(Pictures, SkyIsNightAboveDawnAndSnowBelow) {
  auto rowLuma = [](const Dib& d, int y) {
    long sum = 0;
    for (int x = 0; x < d.width; ++x) sum += d.at(x, y).luma();
    return sum / d.width;
  };
  Dib top = read("BMP_TOWERBG1"), bottom = read("BMP_TOWERBG2");
  EXPECT_LT(rowLuma(top, 0), 40);
  EXPECT_LT(rowLuma(top, 0), rowLuma(top, 479));
  EXPECT_LT(rowLuma(top, 479), rowLuma(bottom, 380));
  EXPECT_GT(rowLuma(bottom, 470), 180) << "snow at the very bottom";
}

// The map's arrow for floor c is drawn at (5c/2 + 170, d + 30), d = 820 - 740c/50, and
// points right with its tip in its last column, 15 rows down. The tower's left wall must
// be just beyond the tip, on every floor.
TEST(Pictures, TowerWallMeetsTheMapArrowOnEveryFloor) {
  Dib upper = read("BMP_TOWER1"), lower = read("BMP_TOWER2");
  auto sceneAt = [&](int x, int y) -> const Rgb& {
    return y < 480 ? upper.at(x, y) : lower.at(x, y - 480);
  };
  for (int c = 1; c <= 50; ++c) {
    SCOPED_TRACE("floor " + std::to_string(c));
    const int tipX = 5 * c / 2 + 170 + 33, tipY = 820 - 740 * c / 50 + 30 + 15;
    int wall = 0;
    while (wall < 640 && sceneAt(wall, tipY).black()) ++wall;
    EXPECT_GT(wall, tipX);
    EXPECT_LE(wall, tipX + 8);
  }
  // A spire: something in the top rows, and narrow there.
  int topRow = 0;
  while (topRow < 480) {
    bool any = false;
    for (int x = 0; x < 640; ++x) any = any || !upper.at(x, topRow).black();
    if (any) break;
    ++topRow;
  }
  EXPECT_LT(topRow, 10);
  int width20 = 0;
  for (int x = 0; x < 640; ++x) width20 += !upper.at(x, 20).black();
  EXPECT_LT(width20, 60);
  EXPECT_TRUE(sceneAt(0, 959).black() && sceneAt(639, 959).black() && sceneAt(0, 0).black());
}

// The ending draws the tower at half size at x = 160 and bursts rays from (360, 280): the
// tower's axis must be scene column 400, and row 560 must be tower.
TEST(Pictures, TowerStandsOnTheEndingsRayCentre) {
  Dib upper = read("BMP_TOWER1"), lower = read("BMP_TOWER2");
  for (int y : {150, 300, 380}) {
    for (const Dib* half : {&upper, &lower}) {
      int first = 0, last = 639;
      while (first < 640 && half->at(first, y).black()) ++first;
      while (last >= 0 && half->at(last, y).black()) --last;
      ASSERT_LT(first, last) << "row " << y;
      EXPECT_NEAR((first + last) / 2.0, 400, 1.5) << "row " << y;
    }
  }
  EXPECT_FALSE(lower.at(400, 560 - 480).black());
}

// The scenes are drawn by hand from short ramps: few colours, where a smooth drawing reduced
// to a colour table fills all of it.
TEST(Pictures, ScenesAreDrawnFromFewColours) {
  for (const char* name : {"BMP_SPRING", "BMP_TOWERBG1", "BMP_TOWERBG2", "BMP_TOWER1", "BMP_TOWER2",
                           "BMP_CLOUD1", "BMP_CLOUD2"}) {
    std::set<std::tuple<int, int, int>> colours;
    for (const Rgb& c : read(name).pixels) colours.insert({c.r, c.g, c.b});
    EXPECT_LE(colours.size(), 64u) << name;
  }
}

// At 8 bits the display raises each channel where its fraction between two levels beats the
// 4 x 4 threshold table. Every colour a picture uses is raised at 0, 4, 8 or 12 of the 16
// places, so its pattern repeats every other pixel and reads as one colour.
TEST(Pictures, EveryColourDithersFinelyAtEightBits) {
  auto raised = [](int channel, int levels) {
    int count = 0;
    for (uint8_t t : dx::dxdithertable) count += channel * levels % 255 > t;
    return count;
  };
  for (const Expected& p : kPictures) {
    SCOPED_TRACE(p.name);
    std::set<std::tuple<int, int, int>> colours;
    for (const Rgb& c : read(p.name).pixels) colours.insert({c.r, c.g, c.b});
    for (auto [r, g, b] : colours) {
      EXPECT_EQ(raised(r, 7) % 4, 0) << "red " << r;
      EXPECT_EQ(raised(g, 7) % 4, 0) << "green " << g;
      EXPECT_EQ(raised(b, 3) % 4, 0) << "blue " << b;
    }
  }
}

TEST(Pictures, TitleHighlightIsBrightLetteringOnly) {
  Dib highlight = read("BMP_TITLEF");
  int lit = 0;
  for (const Rgb& c : highlight.pixels)
    if (!c.black()) {
      ++lit;
      EXPECT_GT(c.luma(), 180);
    }
  EXPECT_GT(lit, 640 * 480 / 100);
  EXPECT_LT(lit, 640 * 480 / 5);
}

struct ExpectedCursor {
  const char* name;
  int hotX, hotY;
};
const ExpectedCursor kCursors[] = {
    {"CUR_UP", 8, 10}, {"CUR_DOWN", 8, 9}, {"CUR_LEFT", 12, 7}, {"CUR_RIGHT", 9, 8}};

TEST(Cursors, TwoColourArrowsWithTheirHotSpots) {
  for (const ExpectedCursor& c : kCursors) {
    SCOPED_TRACE(c.name);
    const dx::ResourceEntry* e = find(c.name, dx::RT_CURSOR);
    ASSERT_NE(e, nullptr);
    dx::CursorImage image;
    ASSERT_TRUE(dx::dxreadcursorfile(e->bytes, e->size, image));
    EXPECT_EQ(image.hotx, c.hotX);
    EXPECT_EQ(image.hoty, c.hotY);
    auto bit = [](const uint8_t* plane, int x, int y) {
      return (plane[y * 4 + x / 8] >> (7 - x % 8)) & 1;
    };
    EXPECT_TRUE(bit(image.mask, c.hotX, c.hotY)) << "the hot spot lies on the arrow";
    int black = 0, white = 0, inverted = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        bool shown = bit(image.mask, x, y), data = bit(image.data, x, y);
        black += shown && data;
        white += shown && !data;
        inverted += !shown && data;
      }
    EXPECT_GT(black, 20);
    EXPECT_GT(white, 20);
    EXPECT_EQ(inverted, 0);
    EXPECT_NE(dx::dxloadcursor(c.name), nullptr);
  }
}

TEST(Icon, SixtyFourSquareWithAlpha) {
  const dx::ResourceEntry* e = find("ICON_MAIN", dx::RT_BITMAP);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->size, 40u + 64 * 64 * 4);
  EXPECT_EQ(picturetest::le32(e->bytes), 40u);
  EXPECT_EQ(int32_t(picturetest::le32(e->bytes + 4)), 64);
  EXPECT_EQ(int32_t(picturetest::le32(e->bytes + 8)), 64);
  EXPECT_EQ(picturetest::le16(e->bytes + 14), 32);
  EXPECT_EQ(picturetest::le32(e->bytes + 16), 0u);
  auto alpha = [&](int x, int y) { return e->bytes[40 + (size_t(63 - y) * 64 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0) << "rounded corner";
  EXPECT_EQ(alpha(63, 63), 0);
  EXPECT_EQ(alpha(32, 32), 255);
}

// Through the library's loader at every depth: the listed size, transparent around sprites
// and visible where they are drawn.
class PicturesLoaded : public testing::TestWithParam<dx::testsupport::Depth> {
 protected:
  void SetUp() override {
    dx::testsupport::openDisplay(GetParam());
    dx::dxstate.dxinstance = &dx::dxprogramresources;
  }
  void TearDown() override {
    dx::testsupport::closeDisplay();
    dx::dxstate.dxinstance = nullptr;
  }
};

TEST_P(PicturesLoaded, AtTheListedSize) {
  for (const Expected& p : kPictures) {
    SCOPED_TRACE(p.name);
    dx::dxBitmap* b = dx::dxloadbmp(p.name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, p.width);
    EXPECT_EQ(b->height, p.height);
    const dx::Picture& picture = *dx::dxsurfacepicture(b);
    if (p.kind == Kind::sprite || p.kind == Kind::figure) {
      EXPECT_EQ(dx::dxreadpixel(picture, 0, 0), 0u);
    }
    if (p.kind != Kind::overlay) {
      EXPECT_NE(dx::dxreadpixel(picture, p.visibleX, p.visibleY), 0u);
    }
    dx::dxfree(b);
  }
}

// The ending draws the sky pictures at half their height and the tower at half its size,
// which keeps every other row (and column). At 8 bits the display's dither must not turn the
// halved pictures into vertical stripes: under a twentieth of the pixels may differ from the
// one beside them while matching the one below, the way every pixel of a striped area does.
TEST(PicturesHalved, ShowNoStripesAtEightBits) {
  dx::testsupport::openDisplay(dx::testsupport::Depth::bits8);
  dx::dxstate.dxinstance = &dx::dxprogramresources;
  struct Halving {
    const char* name;
    int width, height;
  };
  for (Halving h : {Halving{"BMP_TOWERBG1", 640, 240},
                    {"BMP_TOWERBG2", 640, 240},
                    {"BMP_TOWER1", 320, 240},
                    {"BMP_TOWER2", 320, 240}}) {
    SCOPED_TRACE(h.name);
    dx::dxBitmap* b = dx::dxloadbmp(h.name);
    dx::dxclear(0);
    dx::dxputstretch(b, 0, 0, h.width, h.height);
    dx::dxfree(b);
    auto at = [](int x, int y) { return dx::dxreadpixel(*dx::dxbackbuffer, x, y); };
    int striped = 0, shown = 0;
    for (int y = 0; y + 1 < h.height; ++y)
      for (int x = 0; x + 2 < h.width; ++x) {
        if (at(x, y) == 0 || at(x + 1, y) == 0) continue;
        ++shown;
        striped += at(x, y) != at(x + 1, y) && at(x, y) == at(x + 2, y) &&
                   at(x, y) == at(x, y + 1) && at(x + 1, y) == at(x + 1, y + 1);
      }
    EXPECT_LT(striped, shown / 20) << striped << " of " << shown << " pixels in stripes";
  }
  dx::testsupport::closeDisplay();
  dx::dxstate.dxinstance = nullptr;
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, PicturesLoaded, testing::ValuesIn(dx::testsupport::allDepths),
                         [](const auto& info) {
                           return std::string("bits") + dx::testsupport::depthName(info.param);
                         });

}  // namespace
