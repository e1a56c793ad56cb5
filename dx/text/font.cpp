// Fonts over fontconfig and FreeType: the current font, its glyphs (rendered once and kept),
// and drawing and measuring text through the back buffer's drawing context.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dx/gfx/surface.h"
#include "dx/text/text.h"

namespace dx {
namespace {

FT_Library freetype() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

// One rendered glyph: coverage 0..255 per pixel (mono glyphs: 0 or 255), its place relative
// to the pen on the baseline, and the pen's advance.
struct Glyph {
  int advance = 0;
  int left = 0, top = 0;  // bitmap's left edge right of the pen, top edge above the baseline
  int width = 0, rows = 0;
  std::vector<uint8_t> coverage;
};

// A face opened at the font's size, with the synthetic styles fontconfig asked for.
struct Face {
  FT_Face face = nullptr;
  bool embolden = false, oblique = false;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

struct FontRequest {
  int height = 16, width = 0;
  bool bold = false, italic = false, antialiased = false;
};

// The vertical units of a face's cell: the Windows ascent and descent of its OS/2 table when
// it has them (what the cell height of a Windows font is made of), else the horizontal header's.
void cellUnits(FT_Face face, int& ascent, int& cell) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    cell = os2->usWinAscent + os2->usWinDescent;
  } else {
    ascent = face->ascender;
    cell = face->ascender - face->descender;
  }
  if (cell <= 0) {
    ascent = face->units_per_EM;
    cell = face->units_per_EM;
  }
}

// Sizes the face so that its cell is request.height pixels high (or its em, for a negative
// height) and its average character request.width wide.
void sizeFace(FT_Face face, const FontRequest& request) {
  int ascent = 0, cell = 0;
  cellUnits(face, ascent, cell);
  const double em = face->units_per_EM;
  const double ppemY = request.height > 0 ? request.height * em / cell : -request.height;
  double ppemX = ppemY;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (request.width > 0 && os2 && os2->xAvgCharWidth > 0)
    ppemX = request.width * em / os2->xAvgCharWidth;
  FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(ppemX * 64)),
                   static_cast<FT_F26Dot6>(std::lround(ppemY * 64)), 72, 72);
}

std::unique_ptr<Face> openFace(FcPattern* match, const FontRequest& request) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !freetype()) return nullptr;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  auto face = std::make_unique<Face>();
  if (FT_New_Face(freetype(), reinterpret_cast<const char*>(file), index, &face->face) != 0) {
    face->face = nullptr;
    return nullptr;
  }
  // A family without a bold or an italic face gets the style made by the rasteriser.
  face->embolden = request.bold && !(face->face->style_flags & FT_STYLE_FLAG_BOLD);
  face->oblique = request.italic && !(face->face->style_flags & FT_STYLE_FLAG_ITALIC);
  sizeFace(face->face, request);
  return face;
}

struct Font {
  FontRequest request;
  std::string file;
  int ascent = 0, cell = 0;  // pixels
  std::unique_ptr<Face> primary;
  FcPattern* pattern = nullptr;    // the request, for finding faces with missing characters
  FcFontSet* fallbacks = nullptr;  // sorted by fontconfig on first need
  std::vector<std::unique_ptr<Face>> fallbackFaces;  // opened on first need, by set index
  std::unordered_map<char32_t, Glyph> glyphs;

  ~Font() {
    if (fallbacks) FcFontSetDestroy(fallbacks);
    if (pattern) FcPatternDestroy(pattern);
  }

  // The face that has the character: the font's own, else the first fontconfig offers.
  Face* faceFor(char32_t c) {
    if (FT_Get_Char_Index(primary->face, c) != 0) return primary.get();
    if (!fallbacks) {
      FcResult result;
      fallbacks = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
      if (!fallbacks) return primary.get();
      fallbackFaces.resize(fallbacks->nfont);
    }
    for (int i = 0; i < fallbacks->nfont; ++i) {
      FcCharSet* charset = nullptr;
      if (FcPatternGetCharSet(fallbacks->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
          !FcCharSetHasChar(charset, c)) {
        continue;
      }
      if (!fallbackFaces[i]) {
        FcPattern* full = FcFontRenderPrepare(nullptr, pattern, fallbacks->fonts[i]);
        if (!full) continue;
        fallbackFaces[i] = openFace(full, request);
        FcPatternDestroy(full);
      }
      if (fallbackFaces[i] && FT_Get_Char_Index(fallbackFaces[i]->face, c) != 0)
        return fallbackFaces[i].get();
    }
    return primary.get();  // its missing-character glyph
  }

  const Glyph& glyph(char32_t c) {
    auto found = glyphs.find(c);
    if (found != glyphs.end()) return found->second;
    Glyph& g = glyphs[c];
    Face* face = faceFor(c);
    FT_Face f = face->face;
    const FT_Int32 target = request.antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    if (FT_Load_Glyph(f, FT_Get_Char_Index(f, c), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | target) !=
        0)
      return g;
    FT_GlyphSlot slot = f->glyph;
    if (face->oblique) FT_GlyphSlot_Oblique(slot);
    if (face->embolden) FT_GlyphSlot_Embolden(slot);
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, request.antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) !=
        0)
      return g;
    const FT_Bitmap& b = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(b.width);
    g.rows = static_cast<int>(b.rows);
    g.coverage.assign(size_t(g.width) * g.rows, 0);
    for (int y = 0; y < g.rows; ++y) {
      const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
      for (int x = 0; x < g.width; ++x) {
        uint8_t v = 0;
        if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
          v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
          v = row[x];
          if (!request.antialiased) v = v >= 128 ? 255 : 0;
        }
        g.coverage[size_t(y) * g.width + x] = v;
      }
    }
    return g;
  }
};

// The fonts selected lately, most recent first: screens switch between a few fonts every
// frame, and a font found here keeps its opened faces and rendered glyphs.
struct FontKey {
  std::string face;  // as asked
  FontRequest request;
  bool operator==(const FontKey& o) const {
    return face == o.face && request.height == o.request.height &&
           request.width == o.request.width && request.bold == o.request.bold &&
           request.italic == o.request.italic && request.antialiased == o.request.antialiased;
  }
};
struct KeptFont {
  FontKey key;
  std::unique_ptr<Font> font;
};
constexpr size_t keptFonts = 8;
std::list<KeptFont> recentFonts;
Font* currentFont = nullptr;

void forgetFonts() {
  currentFont = nullptr;
  recentFonts.clear();
}

// When fontconfig's best face for the request cannot be opened (a font file changed or removed
// since fontconfig's cache was made): the first face it sorts next that opens.
void openOfferedFace(Font& font) {
  FcResult result;
  FcFontSet* offered = FcFontSort(nullptr, font.pattern, FcFalse, nullptr, &result);
  if (!offered) return;
  for (int i = 0; i < offered->nfont && !font.primary; ++i) {
    FcPattern* full = FcFontRenderPrepare(nullptr, font.pattern, offered->fonts[i]);
    if (!full) continue;
    font.primary = openFace(full, font.request);
    FcChar8* file = nullptr;
    if (font.primary && FcPatternGetString(full, FC_FILE, 0, &file) == FcResultMatch)
      font.file = reinterpret_cast<const char*>(file);
    FcPatternDestroy(full);
  }
  FcFontSetDestroy(offered);
}

// Said once a run: without a face no text can be drawn.
void sayNoFont(const char* asked, const char* looked) {
  static bool said = false;
  if (said) return;
  said = true;
  if (std::strcmp(asked, looked) == 0)
    std::fprintf(stderr, "dx: no font found for \"%s\", nor any other face: text is not drawn\n",
                 asked);
  else
    std::fprintf(stderr,
                 "dx: no font found for \"%s\" (%s), nor any other face: text is not drawn\n",
                 asked, looked);
}

// fontconfig keeps its configuration for the process; it is handed back at exit (after the
// font), so that nothing of it is left over.
void useFontconfig() {
  static const bool registered = [] {
    std::atexit([] {
      forgetFonts();
      FcFini();
    });
    return true;
  }();
  (void)registered;
}

// Calls fn(glyph, pen x) for each character of the text, pen from 0.
template <class Fn>
void eachGlyph(Font& font, const char* text, Fn fn) {
  const char* end = text + std::strlen(text);
  int64_t pen = 0;
  for (const char* p = text; p < end;) {
    char32_t c;
    p += dxdecodeutf8(p, end, c);
    const Glyph& g = font.glyph(c);
    fn(g, pen);
    pen += g.advance;
  }
}

}  // namespace

void dxfont(const char* face, int height, int width, bool bold, bool italic, bool antialiased) {
  FontRequest request{height == 0 ? 16 : height, width < 0 ? 0 : width, bold, italic, antialiased};
  const FontKey key{face ? face : "", request};
  for (auto kept = recentFonts.begin(); kept != recentFonts.end(); ++kept) {
    if (kept->key == key) {
      recentFonts.splice(recentFonts.begin(), recentFonts, kept);
      currentFont = recentFonts.front().font.get();
      return;
    }
  }
  useFontconfig();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return;
  const char* looked = dxsubstituteface(face);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(looked));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_ANTIALIAS, antialiased ? FcTrue : FcFalse);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  auto font = std::make_unique<Font>();
  font->request = request;
  font->pattern = pattern;
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    font->primary = openFace(match, request);
    FcChar8* file = nullptr;
    if (font->primary && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      font->file = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  if (!font->primary) openOfferedFace(*font);
  if (!font->primary) {
    sayNoFont(face ? face : "", looked);
    return;  // the current font stays
  }

  int ascentUnits = 0, cellUnitsTotal = 0;
  cellUnits(font->primary->face, ascentUnits, cellUnitsTotal);
  if (request.height > 0) {
    font->cell = request.height;
  } else {
    font->cell = static_cast<int>(
        std::lround(double(-request.height) * cellUnitsTotal / font->primary->face->units_per_EM));
  }
  font->ascent = static_cast<int>(std::lround(double(font->cell) * ascentUnits / cellUnitsTotal));
  recentFonts.push_front({key, std::move(font)});
  currentFont = recentFonts.front().font.get();
  if (recentFonts.size() > keptFonts) recentFonts.pop_back();
}

void dxclosefont() { forgetFonts(); }

int dxfontascent() { return currentFont ? currentFont->ascent : 0; }
int dxfontcellheight() { return currentFont ? currentFont->cell : 0; }
std::string dxfontfile() { return currentFont ? currentFont->file : std::string(); }

void dxtext(int x, int y, const char* text, uint32_t colour) {
  if (!currentFont || !text || !*text) return;
  DXDC* dc = dxgetdc();
  if (!dc) return;
  const int64_t baseline = int64_t{y} + currentFont->ascent;
  const bool grey = currentFont->request.antialiased;
  const Rect clip = dc->clip;
  eachGlyph(*currentFont, text, [&](const Glyph& g, int64_t pen) {
    const int64_t left64 = x + pen + g.left, top64 = baseline - g.top;
    if (left64 >= clip.right || left64 + g.width <= clip.left || top64 >= clip.bottom ||
        top64 + g.rows <= clip.top) {
      return;  // wholly outside: also keeps the coordinates below within int
    }
    const int left = static_cast<int>(left64), top = static_cast<int>(top64);
    for (int row = 0; row < g.rows; ++row) {
      const uint8_t* coverage = g.coverage.data() + size_t(row) * g.width;
      for (int col = 0; col < g.width;) {
        if (coverage[col] == 0) {
          ++col;
        } else if (grey && coverage[col] < 255) {
          dc->blend(left + col, top + row, colour, coverage[col]);
          ++col;
        } else {
          int run = 1;
          while (col + run < g.width && coverage[col + run] == 255) ++run;
          dc->span(left + col, top + row, run, colour);
          col += run;
        }
      }
    }
  });
  dxreleasedc(dc);
}

int dxtextwidth(const char* text) {
  if (!currentFont || !text) return 0;
  int64_t width = 0;
  eachGlyph(*currentFont, text, [&](const Glyph& g, int64_t) { width += g.advance; });
  return static_cast<int>(std::min<int64_t>(width, INT32_MAX));
}

}  // namespace dx
