// The pure parts of text: the face substitution table and the UTF-8 decoder.
#include <cstring>

#include "dx/text/text.h"

namespace dx {
namespace {

struct Substitute {
  const char* asked;
  const char* face;
};
// The Japanese system faces the game names, and their usual ASCII names, to the IPA faces of
// the same design and pitch (Gothic: sans serif, Mincho: serif; P: proportional).
constexpr Substitute substitutes[] = {
    {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"MS Gothic", "IPAGothic"},        {"MS PGothic", "IPAPGothic"},
    {"MS Mincho", "IPAMincho"},     {"MS PMincho", "IPAPMincho"},
};

constexpr char32_t replacement = 0xFFFD;

}  // namespace

const char* dxsubstituteface(const char* face) {
  if (!face) return "";
  for (const Substitute& s : substitutes) {
    if (std::strcmp(s.asked, face) == 0) return s.face;
  }
  return face;
}

int dxdecodeutf8(const char* text, const char* end, char32_t& codepoint) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* e = reinterpret_cast<const unsigned char*>(end);
  codepoint = replacement;
  if (p >= e) return 1;
  const unsigned lead = p[0];
  int length;
  char32_t value, least;
  if (lead < 0x80) {
    codepoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 1;
  }
  if (e - p < length) return 1;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 1;
    value = (value << 6) | (p[i] & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  codepoint = value;
  return length;
}

}  // namespace dx
