// The progress record: floor codes, the ini text it lives in, and where that file is kept.
#pragma once

#include <cstdint>
#include <functional>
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
// otherwise $XDG_DATA_HOME/vardelin/vardelin.ini, or `home`/.local/share/vardelin/vardelin.ini
// when the variable is unset or empty (or not absolute). Empty when no folder is known: no
// absolute XDG_DATA_HOME and no absolute home.
std::string chooseRecordPath(const std::string& programDir, bool portableFileExists,
                             const char* xdgDataHome, const char* home);

// The record text with (section, key) raised to `floor`, or nothing when the text already holds
// that floor or a higher one (a stored value counts as the floor 1..floorCount whose code it is).
std::optional<std::string> raiseRecordText(std::string_view text, std::string_view section,
                                           std::string_view key, int32_t floor, int32_t floorCount);

// The user name from what the system knows, first found: the password database's name for the
// user, LOGNAME, USER, then the numeric user id; cut to 999 bytes. Null or empty names are
// skipped.
std::string chooseLoginName(const char* passwdName, const char* logname, const char* user,
                            unsigned long uid);

// The record file of this run (chosen once, at the first call); empty when there is none.
std::string recordPath();
// The stored value for (section, key), "0" when the file, section or key is missing.
std::string readRecordValue(const std::string& path, const std::string& section,
                            const std::string& key);

// One change of the record file, made under its lock (an flock on `path`.lock, waited for a few
// seconds at most) on the text as it is then: `edit` gets the file's text ("" when there is no
// file) and returns the new text, or nothing to leave the file as it is. A symbolic link is
// followed and its target changed in its own folder. The file is replaced atomically (a
// temporary file beside it, flushed and renamed, keeping its mode and owner; a new file gets
// 0666 less the umask); when no temporary file can be made there or the owner cannot be kept, a
// writable file is rewritten in place and flushed. A read-only file, anything but a regular file
// and a file over 1 MiB are left alone. Stale temporary files of earlier saves of ours are
// removed. Returns why the change could not be made, or an empty text when the file holds it.
std::string changeRecordFile(
    const std::string& path,
    const std::function<std::optional<std::string>(const std::string&)>& edit);

// Sets (section, key) to value through changeRecordFile, after checking that both names can
// stand in the file. Empty, or why not.
std::string writeRecordValue(const std::string& path, const std::string& section,
                             const std::string& key, const std::string& value);

// Saves `floor` as the record of `key` for userName in recordPath(), never lowering a higher
// floor stored there (by another running copy). A save that cannot be made is told on standard
// error, at the first failure of the run only; play goes on either way.
void saveProgress(const std::string& key, int32_t floor, int32_t floorCount);

// The login name of the real user (chooseLoginName over the password database and environment).
std::string loginName();

// The record's key for the loaded set: its file name, or builtinRecordKey for the built-in set.
std::string recordKeyName(std::string_view recordKey);
