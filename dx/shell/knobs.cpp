// The values of the environment settings DX_WINDOWED and DX_DESKTOP_BPP.
#include "dx/shell/knobs.h"

#include <strings.h>

#include <cstring>

namespace dx {

// Compares the whole text with a fixed word table, ignoring case, so "YES" gives on; "1 " with its
// trailing space matches no word and ends as invalid, which stays distinct from unset.
KnobSwitch dxreadswitch(const char* value) {
  if (!value || !*value) return KnobSwitch::unset;
  struct Word {
    const char* text;
    KnobSwitch meaning;
  };
  static constexpr Word words[] = {
      {"1", KnobSwitch::on},  {"yes", KnobSwitch::on}, {"true", KnobSwitch::on},
      {"0", KnobSwitch::off}, {"no", KnobSwitch::off}, {"false", KnobSwitch::off},
  };
  for (const Word& word : words)
    if (strcasecmp(value, word.text) == 0) return word.meaning;
  return KnobSwitch::invalid;
}

int dxreaddepth(const char* value) {
  if (!value || !*value) return 0;
  static constexpr struct {
    const char* text;
    int depth;
  } depths[] = {{"8", 8}, {"15", 15}, {"16", 16}, {"24", 24}, {"32", 32}};
  // Strings are compared exactly, not parsed as numbers, so "016" falls through to -1.
  for (const auto& known : depths)
    if (std::strcmp(value, known.text) == 0) return known.depth;
  return -1;
}

}  // namespace dx
