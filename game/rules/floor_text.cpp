// Converting floor sets between their stored bytes and the designers' text form.
#include "game/rules/floor_text.h"

#include <cstring>
#include <sstream>

namespace {

// Converts floor sets between their stored bytes, the FloorSetImage in memory and the text form.
// Each conversion passes through the image: floorSetFromBytes splits bytes into header, records
// and tail, floorSetToBytes joins them again, and floorSetToText and floorSetFromText do the same
// for text. Both text directions share the letter table and the hex helpers, and whatever has no
// plain spelling is written as hex, so no byte is lost. The parsers return false and put the
// reason in `error`; their output may then be partly filled.
struct LetterRow {
  uint8_t code;
  char letter;
};
constexpr LetterRow kLetters[] = {
    {Empty, '.'},     {Wall, 'W'},      {Ice, 'I'},        {Fire, 'F'},      {ArrowUp, '^'},
    {ArrowDown, 'v'}, {ArrowLeft, '<'}, {ArrowRight, '>'}, {Generator, 'G'}, {Absorber, 'A'},
    {GoldIce, 'O'},   {Crystal, 'C'},   {Start, 'M'},
};

const char kHexDigits[] = "0123456789abcdef";

std::string toHex(const uint8_t* bytes, size_t size) {
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 15];
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits make one byte, the high digit first: "1a" gives 1 * 16 + 10 = 26. Empty text succeeds
// with no bytes, so callers that need a fixed length check it themselves.
bool fromHex(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexValue(text[i]);
    const int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi * 16 + lo));
  }
  return true;
}

// The header text fits a "title" line when it is printable up to its NUL and zero after it.
bool titleFits(const uint8_t (&text)[108]) {
  size_t end = 0;
  while (end < sizeof text && text[end] != 0) {
    // A control character would break the line form: a newline would split the title, and a
    // carriage return at its end would be stripped on reading. Bytes from 0x80 up pass.
    if (text[end] < 0x20 || text[end] == 0x7f) return false;
    ++end;
  }
  if (end == sizeof text) return false;  // no NUL: keep the bytes exactly
  // The title line is written only up to the NUL, so a non-zero byte behind it would be lost; such
  // a header goes out as text-bytes instead.
  for (size_t i = end; i < sizeof text; ++i)
    if (text[i] != 0) return false;
  return true;
}

bool parseInt32(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  size_t used = 0;
  long long value = 0;
  // stoll throws both when there are no digits and when the value does not fit a long long; both
  // count as a plain failure here.
  try {
    value = std::stoll(text, &used, 10);
  } catch (...) {
    return false;
  }
  // stoll stops at the first character it cannot use, so "12x" is caught by `used` being 2 and not
  // 3. The range check must come before the narrowing cast.
  if (used != text.size() || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// Parses one grid row of 20 cells.
bool parseRow(const std::string& line, uint8_t (&row)[kFloorWidth], std::string& error) {
  size_t i = 0;
  int x = 0;
  while (i < line.size()) {
    // Tested before the cell is stored, so row[x] stays inside the 20 cells however long the line
    // is.
    if (x == kFloorWidth) {
      error = "more than 20 cells in the row";
      return false;
    }
    if (line[i] == '\\') {
      // A digit beyond the end of the line counts as -1, so a cut-off escape fails without reading
      // past the text.
      const int hi = i + 1 < line.size() ? hexValue(line[i + 1]) : -1;
      const int lo = i + 2 < line.size() ? hexValue(line[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        error = "a \\ escape needs two hex digits";
        return false;
      }
      // One cell takes three characters here, which is why i and x advance separately: "\0b"
      // stores 0 * 16 + 11 = 11.
      row[x++] = uint8_t(hi * 16 + lo);
      i += 3;
      continue;
    }
    if (!tileFromLetter(line[i], row[x])) {
      error = std::string("unknown cell letter '") + line[i] + "'";
      return false;
    }
    ++x;
    ++i;
  }
  if (x != kFloorWidth) {
    error = "fewer than 20 cells in the row";
    return false;
  }
  return true;
}

// Splits at the first space only, so "floor 3 East gate" gives "floor" and "3 East gate", and
// further spaces in a title survive.
std::string keyOf(const std::string& line, std::string& rest) {
  const size_t space = line.find(' ');
  if (space == std::string::npos) {
    rest.clear();
    return line;
  }
  rest = line.substr(space + 1);
  return line.substr(0, space);
}

}  // namespace

char tileLetter(uint8_t code) {
  for (const LetterRow& r : kLetters)
    if (r.code == code) return r.letter;
  return '\0';
}

bool tileFromLetter(char letter, uint8_t& code) {
  for (const LetterRow& r : kLetters) {
    if (r.letter == letter) {
      code = r.code;
      return true;
    }
  }
  return false;
}

std::string floorToText(const FLOORDATA& floor) {
  std::string out;
  for (const auto& row : floor.tiles) {
    for (const uint8_t c : row) {
      // tileLetter gives '\0' for a code outside the table, which selects the escape. The
      // backslash itself is no tile letter, so parseRow can tell the two apart.
      if (const char letter = tileLetter(c)) {
        out += letter;
      } else {
        out += '\\';
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 15];
      }
    }
    out += '\n';
  }
  return out;
}

// Blank lines are skipped and not counted, so the row number in an error counts only filled rows.
// Rows are parsed straight into `out`, which keeps the earlier ones when a later one fails.
bool floorFromText(const std::string& rows, FLOORDATA& out, std::string& error) {
  std::istringstream in(rows);
  std::string line;
  int y = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (y == kFloorHeight) {
      error = "more than 14 rows";
      return false;
    }
    if (!parseRow(line, out.tiles[y], error)) {
      error = "row " + std::to_string(y + 1) + ": " + error;
      return false;
    }
    ++y;
  }
  if (y != kFloorHeight) {
    error = "fewer than 14 rows";
    return false;
  }
  return true;
}

bool floorSetFromBytes(const std::vector<uint8_t>& bytes, FloorSetImage& out, std::string& error) {
  out = FloorSetImage{};
  if (bytes.size() < sizeof(FloorSetHeader)) {
    error = "shorter than the 128-byte header";
    return false;
  }
  out.header = decodeFloorSetHeader(bytes.data());
  // Whole records only: 698 bytes leave 570 after the header, which is 2 records, and the odd 10
  // bytes end up in the tail.
  const size_t available = (bytes.size() - 128) / sizeof(FLOORDATA);
  // The sign is tested before the cast, because a negative count would turn into a huge size_t.
  // The count is also capped by the records present, so the header cannot make the copy run past
  // the bytes.
  const size_t count =
      out.header.floorCount <= 0 ? 0 : std::min<size_t>(available, size_t(out.header.floorCount));
  out.floors.resize(count);
  if (count) std::memcpy(out.floors.data(), bytes.data() + 128, count * sizeof(FLOORDATA));
  out.tail.assign(bytes.begin() + 128 + count * sizeof(FLOORDATA), bytes.end());
  return true;
}

// The header goes out with the floorCount it holds; it is not recounted from `floors`, so code
// that adds or removes floors must update it too.
std::vector<uint8_t> floorSetToBytes(const FloorSetImage& image) {
  std::vector<uint8_t> out(128);
  encodeFloorSetHeader(image.header, out.data());
  const auto* records = reinterpret_cast<const uint8_t*>(image.floors.data());
  out.insert(out.end(), records, records + image.floors.size() * sizeof(FLOORDATA));
  out.insert(out.end(), image.tail.begin(), image.tail.end());
  return out;
}

std::string floorSetToText(const FloorSetImage& image) {
  const FloorSetHeader& h = image.header;
  std::string out =
      "# Floor set. One character per cell: W wall, . empty, I ice, F fire,\n"
      "# ^ v < > arrows, G generator, A absorber, O gold ice, C crystal, M start.\n";
  if (titleFits(h.text))
    out += "title " + std::string(reinterpret_cast<const char*>(h.text)) + "\n";
  else
    out += "text-bytes " + toHex(h.text, sizeof h.text) + "\n";
  out += "version " + std::to_string(h.version) + "\n";
  // Written only when the count disagrees with the floors, since floorSetFromText fills in the
  // number of floors when the line is absent.
  if (h.floorCount != int64_t(image.floors.size()))
    out += "count " + std::to_string(h.floorCount) + "\n";
  if (std::memcmp(h.magic, kFloorSetMagic, kFloorSetMagicSize) != 0)
    out += "magic " + toHex(h.magic, sizeof h.magic) + "\n";
  for (size_t i = 0; i < image.floors.size(); ++i)
    out += "\nfloor " + std::to_string(i + 1) + "\n" + floorToText(image.floors[i]);
  if (!image.tail.empty()) out += "\ntail " + toHex(image.tail.data(), image.tail.size()) + "\n";
  return out;
}

bool floorSetFromText(const std::string& text, FloorSetImage& out, std::string& error) {
  out = FloorSetImage{};
  // The usual magic is the default, matching floorSetToText, which leaves the magic line out when
  // the bytes are the usual ones.
  std::memcpy(out.header.magic, kFloorSetMagic, kFloorSetMagicSize);
  bool haveVersion = false;
  bool haveCount = false;
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  // Returns false itself, so that a caller can report and leave in one statement.
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string rest;
    const std::string key = keyOf(line, rest);
    std::vector<uint8_t> bytes;
    if (key == "title") {
      if (rest.size() >= sizeof out.header.text) return fail("the title is longer than 107 bytes");
      // Cleared first, so that a shorter title leaves nothing behind from an earlier title or
      // text-bytes line.
      std::memset(out.header.text, 0, sizeof out.header.text);
      std::memcpy(out.header.text, rest.data(), rest.size());
    } else if (key == "text-bytes") {
      if (!fromHex(rest, bytes) || bytes.size() != sizeof out.header.text)
        return fail("text-bytes needs 216 hex digits");
      std::memcpy(out.header.text, bytes.data(), bytes.size());
    } else if (key == "version") {
      if (!parseInt32(rest, out.header.version)) return fail("the version is not a number");
      haveVersion = true;
    } else if (key == "count") {
      if (!parseInt32(rest, out.header.floorCount)) return fail("the count is not a number");
      haveCount = true;
    } else if (key == "magic") {
      if (!fromHex(rest, bytes) || bytes.size() != kFloorSetMagicSize)
        return fail("magic needs 24 hex digits");
      std::memcpy(out.header.magic, bytes.data(), bytes.size());
    } else if (key == "tail") {
      if (!fromHex(rest, bytes)) return fail("the tail is not hex");
      // Appends, so a long tail may be spread over several tail lines.
      out.tail.insert(out.tail.end(), bytes.begin(), bytes.end());
    } else if (key == "floor") {
      const std::string number = rest.substr(0, rest.find(' '));
      int32_t n = 0;
      // Floors must come as 1, 2, 3 and so on without gaps or repeats, because a floor's number is
      // only its place in the list.
      if (!parseInt32(number, n) || n != int32_t(out.floors.size()) + 1)
        return fail("expected floor " + std::to_string(out.floors.size() + 1));
      FLOORDATA floor;
      // The rows are taken straight from the stream, past the skipping above: a blank or comment
      // line inside a floor is parsed as a row and fails. lineNumber has to be advanced here as
      // well to keep later errors on the right line.
      for (int y = 0; y < kFloorHeight; ++y) {
        if (!std::getline(in, line)) return fail("the floor ends before its 14th row");
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string why;
        if (!parseRow(line, floor.tiles[y], why)) return fail(why);
      }
      out.floors.push_back(floor);
    } else {
      return fail("unknown line '" + key + "'");
    }
  }
  if (!haveVersion) return fail("no version line");
  // Done last, when all floors have been read.
  if (!haveCount) out.header.floorCount = static_cast<int32_t>(out.floors.size());
  return true;
}
