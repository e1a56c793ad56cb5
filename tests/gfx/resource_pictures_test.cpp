// The program's own pictures: every embedded bitmap loads at every depth, keeps its size,
// and is transparent exactly where it is black.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dx/data/resources.h"
#include "dx/gfx/dib.h"
#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"

namespace dx {
namespace {
using testsupport::Depth;

// Each test of this suite runs once per depth, on a display opened at that depth and with the
// program's own resource table installed, so that dxloadbmp can find the pictures by name alone.
class ResourcePictures : public testing::TestWithParam<Depth> {
 protected:
  void SetUp() override {
    testsupport::openDisplay(GetParam());
    dxstate.dxinstance = &dxprogramresources;
  }
  void TearDown() override {
    testsupport::closeDisplay();
    dxstate.dxinstance = nullptr;
  }
};

// Reads each bitmap twice, once through dib::decode as exact red, green and blue and once through
// dxloadbmp at the display's depth, then compares the two pixel by pixel. Value 0 is the
// transparent one, so a dark colour such as 0,0,1 must not load as 0 even at a depth too coarse to
// tell it from black.
TEST_P(ResourcePictures, EveryBitmapLoadsTransparentExactlyWhereBlack) {
  int bitmaps = 0;
  for (size_t i = 0; i < dxprogramresources.count; ++i) {
    const ResourceEntry& e = dxprogramresources.entries[i];
    if (e.type != RT_BITMAP) continue;
    ++bitmaps;
    SCOPED_TRACE(e.name);
    dib::Header h;
    // An assertion, since the sizes and the pixel offset read here steer everything below.
    ASSERT_EQ(dib::readHeader(e.bytes, e.size, h), dib::Failure::none);
    dib::Image exact;
    ASSERT_EQ(dib::decode(e.bytes, e.size, e.bytes + h.packedPixelOffset,
                          e.size - h.packedPixelOffset, exact),
              dib::Failure::none);
    dxBitmap* b = dxloadbmp(e.name);
    ASSERT_EQ(b->width, h.width);
    ASSERT_EQ(b->height, h.height);
    Picture* p = dxsurfacepicture(b);
    for (int y = 0; y < h.height; ++y) {
      for (int x = 0; x < h.width; ++x) {
        // Three bytes a pixel with no padding between rows: at width 640, x 5 of row 2 starts at
        // byte (2 * 640 + 5) * 3 = 3855.
        const uint8_t* c = &exact.rgb[(static_cast<size_t>(y) * h.width + x) * 3];
        const bool black = c[0] == 0 && c[1] == 0 && c[2] == 0;
        ASSERT_EQ(dxreadpixel(*p, x, y) == 0, black) << "at " << x << "," << y;
      }
    }
    dxfree(b);
  }
  // Without this a table holding no bitmaps would pass with nothing checked.
  EXPECT_GT(bitmaps, 0);
}

TEST_P(ResourcePictures, TitleIsAFullScreenRunLengthPicture) {
  const ResourceEntry* title = dxfindresource(&dxprogramresources, "BMP_TITLE", RT_BITMAP, nullptr);
  if (!title) GTEST_SKIP() << "no title picture embedded";
  dib::Header h;
  ASSERT_EQ(dib::readHeader(title->bytes, title->size, h), dib::Failure::none);
  EXPECT_EQ(h.bitCount, 4);
  EXPECT_EQ(h.compression, dib::BI_RLE4);
  dxBitmap* b = dxloadbmp("BMP_TITLE");
  EXPECT_EQ(b->width, 640);
  EXPECT_EQ(b->height, 480);
  // No pixel is compared here; the draw at the top left corner only has to run through.
  dxputsolid(b, 0, 0);
}

// What ImageMagick reads from the packed DIB put in a bitmap file, as red, green, blue.
std::vector<uint8_t> peerPixels(const ResourceEntry& e, size_t pixelOffset) {
  std::vector<uint8_t> file{'B', 'M'};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // With the two letters, these three values make up the 14-byte file header that a packed DIB
  // lacks: whole size, reserved zero, and pixel offset counted from the start of the file. A
  // packed offset of 104 becomes 118.
  put32(14 + e.size);
  put32(0);
  put32(static_cast<uint32_t>(14 + pixelOffset));
  file.insert(file.end(), e.bytes, e.bytes + e.size);
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const auto path =
      std::filesystem::temp_directory_path() / ("gfx_res_" + std::to_string(getpid()) + ".bmp");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before convert opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::vector<uint8_t> out;
  // Raw output of 8 bits a channel has the same layout as dib::Image::rgb. Messages are dropped,
  // so a failed conversion shows up as a mismatch.
  const std::string cmd = "convert '" + path.string() + "' -depth 8 rgb:- 2>/dev/null";
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    uint8_t buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
  }
  std::filesystem::remove(path);
  return out;
}

TEST(ResourcePicturesPeer, EveryBitmapDecodesToWhatImageMagickReads) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no convert";
  for (size_t i = 0; i < dxprogramresources.count; ++i) {
    const ResourceEntry& e = dxprogramresources.entries[i];
    if (e.type != RT_BITMAP) continue;
    SCOPED_TRACE(e.name);
    dib::Header h;
    ASSERT_EQ(dib::readHeader(e.bytes, e.size, h), dib::Failure::none);
    dib::Image image;
    ASSERT_EQ(dib::decode(e.bytes, e.size, e.bytes + h.packedPixelOffset,
                          e.size - h.packedPixelOffset, image),
              dib::Failure::none);
    // Comparing inside EXPECT_TRUE keeps the pixel bytes out of the failure report, and the loop
    // goes on to the next bitmap.
    EXPECT_TRUE(peerPixels(e, h.packedPixelOffset) == image.rgb);
  }
}

INSTANTIATE_TEST_SUITE_P(AllDepths, ResourcePictures, testing::ValuesIn(testsupport::allDepths),
                         [](const auto& info) {
                           return std::string("bits") + testsupport::depthName(info.param);
                         });

}  // namespace
}  // namespace dx
