// A floor with every kind of cell, and the mage beside the crystal: one press of Right starts
// the ending. The screen reviews and the frame checksums both play it.
#pragma once

namespace picgen {

inline constexpr const char* showcaseFloor =
    "WWWWWWWWWWWWWWWWWWWW\n"
    "W..................W\n"
    "W..I...F....O...F..W\n"
    "W..................W\n"
    "W..^..v..<..>......W\n"
    "W..................W\n"
    "W..WWW...MC....G...W\n"
    "W..................W\n"
    "W..F..I.....A......W\n"
    "W..................W\n"
    "W.....WWWW.....F...W\n"
    "W..O...............W\n"
    "W...........I......W\n"
    "WWWWWWWWWWWWWWWWWWWW\n";

}  // namespace picgen
