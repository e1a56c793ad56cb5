// Binary forms the program carries: run-length packed DIBs, 32-bit DIBs, two-colour cursors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image.h"

namespace picgen {

using Bytes = std::vector<uint8_t>;

// One scan line's run-length codes (no end-of-line code). Runs never cross lines.
Bytes encodeRle8Row(const uint8_t* row, int width);
Bytes encodeRle4Row(const uint8_t* row, int width);

// A packed DIB: 40-byte header, a full colour table (256 or 16 entries), BI_RLE8 (bits 8)
// or BI_RLE4 (bits 4) pixels stored bottom to top. Throws when the picture does not fit.
Bytes packRleDib(const Indexed& picture, int bits);

// Expands a packed run-length DIB back into indices (rows top to bottom) and its table;
// nullopt when the bytes are not a well-formed one. Skipped pixels read as index 0.
std::optional<Indexed> unpackRleDib(const Bytes& dib);

// A packed 32-bit BI_RGB DIB, rows bottom to top, bytes blue, green, red, alpha.
Bytes pack32Dib(const Image& picture);

// A cursor file with one 32 x 32 two-colour image. mask: 0 transparent, 1 black, 2 white.
Bytes packCursor(const std::vector<uint8_t>& mask, int hotX, int hotY);

}  // namespace picgen
