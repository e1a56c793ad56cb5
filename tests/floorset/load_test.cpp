// Loading floor sets at start-up: files with their three messages, the record key, the
// embedded set, and playing its first floor through the rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/floorset.h"
#include "game/rules/floor_text.h"

namespace {

// These tests write floor sets to a temporary directory, load them through loadFloorFile and look
// at the globals it fills: floorSet, recordKey and, after setupFloor, board. A refused file ends
// the process with code 1, so those cases run in a child process whose error output is matched
// against the message. Each fixture test gets its own directory, while the globals carry over from
// test to test.
class FloorFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X letters, so this must be a writable array.
    char pattern[] = "/tmp/floorset-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The file goes first because a directory can be removed only when empty. A test that wrote no
    // file makes this call fail, which does no harm.
    std::remove((dir_ + "/set.flr").c_str());
    std::remove(dir_.c_str());
  }
  std::string write(const std::vector<uint8_t>& bytes) {
    const std::string path = dir_ + "/set.flr";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the caller loads it. A second write replaces the first.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  std::string dir_;
};

std::vector<uint8_t> storedSet(int32_t version, int32_t count, int records) {
  FloorSetImage image;
  std::memcpy(image.header.magic, kFloorSetMagic, sizeof kFloorSetMagic);
  image.header.version = version;
  image.header.floorCount = count;
  FLOORDATA f;
  // Everything is wall except a start at column 3 and a Fire beside it, which gives the cellX of 3
  // and the single fire checked after loading.
  std::memset(f.tiles, Wall, sizeof f.tiles);
  f.tiles[3][3] = Start;
  f.tiles[3][4] = Fire;
  image.floors.assign(records, f);
  return floorSetToBytes(image);
}

using FloorFileDeathTest = FloorFile;

TEST_F(FloorFileDeathTest, MessagesNameThePathAsTyped) {
  // Without a second argument the message shows the path that was opened; with one, it shows that
  // text instead.
  EXPECT_EXIT(loadFloorFile("/no/such.flr"), ::testing::ExitedWithCode(1),
              "フロアファイル \"/no/such.flr\" は開けません。");
  EXPECT_EXIT(loadFloorFile(dir_.c_str(), "typed/dir"), ::testing::ExitedWithCode(1),
              "フロアファイル \"typed/dir\" は開けません。");
  std::vector<uint8_t> badMagic = storedSet(1, 1, 1);
  badMagic[0] = 'v';
  const std::string path = write(badMagic);
  EXPECT_EXIT(loadFloorFile(path.c_str(), "C:\\sets\\bad.flr"), ::testing::ExitedWithCode(1),
              "フロアファイル \"C:\\\\sets\\\\bad.flr\" は正しくありません。");
  write(storedSet(2, 1, 1));
  EXPECT_EXIT(loadFloorFile(path.c_str()), ::testing::ExitedWithCode(1), "バージョンが違います。");
  write(storedSet(1, 3, 2));
  EXPECT_EXIT(loadFloorFile(path.c_str(), "short.flr"), ::testing::ExitedWithCode(1),
              "フロアファイル \"short.flr\" は正しくありません。");
}

TEST_F(FloorFileDeathTest, APipeIsRefusedRatherThanWaitedOn) {
  const std::string fifo = dir_ + "/pipe";
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(loadFloorFile(fifo.c_str()), ::testing::ExitedWithCode(1), "は開けません。");
  std::remove(fifo.c_str());
}

TEST_F(FloorFile, LoadsAndSetsTheRecordKey) {
  const std::string path = write(storedSet(1, 4, 4));
  // The key comes from the second path, not from set.flr, the file actually read.
  loadFloorFile(path.c_str(), "C:\\games\\sets\\hard.flr");
  EXPECT_EQ(floorSet.floors.size(), 4u);
  EXPECT_EQ(floorSet.header.floorCount, 4);
  EXPECT_STREQ(recordKey, "hard.flr");
  setupFloor(2);
  EXPECT_EQ(board.mage.cellX, 3);
  EXPECT_EQ(board.firesLeft, 1);
}

TEST(RecordKey, IsTheNameAfterTheLastSlashOrBackslash) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"C:\\games\\sets\\hard.flr", "hard.flr"},
      {"hard.flr", "hard.flr"},
      {"sets/hard.flr", "hard.flr"},
      {"./sets/hard.flr", "hard.flr"},
      {"/home/a/sets/hard.flr", "hard.flr"},
      {"sets\\x/hard.flr", "hard.flr"},
      {"sets/x\\hard.flr", "hard.flr"},
      {"dir\\", ""},
  };
  for (const auto& c : cases) {
    char key[260];
    recordKeyFor(c.path, key);
    EXPECT_STREQ(key, c.key) << c.path;
  }
}

TEST(RecordKey, LongNamesAreCutWithoutSplittingACharacter) {
  char key[260];
  const std::string ascii(400, 'a');
  recordKeyFor(ascii.c_str(), key);
  // The buffer of 260 holds 259 bytes and the NUL.
  EXPECT_EQ(std::strlen(key), 259u);
  std::string japanese;
  for (int i = 0; i < 100; ++i) japanese += "階";  // three bytes each
  recordKeyFor(japanese.c_str(), key);
  // 86 characters of three bytes make 258; the one byte left cannot hold another.
  EXPECT_EQ(std::strlen(key), 258u);
  EXPECT_EQ(std::string(key), japanese.substr(0, 258));
}

TEST(SetupFloorByNumber, AFloorTheSetLacksGivesAClosedBoard) {
  // Earlier tests may have left floors in the global set.
  floorSet = FloorSet{};
  setupFloor(3);
  EXPECT_EQ(board.firesLeft, 0);
  EXPECT_EQ(board.cell[5][5], Wall);
}

}  // namespace
