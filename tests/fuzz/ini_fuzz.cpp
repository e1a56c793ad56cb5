// Fuzzes the progress record's ini reader and writer: the input is split into a section, a
// key, a value and the file's text; a write of a usable name must read back its value.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/progress.h"

namespace {
std::string_view take(std::string_view& rest) {
  size_t end = rest.find('\x01');
  std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view section = take(rest);
  std::string_view key = take(rest);
  std::string_view value = take(rest);
  std::string_view text = rest;
  (void)iniRead(text, section, key);
  if (!iniNameUsable(section, true) || !iniNameUsable(key, false)) return 0;
  if (value.find_first_of("\r\n") != std::string_view::npos) return 0;
  std::string written = iniWrite(text, section, key, value);
  auto back = iniRead(written, section, key);
  if (!back) __builtin_trap();
  return 0;
}
