// Names of the keyboard scan codes (the numbering dxkey, the key buffer and test scripts take;
// keymap.cpp translates SDL's scancodes into it).
#pragma once

namespace dx::key {

// clang-format off
inline constexpr int
    escape = 0x01, backspace = 0x0E, y = 0x15, u = 0x16, returnKey = 0x1C, leftShift = 0x2A,
    rightShift = 0x36, leftAlt = 0x38, space = 0x39, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f8 = 0x42,
    pad8 = 0x48, pad4 = 0x4B, pad6 = 0x4D, pad2 = 0x50, padEnter = 0x9C, rightAlt = 0xB8,
    up = 0xC8, left = 0xCB, right = 0xCD, down = 0xD0;
// clang-format on

}  // namespace dx::key
