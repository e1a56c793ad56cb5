// Text: fonts by face name (fontconfig + FreeType), drawing and measuring UTF-8 text.
#pragma once

namespace dx {

// Selects the current font. height > 0: cell height in pixels; width 0: natural width.
void dxfont(const char* face, int height, int width, bool bold, bool italic, int quality);
// Releases the current font (part of dxterm).
void dxclosefont();

}  // namespace dx
