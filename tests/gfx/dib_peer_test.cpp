// The DIB decoder against ImageMagick: files written by convert (every bit count, run-length
// codes, bit fields, the core header, flipped to top-down, and run-length 4-bit files of our
// own) decode to exactly the pixels that convert reads back from the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bmpfiles.h"
#include "dx/gfx/dib.h"

namespace dx {
namespace {

namespace fs = std::filesystem;

bool haveConvert() { return std::system("convert -version >/dev/null 2>&1") == 0; }

std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// What convert reads from the file, as 8-bit red, green, blue.
std::vector<uint8_t> peerPixels(const fs::path& bmp) {
  const std::string cmd = "convert '" + bmp.string() + "' -depth 8 rgb:- 2>/dev/null";
  std::vector<uint8_t> out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return out;
  uint8_t buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.insert(out.end(), buffer, buffer + n);
  pclose(pipe);
  return out;
}

uint32_t u32at(const std::vector<uint8_t>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

// Decodes a bitmap file the way the loader does: header at 14, pixels at bfOffBits.
dib::Failure decodeFile(const std::vector<uint8_t>& file, dib::Image& image) {
  const size_t off = u32at(file, 10);
  if (file.size() < 14 || off > file.size()) return dib::Failure::truncatedPixels;
  return dib::decode(file.data() + 14, file.size() - 14, file.data() + off, file.size() - off,
                     image);
}

class PeerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    dir_ = fs::temp_directory_path() / ("gfx_peer_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    writeSource();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A 37 x 23 picture (odd width: every row is padded) of smooth areas, a black band and
  // scattered single pixels, so that palettes, runs and literals all occur.
  void writeSource() {
    std::mt19937 rng(7);
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint8_t r = static_cast<uint8_t>(x * 7), g = static_cast<uint8_t>(y * 11),
                b = static_cast<uint8_t>((x + y) * 5);
        if (y >= 5 && y < 8) r = g = b = 0;
        if (rng() % 9 == 0) r = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng());
        ppm += static_cast<char>(r);
        ppm += static_cast<char>(g);
        ppm += static_cast<char>(b);
      }
    }
    std::ofstream(dir_ / "source.ppm", std::ios::binary) << ppm;
  }

  // args: options, then the output coder with its colon ("-colors 12 BMP3:").
  fs::path convertTo(const std::string& args, const std::string& name) {
    const fs::path out = dir_ / name;
    const size_t coder = args.rfind(' ') == std::string::npos ? 0 : args.rfind(' ') + 1;
    const std::string cmd = "convert '" + (dir_ / "source.ppm").string() + "' " +
                            args.substr(0, coder) + "'" + args.substr(coder) + out.string() +
                            "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }

  void expectSameAsPeer(const fs::path& bmp) {
    const std::vector<uint8_t> file = readAll(bmp);
    ASSERT_GT(file.size(), 54u);
    dib::Image image;
    ASSERT_EQ(decodeFile(file, image), dib::Failure::none) << bmp;
    const std::vector<uint8_t> peer = peerPixels(bmp);
    ASSERT_EQ(peer.size(), image.rgb.size()) << bmp;
    for (size_t i = 0; i < peer.size(); ++i) {
      if (peer[i] != image.rgb[i]) {
        const size_t pixel = i / 3;
        FAIL() << bmp << ": pixel (" << pixel % image.width << ", " << pixel / image.width
               << ") channel " << i % 3 << " is " << int(image.rgb[i]) << ", convert reads "
               << int(peer[i]);
      }
    }
  }

  static constexpr int width = 37, height = 23;
  fs::path dir_;
};

struct PeerCase {
  const char* name;
  const char* args;  // convert options and output coder
  uint32_t headerSize;
  int bitCount;
  uint32_t compression;
};

const PeerCase peerCases[] = {
    {"rgb24", "BMP3:", 40, 24, dib::BI_RGB},
    {"palette8", "-colors 200 -type Palette -compress None BMP3:", 40, 8, dib::BI_RGB},
    {"rle8", "-colors 200 -type Palette -compress RLE BMP3:", 40, 8, dib::BI_RLE8},
    {"rle8_few_colours", "-colors 5 -type Palette -compress RLE BMP3:", 40, 8, dib::BI_RLE8},
    {"palette4", "-colors 12 -type Palette -compress None BMP3:", 40, 4, dib::BI_RGB},
    {"palette1", "-colors 2 -type Palette BMP3:", 40, 1, dib::BI_RGB},
    {"fields565", "-define bmp:subtype=RGB565 BMP:", 124, 16, dib::BI_BITFIELDS},
    {"fields555", "-define bmp:subtype=RGB555 BMP:", 124, 16, dib::BI_BITFIELDS},
    {"fields32", "-alpha on BMP:", 124, 32, dib::BI_BITFIELDS},
    {"core8", "-colors 200 -type Palette -compress None BMP2:", 12, 8, dib::BI_RGB},
    {"core24", "BMP2:", 12, 24, dib::BI_RGB},
};

TEST_F(PeerTest, FilesWrittenByConvertDecodeToWhatConvertReads) {
  for (const PeerCase& c : peerCases) {
    SCOPED_TRACE(c.name);
    const fs::path bmp = convertTo(c.args, std::string(c.name) + ".bmp");
    const std::vector<uint8_t> file = readAll(bmp);
    dib::Header h;
    ASSERT_EQ(dib::readHeader(file.data() + 14, file.size() - 14, h), dib::Failure::none);
    // The case covers the form it names.
    EXPECT_EQ(h.headerSize, c.headerSize);
    EXPECT_EQ(h.bitCount, c.bitCount);
    EXPECT_EQ(h.compression, c.compression);
    expectSameAsPeer(bmp);
  }
}

// Negative height, rows reversed: the same picture stored top to bottom.
std::vector<uint8_t> flippedTopDown(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out = file;
  const int32_t w = static_cast<int32_t>(u32at(file, 18)),
                h = static_cast<int32_t>(u32at(file, 22));
  const int bits = file[28];
  const size_t off = u32at(file, 10), stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
  for (int y = 0; y < h; ++y) {
    std::memcpy(&out[off + y * stride], &file[off + (h - 1 - y) * stride], stride);
  }
  testbmp::set32(out, 22, static_cast<uint32_t>(-h));
  return out;
}

TEST_F(PeerTest, TopDownFilesDecodeToWhatConvertReads) {
  for (const char* args : {"BMP3:", "-colors 200 -type Palette -compress None BMP3:",
                           "-colors 12 -type Palette -compress None BMP3:",
                           "-define bmp:subtype=RGB565 BMP:", "-alpha on BMP:"}) {
    SCOPED_TRACE(args);
    const std::vector<uint8_t> bottomUp = readAll(convertTo(args, "bottomup.bmp"));
    const fs::path topDown = dir_ / "topdown.bmp";
    writeAll(topDown, flippedTopDown(bottomUp));
    expectSameAsPeer(topDown);
    // And it is the same picture as the bottom-up file.
    dib::Image a, b;
    ASSERT_EQ(decodeFile(bottomUp, a), dib::Failure::none);
    ASSERT_EQ(decodeFile(readAll(topDown), b), dib::Failure::none);
    EXPECT_EQ(a.rgb, b.rgb);
  }
}

// convert writes no 4-bit run-length files, so we write them: runs of two alternating
// colours, literal groups of odd length (padding), a move (left black), a run cut short by
// an end of row, and an end of picture before the last row (left black).
std::vector<uint8_t> rle4File(int w, int h) {
  testbmp::Dib d;
  d.width = w;
  d.height = h;
  d.bitCount = 4;
  d.compression = dib::BI_RLE4;
  for (int i = 0; i < 16; ++i) {
    d.table.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 9),
                       static_cast<uint8_t>(i * i)});
  }
  d.table[0] = {0, 0, 0};
  auto& p = d.pixels;
  for (int row = 0; row < h - 1; ++row) {
    int x = 0;
    if (row == 3) {  // move 5 right and 1 up: the rest of row 3 and the start of row 4 stay black
      p.insert(p.end(), {6, 0x12, 0, 2, 5, 1});
      x = 11;
      for (int left = w - x; left > 0;) {
        const int n = std::min(left, 9);
        p.insert(p.end(), {static_cast<uint8_t>(n), 0x7C});
        left -= n;
      }
      p.insert(p.end(), {0, 0});
      continue;
    }
    while (x < w) {
      const int left = w - x;
      if ((x + row) % 3 == 0 && left >= 3) {  // literal of 3 to 5 nibbles
        const int n = std::min(left, 3 + row % 3);
        p.push_back(0);
        p.push_back(static_cast<uint8_t>(n));
        const int bytes = (n + 1) / 2;
        for (int i = 0; i < bytes; ++i) p.push_back(static_cast<uint8_t>((row * 3 + i * 5) & 0xFF));
        if (bytes % 2) p.push_back(0);
        x += n;
      } else {
        const int n = std::min(left, 1 + (x * 7 + row) % 6);
        p.push_back(static_cast<uint8_t>(n));
        p.push_back(static_cast<uint8_t>(0x10 * ((row + x) % 16) + (x % 16)));
        x += n;
      }
    }
    p.insert(p.end(), {0, 0});
  }
  p.insert(p.end(), {0, 1});
  return d.file();
}

TEST_F(PeerTest, RunLength4FilesDecodeToWhatConvertReads) {
  for (int w : {16, 17, 30}) {
    SCOPED_TRACE(w);
    const fs::path bmp = dir_ / "rle4.bmp";
    writeAll(bmp, rle4File(w, 9));
    expectSameAsPeer(bmp);
  }
}

}  // namespace
}  // namespace dx
