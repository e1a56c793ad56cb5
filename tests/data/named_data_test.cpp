// Named data: lookup order, sharing by name, reference counts, file mapping limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dx/core/state.h"
#include "dx/data/data.h"

namespace fs = std::filesystem;
using namespace dx;

namespace {

const unsigned char rawBytes[] = {'r', 'e', 's'};
const unsigned char bitmapBytes[] = {1, 2, 3, 4};
const unsigned char midiBytes[] = {'M', 'T', 'h', 'd'};
// A type is either a number or, with number 0, a name such as MIDI. EMPTY points at real bytes but
// has size 0, so its size alone makes it count as missing.
const ResourceEntry testEntries[] = {
    {"SAME", RT_RCDATA, nullptr, rawBytes, sizeof rawBytes},
    {"PICTURE", RT_BITMAP, nullptr, bitmapBytes, sizeof bitmapBytes},
    {"SONG", 0, "MIDI", midiBytes, sizeof midiBytes},
    {"EMPTY", RT_RCDATA, nullptr, rawBytes, 0},
};
const ResourceModule testModule = {testEntries, std::size(testEntries)};

// Runs each test in a fresh current directory with the test module as the program's resources.
class NamedData : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = fs::current_path();
    // The process id and the test's name keep the folders of tests running at the same time apart.
    dir = fs::temp_directory_path() /
          ("vardelin-data-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    fs::current_path(dir);
    dxstate.dxinstance = &testModule;
  }
  void TearDown() override {
    // Open items sit in tables shared by all tests, so they are closed before the resources and
    // the files behind them go away. The current directory is then moved back before its folder is
    // removed.
    dxclosealldata();
    dxstate.dxinstance = nullptr;
    fs::current_path(saved);
    fs::remove_all(dir);
  }
  static void writeFile(const char* name, const std::string& text) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when a test opens it.
    std::ofstream(name, std::ios::binary) << text;
  }
  fs::path saved, dir;
};

TEST_F(NamedData, RawResourceWinsOverFileOfSameName) {
  writeFile("SAME", "file contents");
  DXFILE* item = dxopendata("SAME");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->size, 3u);
  // Equal addresses, not just equal contents: a resource item points straight at the module's
  // bytes, without a copy, and holds no file descriptor (-1).
  EXPECT_EQ(dxdatabytes(item), rawBytes);
  EXPECT_EQ(item->file, -1);
}

TEST_F(NamedData, FileFoundWhenNoResourceHasTheName) {
  writeFile("level.flr", "abcdef");
  DXFILE* item = dxopendata("level.flr");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->size, 6u);
  EXPECT_EQ(std::memcmp(dxdatabytes(item), "abcdef", 6), 0);
  EXPECT_EQ(item->name, "level.flr");
}

TEST_F(NamedData, ResourcesOfOtherTypesAreNotRawData) {
  // dxopendata passes over both entries because their type is not RT_RCDATA. They open only
  // through dxopenresource with the matching type, given as a number or as a name.
  EXPECT_EQ(dxopendata("PICTURE"), nullptr);
  EXPECT_EQ(dxopendata("SONG"), nullptr);
  DXFILE* picture = dxopenresource(&testModule, "PICTURE", RT_BITMAP);
  DXFILE* song = dxopenresource(&testModule, "SONG", "MIDI");
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(dxdatabytes(song), midiBytes);
  EXPECT_EQ(dxopenresource(&testModule, "SONG", "midi"), nullptr);      // type names are exact
  EXPECT_EQ(dxopenresource(&testModule, "EMPTY", RT_RCDATA), nullptr);  // size 0 is missing
}

TEST_F(NamedData, SameNameSharesOneRecordUntilLastClose) {
  DXFILE* first = dxopendata("SAME");
  DXFILE* second = dxopendata("SAME");
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->references, 2);
  // With two references, the first close just lowers the count and both tables keep the record.
  // The second close takes it out of both, and first must not be read after that, so only the
  // tables are checked.
  dxclosedata(first);
  EXPECT_EQ(dxdataitems.count(first), 1u);
  EXPECT_EQ(dxdatanames.count("SAME"), 1u);
  dxclosedata(first);
  EXPECT_TRUE(dxdataitems.empty());
  EXPECT_TRUE(dxdatanames.empty());
}

TEST_F(NamedData, NamesAreCaseSensitive) {
  writeFile("abc", "1");
  writeFile("ABC", "22");
  DXFILE* lower = dxopendata("abc");
  DXFILE* upper = dxopendata("ABC");
  ASSERT_NE(lower, nullptr);
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(lower, upper);
  EXPECT_EQ(dxdatanames.size(), 2u);
}

TEST_F(NamedData, UnnamedItemIsDestroyedByItsFirstClose) {
  DXFILE* item = dxopenresource(&testModule, "PICTURE", RT_BITMAP);
  ASSERT_NE(item, nullptr);
  // An item opened by resource type has no entry to share, so its count stays 0 and a single close
  // is enough to destroy it.
  EXPECT_EQ(item->references, 0);
  dxclosedata(item);
  EXPECT_TRUE(dxdataitems.empty());
  dxclosedata(item);     // already destroyed: nothing
  dxclosedata(nullptr);  // nothing
  EXPECT_EQ(dxdatabytes(nullptr), nullptr);
}

TEST_F(NamedData, CloseAllClosesItemsHeldSeveralTimes) {
  writeFile("a", "x");
  // Three opens of one name give one record with three references; closing each record once would
  // leave two, so dxclosealldata has to ignore the count.
  for (int i = 0; i < 3; ++i) dxopendata("a");
  dxopendata("SAME");
  dxopenfile("a");
  dxclosealldata();
  EXPECT_TRUE(dxdataitems.empty());
  EXPECT_TRUE(dxdatanames.empty());
}

TEST_F(NamedData, WhatIsNotARegularNonEmptyFileIsNotFound) {
  writeFile("empty", "");
  fs::create_directory("folder");
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  EXPECT_EQ(dxopendata("empty"), nullptr);
  EXPECT_EQ(dxopendata("folder"), nullptr);
  EXPECT_EQ(dxopendata("pipe"), nullptr);  // must not block waiting for a writer
  EXPECT_EQ(dxopendata("missing"), nullptr);
  EXPECT_EQ(dxopendata(""), nullptr);
  EXPECT_EQ(dxopendata(nullptr), nullptr);
  // A failed open must leave no half-made record behind in the table.
  EXPECT_TRUE(dxdataitems.empty());
}

TEST_F(NamedData, FilesAreMappedUpToTheCap) {
  struct Case {
    const char* name;
    off_t length;
    uint32_t expected;
  };
  // Lengths just below, at and far above the cap. Above it the size is cut to the cap and the open
  // still succeeds. Five GiB cut to 32 bits would read as one GiB, so the length has to be
  // compared in its full width.
  const Case cases[] = {
      {"under", static_cast<off_t>(dxfilecap) - 1, dxfilecap - 1},
      {"at", static_cast<off_t>(dxfilecap), dxfilecap},
      {"over", static_cast<off_t>(5) * 1024 * 1024 * 1024, dxfilecap},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    int fd = ::open(c.name, O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate extends the file with zero bytes, which is why the last mapped byte is expected to
    // be 0.
    ASSERT_EQ(::ftruncate(fd, c.length), 0);  // sparse: costs no disk
    ::close(fd);
    DXFILE* item = dxopenfile(c.name);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->size, c.expected) << c.name;
    EXPECT_EQ(dxdatabytes(item)[item->size - 1], 0) << c.name;  // the last byte is readable
    // Closed inside the loop, so the large mappings do not pile up from case to case.
    dxclosedata(item);
    fs::remove(c.name);
  }
}

}  // namespace
