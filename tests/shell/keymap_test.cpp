// The key tables: SDL scancodes to scan codes and back, virtual keys, the named keys.
#include "dx/shell/keymap.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <utility>

#include "dx/shell/input.h"
#include "dx/shell/keys.h"

namespace dx {
namespace {

// Checks the tables that translate between SDL scancodes, one-byte scan codes, virtual keys and
// the constants in key. The scan code is the common middle term: dxsdltoscan leads to it, while
// dxscantosdl and dxscantovk lead away from it. In all three functions 0 means that there is no
// such key, for unused codes and for values out of range alike.
TEST(KeyTable, PhysicalKeysKeepTheirOwnCodes) {
  // clang-format off
  const std::pair<SDL_Scancode, int> cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_RETURN, 0x1C},   {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_LALT, 0x38},   {SDL_SCANCODE_RALT, 0xB8},     {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_LSHIFT, 0x2A},   {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_LEFT, 0xCB},     {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_KP_8, 0x48},     {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_X, 0x2D},        {SDL_SCANCODE_F2, 0x3C},
      {SDL_SCANCODE_F4, 0x3E},     {SDL_SCANCODE_F8, 0x42},       {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
      {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
      {SDL_SCANCODE_LANG5, 0x94},  {SDL_SCANCODE_KP_EQUALS, 0x8D},
  };
  // clang-format on
  for (const auto& [sdl, scan] : cases) {
    EXPECT_EQ(dxsdltoscan(sdl), scan) << static_cast<int>(sdl);
    // The trip starts from the scan code, so it asks only that dxscantosdl gives some scancode
    // that leads back, not this very one.
    EXPECT_EQ(dxsdltoscan(dxscantosdl(scan)), scan) << scan;
  }
  EXPECT_EQ(dxsdltoscan(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(dxsdltoscan(-1), 0);
  // Values below and beyond SDL's scancode range must give 0 and not index past the table.
  EXPECT_EQ(dxsdltoscan(100000), 0);
  EXPECT_EQ(dxscantosdl(0), 0);
  EXPECT_EQ(dxscantosdl(256), 0);
}

TEST(KeyTable, EveryKeyOfTheKeyboardTableHasAPhysicalKey) {
  // 0x90 to 0x93 are keys of the older Japanese layout that no keyboard reports by position.
  for (int code = 1; code < 256; ++code) {
    // The virtual key table serves as the list of keys that exist: a code with no virtual key is
    // passed over.
    if (dxscantovk(code) == 0 || (code >= 0x90 && code <= 0x93)) continue;
    EXPECT_NE(dxscantosdl(code), 0) << std::hex << code;
  }
}

TEST(KeyTable, VirtualKeys) {
  // Several codes may share a virtual key, as 0x1C and 0x9C, the two Enter keys, share 0x0D, so
  // this table can't be read backwards. Codes inside the byte range without a key, such as 0x0C,
  // give the same 0 as 256 and -1.
  const std::pair<int, int> cases[] = {
      {0x01, 0x1B}, {0x0D, 0xBD}, {0x1C, 0x0D}, {0x9C, 0x0D}, {0x2B, 0xDF}, {0x36, 0xA1},
      {0x38, 0x12}, {0x70, 0x15}, {0x79, 0x1C}, {0x7B, 0x1D}, {0x7D, 0xDC}, {0x8D, 0x92},
      {0x90, 0xDE}, {0x91, 0xC0}, {0x92, 0xBA}, {0x93, 0xE2}, {0x94, 0x19}, {0x9D, 0xA3},
      {0xB3, 0x6C}, {0xB5, 0x6F}, {0xB7, 0x2C}, {0xB8, 0xA5}, {0xC5, 0x13}, {0xC8, 0x26},
      {0xCB, 0x25}, {0xCD, 0x27}, {0xD0, 0x28}, {0xDB, 0x5B}, {0xDC, 0x5C}, {0xDD, 0x5D},
      {0x57, 0x7A}, {0x58, 0x7B}, {0x64, 0x7C}, {0x66, 0x7E}, {0x53, 0x6E}, {0x47, 0x67},
      {0x0C, 0},    {0x29, 0},    {0x00, 0},    {0xFF, 0},    {256, 0},     {-1, 0},
  };
  for (const auto& [scan, vk] : cases) EXPECT_EQ(dxscantovk(scan), vk) << std::hex << scan;
}

TEST(KeyTable, NamedKeysAreTheCodesOfTheirPhysicalKeys) {
  // clang-format off
  const std::pair<int, SDL_Scancode> cases[] = {
      {key::escape, SDL_SCANCODE_ESCAPE},   {key::backspace, SDL_SCANCODE_BACKSPACE},
      {key::y, SDL_SCANCODE_Y},             {key::u, SDL_SCANCODE_U},
      {key::returnKey, SDL_SCANCODE_RETURN}, {key::leftShift, SDL_SCANCODE_LSHIFT},
      {key::rightShift, SDL_SCANCODE_RSHIFT}, {key::leftAlt, SDL_SCANCODE_LALT},
      {key::space, SDL_SCANCODE_SPACE},     {key::f2, SDL_SCANCODE_F2},
      {key::f3, SDL_SCANCODE_F3},           {key::f4, SDL_SCANCODE_F4},
      {key::f8, SDL_SCANCODE_F8},           {key::pad8, SDL_SCANCODE_KP_8},
      {key::pad4, SDL_SCANCODE_KP_4},       {key::pad6, SDL_SCANCODE_KP_6},
      {key::pad2, SDL_SCANCODE_KP_2},       {key::padEnter, SDL_SCANCODE_KP_ENTER},
      {key::rightAlt, SDL_SCANCODE_RALT},   {key::up, SDL_SCANCODE_UP},
      {key::left, SDL_SCANCODE_LEFT},       {key::right, SDL_SCANCODE_RIGHT},
      {key::down, SDL_SCANCODE_DOWN},
  };
  // clang-format on
  for (const auto& [code, sdl] : cases) {
    EXPECT_EQ(dxsdltoscan(sdl), code) << static_cast<int>(sdl);
    // Stricter than a round trip: the named code must lead to exactly this scancode, so a constant
    // with a wrong value fails in both directions.
    EXPECT_EQ(dxscantosdl(code), sdl) << std::hex << code;
  }
}

}  // namespace
}  // namespace dx
