// The progress record survives a process killed at any moment of a write, a full disk and an
// unwritable folder: the file always holds the old or the new record, other records unchanged.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/progress.h"

namespace fs = std::filesystem;

namespace {

const char* const kOthers =
    "; written by hand\r\n"
    "[alice]\r\n"
    "vardelin.exe=0123456789\r\n"
    "castle.flr = 0000000042\r\n"
    "\r\n"
    "[bob]\r\n"
    "vardelin.exe=0987654321\r\n";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RecordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vardelin-record-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = dir / "vardelin.ini";
    std::ofstream(path, std::ios::binary) << kOthers;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir, path;
};

TEST_F(RecordFile, KilledWriterLeavesOldOrNewRecordAndOthersIntact) {
  const std::vector<std::string> values = {"0000000001", "0000000002", "0000000003",
                                           "4294967295", "0000000000"};
  // Every text the file may hold: the start, or the start with any one of the values written.
  std::vector<std::string> allowed = {kOthers};
  for (const std::string& v : values) allowed.push_back(iniWrite(kOthers, "mage", "vardelin.exe", v));

  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> delayMicroseconds(0, 2500);
  const int kills = 2000;
  for (int i = 0; i < kills; ++i) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (size_t n = 0;; ++n) writeRecordValue(path.string(), "mage", "vardelin.exe", values[n % values.size()]);
    }
    ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string text = readText(path);
    bool ok = false;
    for (const std::string& a : allowed) ok = ok || text == a;
    ASSERT_TRUE(ok) << "after kill " << i << " the file holds:\n" << text;
  }
}

TEST_F(RecordFile, FullDiskFailsTheWriteAndKeepsTheFile) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};  // no file may grow past 16 bytes: the temporary file cannot be written
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool written = writeRecordValue(path.string(), "mage", "vardelin.exe", "0000000007");
    ::_exit(written ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success on a full disk";
  EXPECT_EQ(readText(path), kOthers);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u) << "a temporary file was left behind";
}

TEST_F(RecordFile, UnwritableFolderFailsQuietly) {
  fs::path blocked = dir / "not-a-folder";
  std::ofstream(blocked) << "x";
  EXPECT_FALSE(writeRecordValue((blocked / "vardelin.ini").string(), "mage", "vardelin.exe", "0000000007"));
  EXPECT_EQ(readText(blocked), "x");
  EXPECT_EQ(readRecordValue((blocked / "vardelin.ini").string(), "mage", "vardelin.exe"), "0");
}

}  // namespace
