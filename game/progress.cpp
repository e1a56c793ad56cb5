// Floor codes and the ini text of the progress record (no files here: see progress_store.cpp).
#include "game/progress.h"

#include <cstdio>
#include <vector>

// Turns floor numbers into codes and back, and edits ini text in memory to hold those codes.
// Raising a record reads the stored value, parses its digits, searches for the floor with that
// code, and writes a new code only if the wanted floor is higher. Reading and writing share one
// line splitter and one lookup, so both settle on the same line. The record functions work on
// their arguments alone; the two globals are only defined here.
int32_t bestFloor = 1;
std::string userName;

namespace {

// The two fixed constants of the floor code. Changing them orphans every stored record.
constexpr uint32_t codeMask = 0x5A3C96E1u;
constexpr unsigned codeRotation = 11;

// Zero is handled apart because a right shift by 32 would be undefined. floorCode does reach it:
// at i = 21 the rotation is (21 + 11) % 32 = 0.
uint32_t rotateLeft(uint32_t value, unsigned bits) {
  bits &= 31;
  return bits == 0 ? value : (value << bits) | (value >> (32 - bits));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Blanks are trimmed at the ends only, so " Ann " matches "ann" but "A nn" does not. Bytes outside
// A to Z must be equal.
bool sameName(std::string_view a, std::string_view b) {
  a = trim(a);
  b = trim(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// One line of the text: [begin, contentEnd) without its line ending, [begin, end) with it.
struct Line {
  size_t begin, contentEnd, end;
};

// The lines cover the text without gaps, each end being the next begin, which lets iniWrite splice
// by offset. For "a=1\r\nb" the result is {0, 3, 5} and {5, 6, 6}. Empty text gives no lines.
std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t newline = text.find('\n', begin);
    size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    size_t contentEnd = newline == std::string_view::npos ? text.size() : newline;
    if (contentEnd > begin && text[contentEnd - 1] == '\r') --contentEnd;
    lines.push_back({begin, contentEnd, end});
    begin = end;
  }
  return lines;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view content) {
  // Blanks before the bracket are allowed and whatever follows the first ']' is ignored, so "
  // [ann] x" names "ann".
  content = trim(content);
  if (content.empty() || content.front() != '[') return std::nullopt;
  size_t close = content.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return content.substr(1, close - 1);
}

// Where things are in the text for one (section, key): indices into the lines, or -1.
struct Place {
  long section = -1;        // the section's header line
  long key = -1;            // the key's line
  long lastOfSection = -1;  // the last non-empty line belonging to the section
};

// Only the first matching section is searched: the next header ends it, even one of the same name.
// Within it the first matching key wins, but the scan goes on so that lastOfSection is right for
// an insertion.
Place locate(std::string_view text, const std::vector<Line>& lines, std::string_view section,
             std::string_view key) {
  Place place;
  bool inside = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string_view content = text.substr(lines[n].begin, lines[n].contentEnd - lines[n].begin);
    if (auto name = sectionName(content)) {
      if (inside) break;  // the first matching section ends here
      if (sameName(*name, section)) {
        inside = true;
        place.section = static_cast<long>(n);
        place.lastOfSection = static_cast<long>(n);
      }
      continue;
    }
    if (!inside) continue;
    if (!trim(content).empty()) place.lastOfSection = static_cast<long>(n);
    size_t equals = content.find('=');
    if (equals != std::string_view::npos && place.key < 0 &&
        sameName(content.substr(0, equals), key))
      place.key = static_cast<long>(n);
  }
  return place;
}

}  // namespace

// The bits of r are tested while r is changing, so each XOR can alter which later rotations are
// applied. The loop must therefore run upwards from bit 0. For n = 1, a is 0xA5C3691F.
uint32_t floorCode(int32_t n) {
  const uint32_t a = ~static_cast<uint32_t>(n) ^ codeMask;
  uint32_t r = a;
  for (unsigned i = 0; i < 32; ++i)
    if ((r >> i) & 1u) r ^= rotateLeft(a, (i + codeRotation) % 32);
  return r;
}

uint64_t parseRecordNumber(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && (isBlank(value[i]) || value[i] == '\n')) ++i;
  uint64_t number = 0;
  // Ten digits are enough for any 32-bit code and cannot overflow 64 bits. A larger number such as
  // 9999999999 still parses, but equals no floorCode.
  for (int digits = 0; digits < 10 && i < value.size() && value[i] >= '0' && value[i] <= '9';
       ++digits, ++i)
    number = number * 10 + static_cast<uint64_t>(value[i] - '0');
  return number;
}

int32_t floorFromRecordNumber(uint64_t number, int32_t floorCount) {
  if (number == 0) return 1;
  // The code is not inverted: each floor's code is computed and compared, so the cost grows with
  // floorCount.
  for (int32_t n = 1; n <= floorCount; ++n)
    if (floorCode(n) == number) return n;
  return 1;
}

std::string formatRecordValue(int32_t floor) {
  char text[16];
  // The largest 32-bit value, 4294967295, has ten digits, so zero padding gives every code the
  // same width, the most parseRecordNumber reads. Sixteen bytes hold it with its terminator.
  std::snprintf(text, sizeof text, "%010lu", static_cast<unsigned long>(floorCode(floor)));
  return text;
}

std::optional<std::string> iniRead(std::string_view text, std::string_view section,
                                   std::string_view key) {
  std::vector<Line> lines = splitLines(text);
  Place place = locate(text, lines, section, key);
  if (place.key < 0) return std::nullopt;
  const Line& line = lines[static_cast<size_t>(place.key)];
  std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
  // The '=' is certain to be there, since locate accepts a key only on a line that has one.
  std::string_view value = trim(content.substr(content.find('=') + 1));
  // One pair of quotes is removed after trimming, so blanks inside them survive. The size test
  // keeps a lone quote from counting as both ends.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::string iniWrite(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value) {
  const std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::vector<Line> lines = splitLines(text);
  Place place = locate(text, lines, section, key);
  std::string out;
  // Everything between the first '=' and the line ending is replaced, including blanks and quotes:
  // "k = 1" set to 2 becomes "k =2".
  if (place.key >= 0) {
    const Line& line = lines[static_cast<size_t>(place.key)];
    size_t equals = text.find('=', line.begin);
    out.append(text.substr(0, equals + 1));
    out.append(value);
    out.append(text.substr(line.contentEnd));
    return out;
  }
  std::string entry = std::string(trim(key)) + "=" + std::string(value) + eol;
  if (place.section >= 0) {
    // The entry follows the last non-empty line, so blank lines before the next header stay below
    // it. Adding y=2 to "[a]\nx=1\n\n[b]\n" gives "[a]\nx=1\ny=2\n\n[b]\n". In a section without
    // entries that line is the header itself.
    const Line& last = lines[static_cast<size_t>(place.lastOfSection)];
    out.append(text.substr(0, last.end));
    if (text[last.end - 1] != '\n') out.append(eol);  // the last line had no line ending
    out.append(entry);
    out.append(text.substr(last.end));
    return out;
  }
  out.append(text);
  // An unfinished last line is closed first, or the new header would be joined to it. Empty text
  // gets no leading blank line.
  if (!out.empty() && out.back() != '\n') out.append(eol);
  out.append("[" + std::string(trim(section)) + "]" + eol);
  out.append(entry);
  return out;
}

bool iniNameUsable(std::string_view name, bool isSection) {
  // Outer blanks are refused because lookups trim them, so two different names would meet in one
  // entry.
  if (trim(name).empty() || trim(name).size() != name.size()) return false;
  for (char c : name) {
    if (c == '\n' || c == '\r' || c == '\0') return false;
    // A ']' would end the section name early, and an '=' would end the key early.
    if (isSection ? c == ']' : c == '=') return false;
  }
  if (!isSection && name.front() == '[') return false;
  return true;
}

std::string chooseRecordPath(const std::string& programDir, bool portableFileExists,
                             const char* xdgDataHome, const char* home) {
  // The portable file wins over both environment folders. The slash is added only when needed, so
  // "/" gives "/vardelin.ini".
  if (portableFileExists)
    return programDir + (programDir.ends_with('/') ? "" : "/") + "vardelin.ini";
  std::string base;
  if (xdgDataHome && xdgDataHome[0] == '/')
    base = xdgDataHome;
  else if (home && home[0] == '/')
    base = std::string(home) + "/.local/share";
  else
    return "";  // a relative folder would put the record wherever the program happens to run
  return base + "/vardelin/vardelin.ini";
}

std::optional<std::string> raiseRecordText(std::string_view text, std::string_view section,
                                           std::string_view key, int32_t floor,
                                           int32_t floorCount) {
  const std::optional<std::string> stored = iniRead(text, section, key);
  // An equal floor also leaves the text alone: with floor 7 stored, 5 and 7 return nothing and 8
  // is written. A missing key is written even for floor 1, while an unrecognised value counts as
  // floor 1.
  if (stored && floorFromRecordNumber(parseRecordNumber(*stored), floorCount) >= floor)
    return std::nullopt;
  return iniWrite(text, section, key, formatRecordValue(floor));
}

std::string chooseLoginName(const char* passwdName, const char* logname, const char* user,
                            unsigned long uid) {
  std::string name;
  for (const char* candidate : {passwdName, logname, user})
    if (candidate && candidate[0]) {
      name = candidate;
      break;
    }
  // The numeric id guarantees a non-empty name, which iniNameUsable requires of a section.
  if (name.empty()) name = std::to_string(uid);
  if (name.size() > 999) name.resize(999);
  return name;
}

std::string recordKeyName(std::string_view recordKey) {
  return recordKey.empty() ? std::string(builtinRecordKey) : std::string(recordKey);
}
