// The progress record: floor codes, the ini text it lives in, and where that file is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The highest floor reached (1 at least), and the user the record is kept for.
extern int32_t bestFloor;
extern std::string userName;  // at most 999 bytes

// The key under which the built-in set keeps its record.
inline constexpr const char* builtinRecordKey = "vardelin.exe";

// The code stored for floor n; records are only recognised with the same two constants.
uint32_t floorCode(int32_t n);

// The number a stored value reads as: leading blanks skipped, at most 10 decimal digits,
// reading stops at the first other character; no digits read as 0.
uint64_t parseRecordNumber(std::string_view value);

// The floor (1..floorCount) whose code is `number`, or 1 when the number is 0 or matches none.
int32_t floorFromRecordNumber(uint64_t number, int32_t floorCount);

// The value written for a floor: its code as exactly 10 decimal digits.
std::string formatRecordValue(int32_t floor);

// Ini text, as the profile services read and write it: "[section]" lines, "key=value" lines,
// names compared without regard to ASCII case and surrounding blanks, the first match wins.
// The value of (section, key), or nothing when either is missing.
std::optional<std::string> iniRead(std::string_view text, std::string_view section,
                                   std::string_view key);
// The text with (section, key) set to value; every other byte is kept. A new key goes after
// the last line of its section, a new section at the end; new lines use the text's own line
// ending (CR LF when it has any, else LF).
std::string iniWrite(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value);
// Whether a name can stand in the file as a section or a key without changing its meaning.
bool iniNameUsable(std::string_view name, bool isSection);

// Where the record file lives: `programDir`/vardelin.ini when that file exists (portable use),
// otherwise $XDG_DATA_HOME/vardelin/vardelin.ini, or ~/.local/share/vardelin/vardelin.ini when
// the variable is unset or empty (or not absolute).
std::string chooseRecordPath(const std::string& programDir, bool portableFileExists,
                             const char* xdgDataHome, const char* home);

// The record file of this run (chosen once, at the first call).
std::string recordPath();
// The stored value for (section, key), "0" when the file, section or key is missing.
std::string readRecordValue(const std::string& path, const std::string& section,
                            const std::string& key);
// Writes the value, keeping the rest of the file; replaces the file atomically (temporary file
// in the same folder, flushed, renamed), making folders as needed. False when it failed.
bool writeRecordValue(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& value);

// The login name of the real user (the password database, then LOGNAME, then USER), cut to
// 999 bytes; empty when none is known.
std::string loginName();

// The record's key for the loaded set: its file name, or builtinRecordKey for the built-in set.
std::string recordKeyName(std::string_view recordKey);
