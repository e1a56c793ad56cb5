// Lays out the contact sheet.
#include "sheet.h"

#include <algorithm>
#include <map>

#include "draw.h"

namespace picgen {
namespace {

// The height is only an upper limit: finish cuts the sheet to the rows used, and whatever lies
// below it is lost.
constexpr int kWidth = 2000, kHeight = 4200, kGap = 16;

// A page filled left to right and top to bottom. place hands out boxes from a cursor and newLine
// moves that cursor to the next row; heading and show are built on these two.
class Sheet {
 public:
  Sheet() : canvas_(kWidth, kHeight) { canvas_.fillRect(0, 0, kWidth, kHeight, hex("#3a3f4a")); }

  void heading(const std::string& text) {
    newLine();
    // The text position is a baseline, so 18 pixels are added to bring the letters below y_. The
    // cursor stays at the left margin for the first box.
    label(kGap, y_ + 18, text, 18);
    y_ += 28;
  }

  // Places a w x h box in the flowing layout and returns its corner.
  std::pair<int, int> place(int w, int h) {
    // Three 640-wide pictures share a row: their corners are 16, 672 and 1328, and the third needs
    // 1328 + 640 + 16 = 1984. A fourth would start a new row.
    if (x_ + w + kGap > kWidth) newLine();
    std::pair<int, int> at{x_, y_};
    x_ += w + kGap;
    // The tallest box sets the row's height; the extra 18 hold the caption, whose baseline lies 13
    // below the picture.
    lineHeight_ = std::max(lineHeight_, h + 18);
    return at;
  }

  void show(const SheetEntry& e, int scale, const std::string& caption) {
    int w = e.picture.width * scale, h = e.picture.height * scale;
    // Narrow pictures still get a box 60 wide, to leave their captions some room.
    auto [x, y] = place(std::max(w, 60), h);
    if (e.keyed) checker(x, y, w, h);
    blit(e.picture, x, y, scale);
    label(x, y + h + 13, caption, 11);
  }

  void blit(const Image& picture, int x, int y, int scale, double alpha = 1.0) {
    for (int py = 0; py < picture.height; ++py)
      for (int px = 0; px < picture.width; ++px) {
        Rgba c = picture.at(px, py);
        // A pixel's own alpha only decides whether it is drawn; the strength comes from the alpha
        // parameter.
        if (c.a == 0) continue;
        canvas_.fillRect(x + px * scale, y + py * scale, scale, scale,
                         {c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha});
      }
  }

  void checker(int x, int y, int w, int h) {
    // Squares at the right and bottom edges are cut to the box, so the pattern does not spill past
    // a picture whose size is no multiple of 8.
    for (int cy = 0; cy < h; cy += 8)
      for (int cx = 0; cx < w; cx += 8)
        canvas_.fillRect(x + cx, y + cy, std::min(8, w - cx), std::min(8, h - cy),
                         ((cx + cy) / 8) % 2 ? hex("#9a9a9a") : hex("#c8c8c8"));
  }

  void label(int x, int y, const std::string& text, double size) {
    cairo_t* cr = canvas_.cr();
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    canvas_.source(hex("#f0f0f0"));
    cairo_show_text(cr, text.c_str());
    // Showing text leaves a current point behind; clearing it keeps the next path from starting
    // there.
    cairo_new_path(cr);
  }

  void newLine() {
    // Does nothing on a row that is still empty, so calling it twice, as before a heading, adds no
    // extra gap.
    if (x_ > kGap) y_ += lineHeight_ + kGap;
    x_ = kGap;
    lineHeight_ = 0;
  }

  Image finish() {
    // Closes the last row first, so that y_ lies below it.
    newLine();
    Image all = canvas_.image();
    Image out(kWidth, std::min(y_ + kGap, kHeight));
    // Both images have the same width, so the kept rows are simply the first pixels of the full
    // page.
    std::copy(all.pixels.begin(), all.pixels.begin() + out.pixels.size(), out.pixels.begin());
    return out;
  }

 private:
  Canvas canvas_;
  int x_ = kGap, y_ = kGap, lineHeight_ = 0;
};

// A small floor as the board draws it: cells, then blocks and the mage over them.
Image sampleBoard(const std::map<std::string, const Image*>& pic) {
  // The layout must stay 12 by 7, matching the board size and both loops below. Letters without an
  // entry in cells stand on plain floor.
  const char* rows[] = {
      "############", "#..f..>..w.#", "#.i..#..g..#", "#..F.#.^.<.#",
      "#.v..M...c.#", "#..I...W...#", "############",
  };
  Image board(12 * 32, 7 * 32, {0, 0, 0, 255});
  auto put = [&](const char* name, int x, int y, double alpha = 1.0) {
    // A name missing from the entries throws here.
    const Image& p = *pic.at(name);
    for (int py = 0; py < p.height; ++py)
      for (int px = 0; px < p.width; ++px) {
        int bx = x + px, by = y + py;
        // Pictures need not lie on the cell grid or wholly inside the board, so each pixel is
        // checked.
        if (bx < 0 || by < 0 || bx >= board.width || by >= board.height) continue;
        Rgba c = p.at(px, py);
        if (c.a == 0) continue;
        Rgba& d = board.at(bx, by);
        // Moves the board's colour towards the picture's: at 0.6, 100 under 200 becomes 160. At 1
        // it is replaced.
        d.r = uint8_t(d.r + (c.r - d.r) * alpha);
        d.g = uint8_t(d.g + (c.g - d.g) * alpha);
        d.b = uint8_t(d.b + (c.b - d.b) * alpha);
      }
  };
  const std::map<char, const char*> cells = {
      {'#', "BMP_WALL"}, {'>', "BMP_RIGHT"},   {'<', "BMP_LEFT"},   {'^', "BMP_UP"},
      {'v', "BMP_DOWN"}, {'w', "BMP_WONDER1"}, {'W', "BMP_WONDER2"}};
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 12; ++x) {
      char c = rows[y][x];
      auto it = cells.find(c);
      put(it != cells.end() ? it->second : "BMP_FLOOR", 32 * x, 32 * y);
      if (c == 'f') put("BMP_FIRE1", 32 * x, 32 * y);
      if (c == 'F') put("BMP_FIRE2", 32 * x, 32 * y);
      if (c == 'c') {
        // Raised by half a cell, over the cell above, which is already painted because rows run
        // downwards. The second picture is blended over the first.
        put("BMP_CRYSTAL2", 32 * x, 32 * y - 16);
        put("BMP_CRYSTAL1", 32 * x, 32 * y - 16, 0.6);
      }
    }
  // A second pass, because a piece that reaches into the next cell would otherwise be covered when
  // that cell is painted.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 12; ++x) {
      char c = rows[y][x];
      if (c == 'i') put("BMP_ICE", 32 * x, 32 * y);
      if (c == 'I') put("BMP_ICE", 32 * x + 12, 32 * y);  // mid-slide
      if (c == 'g') put("BMP_GOLDICE", 32 * x, 32 * y);
      if (c == 'M') put("BMP_MAGE1", 32 * x, 32 * y);
    }
  put("BMP_MAGE4", 32 * 9, 32 * 1);
  put("BMP_MAGE6", 32 * 2, 32 * 3);
  put("BMP_MAGE8", 32 * 7, 32 * 5);
  return board;
}

Image towerScene(const std::map<std::string, const Image*>& pic) {
  Image scene(640, 960, {0, 0, 0, 255});
  auto put = [&](const char* name, int x, int y) {
    const Image& p = *pic.at(name);
    for (int py = 0; py < p.height; ++py)
      for (int px = 0; px < p.width; ++px) {
        int sx = x + px, sy = y + py;
        if (sx < 0 || sy < 0 || sx >= 640 || sy >= 960 || p.at(px, py).a == 0) continue;
        scene.at(sx, sy) = p.at(px, py);
      }
  };
  // Painted from back to front: sky, clouds, tower, arrows. The lower halves start at row 480.
  put("BMP_TOWERBG1", 0, 0);
  put("BMP_TOWERBG2", 0, 480);
  const int cloudX[] = {40, 420, 250, 560, 130, 470, 10, 300};
  // The first four clouds lie at rows 80, 240, 400 and 560, the other four at 0, 160, 320 and 480,
  // so the two kinds alternate every 80 rows.
  for (int j = 0; j < 8; ++j)
    put(j < 4 ? "BMP_CLOUD2" : "BMP_CLOUD1", cloudX[j], (j % 4) * 160 - (j / 4) * 80 + 80);
  put("BMP_TOWER1", 0, 0);
  put("BMP_TOWER2", 0, 480);
  // Integer arithmetic throughout: floor 1 lands at (172, 836) and floor 50 at (295, 110), so
  // arrows move right as they climb.
  for (int c : {1, 15, 30, 50}) put("BMP_TOWERARROW", 5 * c / 2 + 170, 820 - 740 * c / 50 + 30);
  return scene;
}

// The title as the menu shows it: the glint band half-way, then dimmed with the frame.
Image titleScreens(const std::map<std::string, const Image*>& pic) {
  const Image& title = *pic.at("BMP_TITLE");
  const Image& glint = *pic.at("BMP_TITLEF");
  // Two 640-wide panels with a gap of 16 in the sheet's background colour; the second panel starts
  // at 656.
  Image out(1280 + 16, 480, {58, 63, 74, 255});
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      Rgba c = title.at(x, y);
      const int off = 520;  // the band's left end in row 0
      // The band is 100 wide and shifts one pixel left per row: columns 520 to 619 in row 0, 420
      // to 519 in row 100.
      if (x >= off - y && x < off - y + 100 && glint.at(x, y).a) c = glint.at(x, y);
      out.at(x, y) = c;
      Rgba d = title.at(x, y);
      d = {uint8_t(d.r / 2), uint8_t(d.g / 2), uint8_t(d.b / 2), 255};
      // A hollow box of 440 by 60 with sides 8 thick. Its pixels are averaged with white after the
      // dimming, so a channel of 200 becomes 100 and then 177.
      bool frame = x >= 100 && x < 540 && y >= 120 && y < 180 &&
                   (x < 108 || x >= 532 || y < 128 || y >= 172);
      if (frame)
        d = {uint8_t((d.r + 255) / 2), uint8_t((d.g + 255) / 2), uint8_t((d.b + 255) / 2), 255};
      out.at(656 + x, y) = d;
    }
  return out;
}

// The ending's whole tower: both skies squeezed to one screen, the tower at half size.
Image endingTower(const std::map<std::string, const Image*>& pic) {
  Image out(640, 480, {0, 0, 0, 255});
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // Only the height is halved here: y = 239 reads row 478 of the first sky and y = 240 row 0
      // of the second.
      int sy = 2 * y;
      out.at(x, y) =
          sy < 480 ? pic.at("BMP_TOWERBG1")->at(x, sy) : pic.at("BMP_TOWERBG2")->at(x, sy - 480);
    }
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 320; ++x) {
      // The tower is halved both ways to 320 columns, and the offset of 160 centres it.
      // Transparent pixels leave the sky in place.
      int sx = 2 * x, sy = 2 * y;
      const Rgba& c =
          sy < 480 ? pic.at("BMP_TOWER1")->at(sx, sy) : pic.at("BMP_TOWER2")->at(sx, sy - 480);
      if (c.a) out.at(160 + x, y) = c;
    }
  return out;
}

}  // namespace

Image contactSheet(const std::vector<SheetEntry>& entries) {
  std::map<std::string, const Image*> pic;
  // Holds pointers into entries, which outlive this call's use of them. If a name occurs twice,
  // the composed scenes use the later one.
  for (const SheetEntry& e : entries) pic[e.name] = &e.picture;
  Sheet sheet;
  auto small = [](const SheetEntry& e) { return e.picture.width <= 64 && e.picture.height <= 64; };

  sheet.heading("Sprites, cells, cursors and icon at 4x (checkerboard = transparent)");
  for (const SheetEntry& e : entries)
    if (small(e)) sheet.show(e, 4, e.name);
  sheet.heading("The same at 1x");
  for (const SheetEntry& e : entries)
    if (small(e)) sheet.show(e, 1, "");
  sheet.heading("A floor as the board draws it (1x and 2x); clouds at 1x");
  SheetEntry board{"board", sampleBoard(pic), false};
  sheet.show(board, 1, "board 1x");
  sheet.show(board, 2, "board 2x");
  // Takes what the small sets left out but is narrower than the full pictures.
  for (const SheetEntry& e : entries)
    if (!small(e) && e.picture.width < 640) sheet.show(e, 1, e.name);
  sheet.heading("Full pictures at 1x");
  // The outer loop runs over the names, so the order on the sheet does not depend on the order of
  // the entries.
  for (const char* name : {"BMP_TITLE", "BMP_TITLEF", "BMP_SPRING"})
    for (const SheetEntry& e : entries)
      if (e.name == name) sheet.show(e, 1, e.name);
  sheet.show({"title screens", titleScreens(pic), false}, 1,
             "the title with its glint half-way; dimmed under the menu");
  sheet.show({"ending", endingTower(pic), false}, 1, "the ending: the whole tower on one screen");
  // Starts a fresh row so that the scene and the two upper halves stand side by side; the lower
  // halves follow on a row of their own.
  sheet.newLine();
  sheet.show({"scene", towerScene(pic), false}, 1,
             "tower scene: sky, clouds, tower, arrows at floors 1, 15, 30, 50");
  for (const char* name : {"BMP_TOWERBG1", "BMP_TOWER1"})
    for (const SheetEntry& e : entries)
      if (e.name == name) sheet.show(e, 1, e.name);
  sheet.newLine();
  for (const char* name : {"BMP_TOWERBG2", "BMP_TOWER2"})
    for (const SheetEntry& e : entries)
      if (e.name == name) sheet.show(e, 1, e.name);
  return sheet.finish();
}

}  // namespace picgen
