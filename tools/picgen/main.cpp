// picgen: draws the game's pictures, cursors and icon from resources/ and writes their
// binary forms, the icon files for installing, and a contact sheet for review.
//   picgen <resources dir> <output dir>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "catalogue.h"
#include "dib.h"
#include "draw.h"
#include "paint.h"
#include "quantize.h"
#include "sheet.h"

namespace fs = std::filesystem;
using namespace picgen;

namespace {

// Replaces whatever the path held. A failed open leaves the stream in a failed state, in which the
// write does nothing, so the one test at the end catches that too and names the path.
void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Cursor grids: '.' transparent, 'X' black, 'o' white, as the grid file's colours say.
std::vector<uint8_t> cursorMask(const Image& grid) {
  // Checked before any pixel is read, so the mask below holds 32 * 32 = 1024 entries, row by row
  // from the top.
  if (grid.width != 32 || grid.height != 32) throw std::runtime_error("cursors are 32 x 32");
  std::vector<uint8_t> mask;
  // Alpha decides first, then red alone tells white (2) from black (1); green and blue are not
  // looked at.
  for (const Rgba& p : grid.pixels) mask.push_back(p.a < 128 ? 0 : (p.r > 127 ? 2 : 1));
  return mask;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: picgen <resources dir> <output dir>\n");
    return 2;
  }
  // An exception from any step ends the run with one line on stderr and status 1; files written
  // before it stay on disk. A wrong argument count gives status 2 instead.
  try {
    const fs::path resources = argv[1], out = argv[2];
    // The sources are read before any directory is made, so an exception while reading them leaves
    // the output untouched.
    Sources sources{Params::read(resources / "pictures" / "pictures.txt"),
                    readGridFile(resources / "pictures" / "mage.txt"),
                    readGridFile(resources / "cursors" / "cursors.txt")};
    fs::create_directories(out / "pictures");
    fs::create_directories(out / "cursors");
    fs::create_directories(out / "icon");

    std::vector<SheetEntry> sheet;
    for (const PictureEntry& entry : catalogue()) {
      Image drawn = entry.paint(sources);
      if (drawn.width != entry.width || drawn.height != entry.height)
        throw std::runtime_error(entry.name + " is drawn at the wrong size");
      Indexed reduced;
      // 4 bits allow 16 colours, 8 bits 256.
      const int colours = 1 << entry.bits;
      // The exact palette is tried first; a runtime_error from it is the cue to reduce the colours
      // instead.
      try {
        reduced = exactPalette(drawn, entry.keyed, colours);
      } catch (const std::runtime_error&) {
        ReduceOptions options{colours, entry.keyed, entry.bits == 4 ? 0.8f : 0.6f, {}};
        for (const std::string& name : entry.keep) {
          Colour c = sources.params.colour(name);
          // Adding 0.5 makes the cast round to nearest: a channel of 0.2 becomes 51.5 and is
          // stored as 51.
          options.keep.push_back(
              {uint8_t(c.r * 255 + 0.5), uint8_t(c.g * 255 + 0.5), uint8_t(c.b * 255 + 0.5)});
        }
        reduced = reduce(drawn, options);
      }
      // Done before packing, so the encoded bytes, the comparison below and the contact sheet all
      // start from the same adjusted picture.
      fitToDisplay(reduced, entry.keyed);
      Bytes dib = packRleDib(reduced, entry.bits);
      // What the game will read must be what was drawn: decode and compare.
      auto back = unpackRleDib(dib);
      if (!back || back->indices != reduced.indices || back->width != entry.width)
        throw std::runtime_error(entry.name + " does not survive its own encoding");
      writeFile(out / "pictures" / (entry.name + ".dib"), dib);
      // The sheet shows the decoded picture, not the drawn one, so it reflects the reduction.
      sheet.push_back({entry.name, expand(*back, entry.keyed), entry.keyed});
    }

    for (const std::string& name : sources.cursors.order) {
      auto hot = sources.cursors.hotspots.at(name);
      writeFile(out / "cursors" / (name + ".cur"),
                packCursor(cursorMask(sources.cursors.pictures.at(name)), hot.first, hot.second));
      sheet.push_back({name, sources.cursors.pictures.at(name), true});
    }

    writeFile(out / "icon" / "ICON_MAIN.dib", pack32Dib(paintIcon(sources.params, 64)));
    // The icon is painted anew at each side rather than scaled from one size.
    for (int side : {16, 32, 48, 64, 128, 256}) {
      Image icon = paintIcon(sources.params, side);
      writePng(out / "icon" / ("vardelin-" + std::to_string(side) + ".png"), icon);
      if (side == 64 || side == 16) sheet.push_back({"ICON " + std::to_string(side), icon, true});
    }
    writeIconSvg(sources.params, (out / "icon" / "vardelin.svg").string());

    writePng(out / "contact-sheet.png", contactSheet(sheet));
    // Give the font caches back, so leak checkers see a clean exit.
    cairo_debug_reset_static_data();
    // Comes after cairo's reset, because cairo's font caches hold fontconfig objects that must be
    // released before that library shuts down.
    FcFini();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "picgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
