// Key translation tables.
#include "dx/shell/keymap.h"

#include <SDL2/SDL_scancode.h>

#include <array>

#include "dx/shell/input.h"

namespace dx {
namespace {

// Translates key numbers between three numberings by plain array lookup. One list of pairs is the
// single source for both SDL directions: the Tables constructor spreads it over two arrays, which
// tables() builds once and the lookup functions share read-only. Virtual keys come from a separate
// constant array indexed by scan code, so going from an SDL key to a virtual key takes two
// lookups. In all three directions 0 means no counterpart, and out-of-range arguments give 0 as
// well, so callers need test only for that.
struct KeyPair {
  SDL_Scancode sdl;
  // Being a byte, it can index the 256-entry reverse array without a range check. It must not be
  // 0, which the lookups return for a key without a code.
  unsigned char scan;
};

// Physical keys to scan codes; where two SDL keys share a code, the first is the one a
// scripted key of that code presses.
// clang-format off
constexpr KeyPair keyPairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // Katakana/Hiragana (Kana)
    {SDL_SCANCODE_LANG3, 0x70}, {SDL_SCANCODE_LANG4, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // Ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // Henkan (Convert)
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // Muhenkan (No-convert)
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // Yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_LANG5, 0x94},  // Zenkaku/Hankaku (Kanji)
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_MUTE, 0xA0},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SYSREQ, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE},
};
// clang-format on

struct Tables {
  // Indexed by SDL scancode. The braces zero it, so a key absent from keyPairs reads as 0.
  std::array<unsigned char, SDL_NUM_SCANCODES> toScan{};
  // Indexed by scan code. The entries are wider than a byte because SDL scancodes run up to
  // SDL_NUM_SCANCODES - 1, which is 511.
  std::array<unsigned short, 256> toSdl{};
  Tables() {
    for (const KeyPair& p : keyPairs) {
      // Many SDL keys may lead to one code, but an SDL key holds one code: a second row for the
      // same key would overwrite the first.
      toScan[p.sdl] = p.scan;
      // Fills a slot only while it is empty, so the order of rows in keyPairs matters. For 0x2B,
      // SDL_SCANCODE_BACKSLASH comes first and stays, and SDL_SCANCODE_NONUSHASH finds the slot
      // taken. Hence NONUSHASH translates to 0x2B, but 0x2B translates back to BACKSLASH. Zero can
      // mark an empty slot because it is SDL_SCANCODE_UNKNOWN, which no row uses.
      if (toSdl[p.scan] == 0) toSdl[p.scan] = static_cast<unsigned short>(p.sdl);
    }
  }
};

const Tables& tables() {
  // Built on the first call, so a lookup made during another file's static initialisation still
  // finds the arrays filled. C++ also makes this first construction happen once when threads race
  // for it.
  static const Tables t;
  return t;
}

// Scan code to Windows virtual key, for the keys of a Japanese 106-key keyboard.
// clang-format off
constexpr unsigned char scanToVk[256] = {
    // 0x00
    0, 0x1B, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0, 0xBD, 0x08, 0x09,
    // 0x10
    0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0xDB, 0xDD, 0x0D, 0x11, 0x41, 0x53,
    // 0x20
    0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C, 0xBB, 0, 0, 0x10, 0xDF, 0x5A, 0x58, 0x43, 0x56,
    // 0x30
    0x42, 0x4E, 0x4D, 0xBC, 0xBE, 0xBF, 0xA1, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,
    // 0x40
    0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x67, 0x68, 0x69, 0x6D, 0x64, 0x65, 0x66, 0x6B, 0x61,
    // 0x50
    0x62, 0x63, 0x60, 0x6E, 0, 0, 0, 0x7A, 0x7B, 0, 0, 0, 0, 0, 0, 0,
    // 0x60
    0, 0, 0, 0, 0x7C, 0x7D, 0x7E, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x70
    0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0, 0x1D, 0, 0xDC, 0, 0,
    // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x92, 0, 0,
    // 0x90
    0xDE, 0xC0, 0xBA, 0xE2, 0x19, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0xA3, 0, 0,
    // 0xA0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xB0
    0, 0, 0, 0x6C, 0, 0x6F, 0, 0x2C, 0xA5, 0, 0, 0, 0, 0, 0, 0,
    // 0xC0
    0, 0, 0, 0, 0, 0x13, 0, 0x24, 0x26, 0x21, 0, 0x25, 0, 0x27, 0, 0x23,
    // 0xD0
    0x28, 0x22, 0x2D, 0x2E, 0, 0, 0, 0, 0, 0, 0, 0x5B, 0x5C, 0x5D, 0, 0,
    // 0xE0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xF0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

}  // namespace

int dxsdltoscan(int sdlscancode) {
  // Checked while the value is still signed: a negative one would become a huge index in the cast
  // below. The event translation drops a key whose result is 0.
  if (sdlscancode <= 0 || sdlscancode >= SDL_NUM_SCANCODES) return 0;
  return tables().toScan[static_cast<size_t>(sdlscancode)];
}

// Undoes dxsdltoscan except where several SDL keys share a code: SDL_SCANCODE_SYSREQ gives 0xB7,
// which comes back as SDL_SCANCODE_PRINTSCREEN.
int dxscantosdl(int scancode) {
  if (scancode <= 0 || scancode > 255) return 0;
  return tables().toSdl[static_cast<size_t>(scancode)];
}

int dxscantovk(int scancode) {
  // Code 0 may pass here, since its table entry is 0 too. Several codes can share a virtual key:
  // 0x1C (Return) and 0x9C (keypad Enter) both give 0x0D, so the result cannot be turned back into
  // one scan code. Coverage also differs from keyPairs: 0xA0 has an SDL key but no virtual key,
  // and 0x90 the reverse.
  if (scancode < 0 || scancode > 255) return 0;
  return scanToVk[scancode];
}

}  // namespace dx
