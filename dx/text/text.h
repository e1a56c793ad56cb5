// Text: fonts by face name (fontconfig + FreeType), drawing and measuring UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

namespace dx {

// Selects the current font. face: UTF-8; the Japanese system faces map to the IPA faces
// first, every name then goes through fontconfig (which finds a stand-in for any name).
// height > 0: cell height in pixels (ascent plus descent); < 0: character height (em);
// 0: 16. width 0: the face's natural width, > 0: average character width in pixels.
// bold: weight 700 (made heavier by the rasteriser when the family has no bold face);
// italic: slanted likewise. antialiased false: mono glyphs, every text pixel exactly the
// colour value. When no face can be opened the current font stays.
void dxfont(const char* face, int height, int width, bool bold, bool italic, bool antialiased);
// Releases the current font (part of dxterm).
void dxclosefont();

// Draws UTF-8 text with the top-left corner of its first character cell at (x, y) in the
// colour value, background untouched, clipped to dxcliprect. Bytes that are not UTF-8 show
// as U+FFFD. Nothing without a font or a back buffer, or for null or empty text.
void dxtext(int x, int y, const char* text, uint32_t colour);
// The width in pixels that dxtext covers with this text: the sum of its advances (no
// kerning). 0 without a font.
int dxtextwidth(const char* text);

// The current font's cell: ascent (baseline below the cell's top) and ascent + descent in
// pixels; 0 without a font.
int dxfontascent();
int dxfontcellheight();
// The file the current font's face came from; empty without a font.
std::string dxfontfile();

// The face the system uses in place of a Japanese system face name, or the name itself.
const char* dxsubstituteface(const char* face);
// Decodes one UTF-8 character at text (up to end) into codepoint; returns the bytes used
// (at least 1). A malformed sequence (bad lead or continuation byte, overlong form,
// surrogate, beyond U+10FFFF, cut short) gives U+FFFD and uses one byte.
int dxdecodeutf8(const char* text, const char* end, char32_t& codepoint);

}  // namespace dx
