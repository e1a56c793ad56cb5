// Opening files that must be regular: what stands in a file's place is refused without a wait,
// a regular file is read in pieces or whole up to a cap.
#include "game/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vardelin-regular-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string folder;
};

// Nothing but a regular file opens, and no refusal waits: a pipe without a writer would hold a
// blocking open forever. Links are followed to what they name.
TEST_F(RegularFileTest, OnlyARegularFileOpens) {
  const std::string fifo = folder + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string regular = write("set.flr", "bytes");
  ASSERT_EQ(symlink(regular.c_str(), (folder + "/to-file").c_str()), 0);
  ASSERT_EQ(symlink(fifo.c_str(), (folder + "/to-pipe").c_str()), 0);
  ASSERT_EQ(symlink((folder + "/gone").c_str(), (folder + "/to-nothing").c_str()), 0);
  const struct {
    std::string path;
    FileRefusal refusal;
    int error;
  } cases[] = {
      {regular, FileRefusal::none, 0},
      {folder + "/to-file", FileRefusal::none, 0},
      {fifo, FileRefusal::notRegular, 0},
      {folder + "/to-pipe", FileRefusal::notRegular, 0},
      {folder, FileRefusal::notRegular, 0},
      {"/dev/null", FileRefusal::notRegular, 0},
      {folder + "/missing", FileRefusal::failed, ENOENT},
      {folder + "/to-nothing", FileRefusal::failed, ENOENT},
      {regular + "/below-a-file", FileRefusal::failed, ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RegularFile file(c.path.c_str());
    EXPECT_EQ(file.isOpen(), c.refusal == FileRefusal::none);
    EXPECT_EQ(file.refusal(), c.refusal);
    EXPECT_EQ(file.error(), c.error);
    EXPECT_EQ(isRegularFile(c.path), c.refusal == FileRefusal::none);
    // A file that is not open reads nothing and gives its refusal again.
    if (!file.isOpen()) {
      char byte = 'x';
      EXPECT_EQ(file.read(&byte, 1), 0u);
      std::string text = "kept";
      EXPECT_EQ(file.readWhole(100, text), c.refusal);
      EXPECT_EQ(text, "kept");
    }
  }
}

TEST_F(RegularFileTest, ReadsInPiecesToTheEnd) {
  RegularFile file(write("set.flr", "abcdefg").c_str());
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.size(), 7);
  char piece[4] = {};
  EXPECT_EQ(file.read(piece, 4), 4u);
  EXPECT_EQ(std::string(piece, 4), "abcd");
  EXPECT_EQ(file.read(piece, 4), 3u);
  EXPECT_EQ(std::string(piece, 3), "efg");
  EXPECT_EQ(file.read(piece, 4), 0u);
}

// The whole file comes from its start whatever was read before; a file over the cap is not
// read at all.
TEST_F(RegularFileTest, ReadsWholeUpToTheCap) {
  constexpr off_t cap = 1 << 20;
  const struct {
    const char* name;
    size_t bytes;
    FileRefusal refusal;
  } cases[] = {
      {"empty", 0, FileRefusal::none},
      {"at-cap", cap, FileRefusal::none},
      {"over-cap", cap + 1, FileRefusal::tooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes(c.bytes, 'r');
    RegularFile file(write(c.name, bytes).c_str());
    ASSERT_TRUE(file.isOpen());
    char first;
    file.read(&first, 1);
    std::string text = "kept";
    EXPECT_EQ(file.readWhole(cap, text), c.refusal);
    EXPECT_EQ(text, c.refusal == FileRefusal::none ? bytes : "kept");
  }
}

}  // namespace
