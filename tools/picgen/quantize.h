// Reduces drawn RGBA pictures to a colour table with the program's transparency rules.
#pragma once

#include <vector>

#include "image.h"

namespace picgen {

struct ReduceOptions {
  int colours = 256;      // 256 for 8-bit pictures, 16 for 4-bit ones
  bool keyed = false;     // alpha below one half becomes the transparent (0, 0, 0) entry
  float dither = 1.0f;    // 0 (none) to 1 (full error diffusion)
  std::vector<Rgb> keep;  // colours the table must hold (small details that matter)
};

// Every visible pixel ends on an entry other than (0, 0, 0); with keyed set, every
// transparent pixel ends on the one (0, 0, 0) entry, index 0. Unkeyed pictures contain
// no (0, 0, 0) entry at all.
Indexed reduce(const Image& picture, const ReduceOptions& options);

// A picture whose colours are already few: one entry per distinct colour, no dithering.
// Throws when there are more than `colours`.
Indexed exactPalette(const Image& picture, bool keyed, int colours = 256);

// Moves every visible entry onto the colours the 8-bit display shows flat or with its
// finest patterns (forDisplay), so that a picture's flat areas read as one colour there too.
// The transparent entry stays; no visible entry becomes (0, 0, 0) or so dark that the display
// would show parts of it as dark red.
void fitToDisplay(Indexed& picture, bool keyed);

// Looks the indices up again: transparent entries (0, 0, 0) become alpha 0.
Image expand(const Indexed& picture, bool keyed);

}  // namespace picgen
