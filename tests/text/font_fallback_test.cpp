// Fonts on a system whose fonts are damaged or missing, each case in a process of its own with
// a fontconfig configuration of the test's: a face whose file cannot be opened gives way to
// the next face fontconfig offers; with no face at all one line says why.
#include <fontconfig/fontconfig.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dx/gfx/surface.h"
#include "dx/gfx/testsupport.h"
#include "dx/text/text.h"

namespace {

namespace fs = std::filesystem;
using namespace dx;

const char* const gothic = "ＭＳ ゴシック";
const char* const gothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const serifFile = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

// A folder with fonts of its own and a fontconfig configuration that sees only them.
class FontSandbox {
 public:
  FontSandbox() {
    char name[] = "/tmp/vardelin-fonts-XXXXXX";
    dir_ = mkdtemp(name) ? name : "";
    fs::create_directory(dir_ + "/fonts");
    std::ofstream(dir_ + "/fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
        << "<fontconfig><dir>" << dir_ << "/fonts</dir><cachedir>" << dir_
        << "/cache</cachedir></fontconfig>\n";
  }
  ~FontSandbox() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void add(const char* file) {
    fs::copy_file(file, fonts() + "/" + fs::path(file).filename().string());
  }
  std::string fonts() const { return dir_ + "/fonts"; }
  // Makes this process's fontconfig use only the sandbox (before its first use).
  void use() const { setenv("FONTCONFIG_FILE", (dir_ + "/fonts.conf").c_str(), 1); }

 private:
  std::string dir_;
};

int inkedPixels() {
  int count = 0;
  for (int y = 0; y < dxbackbuffer->height; ++y)
    for (int x = 0; x < dxbackbuffer->width; ++x) count += dxreadpixel(*dxbackbuffer, x, y) != 0;
  return count;
}

// In the child: the menu text in the game's face, and what came of it.
void drawMenuText() {
  testsupport::openDisplay(testsupport::Depth::bits32, 320, 40);
  dxfont(gothic, 16, 8, false, false, false);
  dxtext(2, 2, "Vardelin", 0xFFFFFF);
}

// Each case runs in a child forked from the test (not a fresh run of it): the folder and what the
// test did to it are the child's too, and fontconfig starts there, on the sandbox only.
class FontFallbackDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  FontSandbox sandbox;
};

TEST_F(FontFallbackDeathTest, AFaceWhoseFileCannotBeOpenedGivesWayToTheNextFaceOffered) {
  if (!fs::exists(gothicFile) || !fs::exists(serifFile))
    GTEST_SKIP() << "the packaged fonts are missing";
  sandbox.add(gothicFile);
  sandbox.add(serifFile);
  // fontconfig's cache is made with both faces whole; then the game's face is emptied in place,
  // which leaves the folder (and so the cache) as it was. fontconfig distrusts a cache of a
  // folder changed in the same second, so the folder is dated an hour back.
  fs::last_write_time(sandbox.fonts(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EXIT(
      {
        sandbox.use();
        std::exit(FcInit() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  std::ofstream(sandbox.fonts() + "/ipag.ttf", std::ios::trunc);
  EXPECT_EXIT(
      {
        sandbox.use();
        drawMenuText();
        const std::string file = dxfontfile();
        std::exit(file.ends_with("LiberationSerif-Regular.ttf") && dxfontcellheight() == 16 &&
                          inkedPixels() > 50
                      ? 0
                      : 1);
      },
      testing::ExitedWithCode(0), testing::IsEmpty());
}

TEST_F(FontFallbackDeathTest, WithNoFaceAtAllOneLineSaysWhyAndNothingIsDrawn) {
  EXPECT_EXIT(
      {
        sandbox.use();
        drawMenuText();
        dxfont("Times New Roman", 20, 0, true, false,
               false);  // a second face missing: nothing more said
        dxtext(2, 2, "Vardelin", 0xFFFFFF);
        std::exit(dxfontfile().empty() && inkedPixels() == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      "^dx: no font found for \"ＭＳ ゴシック\" \\(IPAGothic\\), nor any other face: text is not "
      "drawn\n$");
}

}  // namespace
