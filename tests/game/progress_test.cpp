// The progress record: floor codes, reading stored values, the ini text edit and the file.
#include "game/progress.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// The set size of 50 bounds the search from code back to floor, so codes must differ within it: a
// shared code would send a player back to the wrong floor.
TEST(FloorCode, EveryFloorOfASetRoundTripsAndCodesDiffer) {
  std::set<uint32_t> codes;
  for (int32_t n = 1; n <= 50; ++n) {
    uint32_t code = floorCode(n);
    EXPECT_NE(code, 0u) << n;  // 0 means "no progress"
    EXPECT_TRUE(codes.insert(code).second) << "floor " << n << " shares its code";
    EXPECT_EQ(floorFromRecordNumber(code, 50), n);
    // This is the path a stored record takes: floor to code to text when written, and text to
    // number when read.
    EXPECT_EQ(parseRecordNumber(formatRecordValue(n)), code);
  }
}

// Stored records hold these values: a change of the code's constants would orphan every one.
TEST(FloorCode, CodesAreTheStoredOnes) {
  // The number and its text are pinned separately. Floor 1 has a nine-digit code, 351604452, so
  // its text gains a leading zero; the other codes fill all ten digits.
  const struct {
    int32_t floor;
    uint32_t code;
    const char* value;
  } cases[] = {
      {1, 351604452u, "0351604452"},        {2, 3231337135u, "3231337135"},
      {7, 2173089708u, "2173089708"},       {50, 2842146572u, "2842146572"},
      {1000000, 2085994315u, "2085994315"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(floorCode(c.floor), c.code) << c.floor;
    EXPECT_EQ(formatRecordValue(c.floor), c.value) << c.floor;
  }
}

TEST(RaiseRecord, AStoredFloorIsNeverLowered) {
  // The stored text is built with formatRecordValue, so the cases compare floors and not raw
  // codes. Codes do not rise with the floor: floor 7 has a smaller one than floor 2.
  const std::string seven = "[mage]\nset.flr=" + formatRecordValue(7) + "\n";
  const struct {
    const char* what;
    std::string text;
    int32_t floor;
    // False means that raiseRecordText returns no text at all, which tells the caller that there
    // is nothing to write.
    bool written;
  } cases[] = {
      {"no file yet", "", 3, true},
      {"a lower floor stored", seven, 8, true},
      {"the same floor stored", seven, 7, false},
      {"a higher floor stored", seven, 3, false},
      {"a value that is no floor's code", "[mage]\nset.flr=12345\n", 3, true},
      {"a floor past the set's end", "[mage]\nset.flr=" + formatRecordValue(60) + "\n", 3, true},
      {"another user's higher floor", "[other]\nset.flr=" + formatRecordValue(9) + "\n", 3, true},
  };
  // The last argument, 50, is the size of the set. A stored value that names no floor from 1 to
  // 50, such as 12345 or the code of floor 60, does not hold back a write of floor 3.
  for (const auto& c : cases) {
    const std::optional<std::string> raised =
        raiseRecordText(c.text, "mage", "set.flr", c.floor, 50);
    // An assertion that stops the test, so a wrong decision is reported once and not followed by a
    // misleading comparison of the text.
    ASSERT_EQ(raised.has_value(), c.written) << c.what;
    if (raised) {
      EXPECT_EQ(iniRead(*raised, "mage", "set.flr"), formatRecordValue(c.floor)) << c.what;
    }
  }
}

TEST(LoginName, PasswordDatabaseThenEnvironmentThenUserId) {
  const struct {
    // The three names are listed in order of preference, and any of them may be null. With none
    // usable the user id, passed below as 54321, is written out in decimal.
    const char *passwdName, *logname, *user;
    const char* name;
  } cases[] = {
      {"alice", "bob", "carol", "alice"},
      {nullptr, "bob", "carol", "bob"},
      {"", "", "carol", "carol"},
      {nullptr, nullptr, nullptr, "54321"},  // a user id without a passwd entry, as in containers
      {"", "", "", "54321"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chooseLoginName(c.passwdName, c.logname, c.user, 54321), c.name) << c.name;
  // A long name is cut to 999 characters rather than refused, so the section name made from it has
  // a bounded length.
  EXPECT_EQ(chooseLoginName(std::string(1500, 'n').c_str(), nullptr, nullptr, 1).size(), 999u);
}

TEST(FloorCode, AValueThatMatchesNoFloorMeansNoProgress) {
  std::set<uint32_t> codes;
  for (int32_t n = 1; n <= 50; ++n) codes.insert(floorCode(n));
  // The search starts at 12345 and steps past any real code, so the number is sure to match no
  // floor even if the codes were to change.
  uint32_t stranger = 12345;
  while (codes.count(stranger)) ++stranger;
  // Floor 1 is the answer for an unknown code, the same as for a player who has not got anywhere
  // yet.
  EXPECT_EQ(floorFromRecordNumber(stranger, 50), 1);
  EXPECT_EQ(floorFromRecordNumber(0, 50), 1);
  // The number has to be compared at its full width: cut to 32 bits it would become 1410065407,
  // which might be taken for a code.
  EXPECT_EQ(floorFromRecordNumber(9999999999ull, 50), 1);  // more than 32 bits
  // A record for floor 7 counts only in a set that has a 7th floor.
  EXPECT_EQ(floorFromRecordNumber(floorCode(7), 50), 7);
  // The code itself is valid, but only floors 1 to 6 are tried, so no match is found and the
  // result falls back to 1.
  EXPECT_EQ(floorFromRecordNumber(floorCode(7), 6), 1);
  // Even a set without floors gives 1, so a caller never receives floor 0.
  EXPECT_EQ(floorFromRecordNumber(floorCode(7), 0), 1);
}

TEST(FloorCode, ValueIsTenDigits) {
  // Floor 1 matters most here, since its code has only nine digits and needs padding. Ten digits
  // is also the most that parseRecordNumber reads, so no digit of a written value is lost.
  for (int32_t n : {1, 2, 50}) {
    std::string value = formatRecordValue(n);
    EXPECT_EQ(value.size(), 10u);
    EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos);
  }
}

// Leading blanks are skipped and reading stops at the first character that is not a digit, so
// 42xyz gives 42. A minus sign counts as such a character, so -5 gives 0. The eleventh digit of
// 12345678901 is ignored.
TEST(RecordNumber, ReadsLikeAnUnsignedDecimalOfTenDigitsAtMost) {
  struct Case {
    const char* text;
    // Ten digits can reach 9999999999, which does not fit in 32 bits, hence the wider type.
    uint64_t number;
  } cases[] = {
      {"0", 0},
      {"0000000000", 0},
      {"00", 0},
      {"", 0},
      {"abc", 0},
      {"  42", 42},
      {"42xyz", 42},
      {"\t7 8", 7},
      {"-5", 0},
      {"12345678901", 1234567890},
      {"4294967295", 4294967295u},
  };
  for (const Case& c : cases) EXPECT_EQ(parseRecordNumber(c.text), c.number) << c.text;
}

TEST(IniRead, SectionsKeysAndFirstMatch) {
  // The text mixes line endings, repeats a key within a section and repeats a section in another
  // case, so each lookup below has a wrong answer it could give.
  const std::string text =
      "; comment\r\n"
      "[alice]\r\n"
      "vardelin.exe=0000000001\r\n"
      "hard.flr = 0000000002 \r\n"
      "[Bob]\r\n"
      "vardelin.exe=3\r\n"
      "vardelin.exe=4\r\n"
      "[bob]\n"
      "vardelin.exe=5\n";
  EXPECT_EQ(iniRead(text, "alice", "vardelin.exe"), "0000000001");
  // Blanks around the equals sign and at the end of the line are not part of the key or the value.
  EXPECT_EQ(iniRead(text, "alice", "hard.flr"), "0000000002");
  // The first section matching bob is [Bob], and its first matching key holds 3. The second key
  // there holds 4 and the later [bob] holds 5; neither is reached.
  EXPECT_EQ(iniRead(text, "bob", "VARDELIN.EXE"), "3");  // names ignore case; first match wins
  EXPECT_EQ(iniRead(text, "carol", "vardelin.exe"), std::nullopt);
  EXPECT_EQ(iniRead(text, "alice", "easy.flr"), std::nullopt);
  EXPECT_EQ(iniRead("", "alice", "vardelin.exe"), std::nullopt);
  EXPECT_EQ(iniRead("vardelin.exe=1\n", "alice", "vardelin.exe"), std::nullopt);  // no section
}

TEST(IniWrite, KeepsEveryOtherByte) {
  // The blank line between the sections and the last line, which is no key at all, are there to
  // show that a write neither tidies nor drops what it does not understand.
  const std::string text =
      "[alice]\r\n"
      "vardelin.exe=0000000001\r\n"
      "\r\n"
      "[bob]\r\n"
      "vardelin.exe=0000000009\r\n"
      "odd line without equals\r\n";
  // Replacing a value touches nothing else.
  EXPECT_EQ(iniWrite(text, "alice", "vardelin.exe", "0000000002"),
            "[alice]\r\n"
            "vardelin.exe=0000000002\r\n"
            "\r\n"
            "[bob]\r\n"
            "vardelin.exe=0000000009\r\n"
            "odd line without equals\r\n");
  // A new key goes after the section's last line, before the blank line.
  EXPECT_EQ(iniWrite(text, "alice", "hard.flr", "0000000003"),
            "[alice]\r\n"
            "vardelin.exe=0000000001\r\n"
            "hard.flr=0000000003\r\n"
            "\r\n"
            "[bob]\r\n"
            "vardelin.exe=0000000009\r\n"
            "odd line without equals\r\n");
  // A new section goes at the end, with the file's line ending.
  EXPECT_EQ(iniWrite(text, "carol", "vardelin.exe", "1"), text + "[carol]\r\nvardelin.exe=1\r\n");
  // A file of LF lines, whose last line has no ending.
  EXPECT_EQ(iniWrite("[alice]\nx=1", "alice", "y", "2"), "[alice]\nx=1\ny=2\n");
  // The last line gets its missing ending first; otherwise the new section header would be glued
  // onto x=1.
  EXPECT_EQ(iniWrite("[alice]\nx=1", "bob", "y", "2"), "[alice]\nx=1\n[bob]\ny=2\n");
  EXPECT_EQ(iniWrite("", "alice", "vardelin.exe", "0000000002"),
            "[alice]\nvardelin.exe=0000000002\n");
  // A last line ending in a lone carriage return still gets a line of its own after it.
  EXPECT_EQ(iniRead(iniWrite("[alice]\r", "alice", "y", "2"), "alice", "y"), "2");
  // The result is checked by reading it back and not byte for byte: what matters is that y is
  // found as a key and has not become part of the value of x.
  EXPECT_EQ(iniRead(iniWrite("[alice]\nx=1\r", "alice", "y", "2"), "alice", "y"), "2");
}

TEST(IniWrite, ReadsBackWhatItWrote) {
  std::string text;
  text = iniWrite(text, "alice", "vardelin.exe", "1");
  text = iniWrite(text, "bob", "vardelin.exe", "2");
  text = iniWrite(text, "alice", "set.flr", "3");
  // This write must replace the 1 in place. Since reading takes the first match, a second
  // vardelin.exe line added to the section would leave 1 as the answer.
  text = iniWrite(text, "alice", "vardelin.exe", "4");
  EXPECT_EQ(iniRead(text, "alice", "vardelin.exe"), "4");
  EXPECT_EQ(iniRead(text, "bob", "vardelin.exe"), "2");
  EXPECT_EQ(iniRead(text, "alice", "set.flr"), "3");
}

// The flag tells whether the name is meant for a section (true) or a key (false).
TEST(IniNames, NamesThatWouldChangeTheFileAreRefused) {
  EXPECT_TRUE(iniNameUsable("alice", true));
  EXPECT_TRUE(iniNameUsable("hard.flr", false));
  EXPECT_TRUE(iniNameUsable("sets/hard.flr", false));
  // Reading splits a line at the equals sign, so this key would come back as a, with the rest in
  // its value.
  EXPECT_FALSE(iniNameUsable("a=b.flr", false));
  EXPECT_FALSE(iniNameUsable("line\nbreak", false));
  EXPECT_FALSE(iniNameUsable("[x]", false));
  // The bracket would close the section header early, and the record would be filed under a.
  EXPECT_FALSE(iniNameUsable("a]b", true));
  EXPECT_FALSE(iniNameUsable("", true));
  // Blanks around a key are dropped when reading, so a padded name would be written but never
  // found again.
  EXPECT_FALSE(iniNameUsable(" padded", false));
}

// The arguments are the program's folder, whether the portable file is there, the XDG data folder
// and the home folder. A portable file wins over both of the others.
TEST(RecordPath, PortableFileFirstThenXdgDataHome) {
  EXPECT_EQ(chooseRecordPath("/opt/vardelin", true, "/x", "/home/a"), "/opt/vardelin/vardelin.ini");
  // The root folder already ends in a slash, so none is added and the path does not start with
  // two.
  EXPECT_EQ(chooseRecordPath("/", true, nullptr, "/home/a"), "/vardelin.ini");
  EXPECT_EQ(chooseRecordPath("/opt/vardelin", false, "/data", "/home/a"),
            "/data/vardelin/vardelin.ini");
  EXPECT_EQ(chooseRecordPath("/opt/vardelin", false, nullptr, "/home/a"),
            "/home/a/.local/share/vardelin/vardelin.ini");
  EXPECT_EQ(chooseRecordPath("/opt/vardelin", false, "", "/home/a"),
            "/home/a/.local/share/vardelin/vardelin.ini");
  // A data folder must be an absolute path to be used. A relative one is passed over, as it would
  // depend on the directory the game was started from.
  EXPECT_EQ(chooseRecordPath("/opt/vardelin", false, "relative", "/home/a"),
            "/home/a/.local/share/vardelin/vardelin.ini");
  // With a usable data folder the home folder is not needed, so a null one does no harm.
  EXPECT_EQ(chooseRecordPath("/opt/vardelin", false, "/data", nullptr),
            "/data/vardelin/vardelin.ini");
  // No folder known: no record, rather than one under "/" or the current directory.
  EXPECT_EQ(chooseRecordPath("/opt/vardelin", false, nullptr, nullptr), "");
  EXPECT_EQ(chooseRecordPath("/opt/vardelin", false, "", ""), "");
  EXPECT_EQ(chooseRecordPath("/opt/vardelin", false, "data", "home"), "");
}

class RecordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name into its argument, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vardelin-record-XXXXXX";
    folder = mkdtemp(pattern);
    // Only the outer folder exists at this point. The two levels below it are left for the first
    // write to create.
    path = folder + "/deep/er/vardelin.ini";
  }
  void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
  static std::string slurp(const std::string& p) {
    // Binary mode keeps each carriage return as it is, which a comparison byte for byte relies on.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string folder, path;
};

TEST_F(RecordFile, MissingFileReadsZeroAndAWriteMakesFolders) {
  // A missing file, section or key all read as the text 0, which parses to the number that no
  // floor's code uses and so means no progress.
  EXPECT_EQ(readRecordValue(path, "alice", "vardelin.exe"), "0");
  ASSERT_EQ(writeRecordValue(path, "alice", "vardelin.exe", formatRecordValue(2)), "");
  EXPECT_EQ(readRecordValue(path, "alice", "vardelin.exe"), formatRecordValue(2));
  EXPECT_EQ(readRecordValue(path, "alice", "other.flr"), "0");
  EXPECT_EQ(readRecordValue(path, "bob", "vardelin.exe"), "0");
}

TEST_F(RecordFile, OtherUsersRecordsAreKeptByteForByte) {
  // This first write is made only so that the folders exist; the stream below cannot create them.
  // Its record is then wiped when the file is truncated.
  ASSERT_EQ(writeRecordValue(path, "alice", "vardelin.exe", "0000000001"), "");
  // The file has no section for alice, so her record must be added as a new section at the end.
  // That lets the old content be checked as an unchanged beginning of the new file.
  const std::string before = "[bob]\r\nvardelin.exe=0123456789\r\nhard.flr=1\r\n\r\n";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << before;
  }
  ASSERT_EQ(writeRecordValue(path, "alice", "vardelin.exe", formatRecordValue(7)), "");
  std::string after = slurp(path);
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(readRecordValue(path, "alice", "vardelin.exe"), formatRecordValue(7));
  // No temporary file is left beside it: the record and its lock file only.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/deep/er"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"vardelin.ini", "vardelin.ini.lock"}));
}

TEST_F(RecordFile, AKeyThatWouldCorruptTheFileIsNotWritten) {
  // A refusal is returned as a text that quotes the offending name, so that a message can be shown
  // to the player.
  EXPECT_EQ(writeRecordValue(path, "alice", "a=b.flr", "1"),
            "the name \"a=b.flr\" cannot be a key");
  EXPECT_EQ(writeRecordValue(path, "alice", "x\ny", "1"), "the name \"x\ny\" cannot be a key");
  EXPECT_EQ(writeRecordValue(path, "a]b", "k.flr", "1"),
            "the user name \"a]b\" cannot be a section");
  // The name is checked before anything is created, so a refused write does not leave even a new
  // file behind.
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

TEST_F(RecordFile, APipeOrAFolderInItsPlaceIsNeitherReadNorReplaced) {
  // No write has succeeded in this test, so the folders must be made by hand before a pipe can be
  // placed there.
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "/deep/er'").c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // An ordinary blocking open of a pipe for reading waits for a writer, and here there is none, so
  // a mistake would hang the test and not fail it.
  EXPECT_EQ(readRecordValue(path, "alice", "vardelin.exe"), "0");  // does not block
  EXPECT_EQ(writeRecordValue(path, "alice", "vardelin.exe", "1"), "it is not a regular file");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The pipe must still be a pipe: a write that put a finished file in place by renaming would
  // have replaced it.
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  // The pipe has to go first, as mkdir fails on a name that is already taken.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  EXPECT_EQ(readRecordValue(path, "alice", "vardelin.exe"), "0");
  EXPECT_EQ(writeRecordValue(path, "alice", "vardelin.exe", "1"), "it is not a regular file");
  EXPECT_EQ(readRecordValue("", "alice", "vardelin.exe"), "0");  // no record file at all
}

TEST(RecordKeyName, BuiltinSetUsesTheProgramName) {
  EXPECT_EQ(recordKeyName(""), "vardelin.exe");
  EXPECT_EQ(recordKeyName("hard.flr"), "hard.flr");
}

}  // namespace
