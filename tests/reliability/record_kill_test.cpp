// The progress record in a hostile place: a writer killed at any moment, a full disk, two copies
// saving at once, read-only files and folders, links, leftovers of dead saves, the umask.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/progress.h"

namespace fs = std::filesystem;

namespace {

// Runs reads and writes of a record file against a real file system and real processes. Each test
// starts with a fresh folder whose record holds two other users' sections, saves a value for a
// third, and then compares the whole text of the file and often the names in the folder. Saves
// that must be killed, limited, raced or made as another user run in forked children, which answer
// by exit status or through a pipe, since a failed check in a child would not reach the parent's
// result. Expected texts are built with iniWrite, so what is tested is how the file gets changed,
// not the edit of the text.
const char* const kOthers =
    "; written by hand\r\n"
    "[alice]\r\n"
    "vardelin.exe=0123456789\r\n"
    "castle.flr = 0000000042\r\n"
    "\r\n"
    "[bob]\r\n"
    "vardelin.exe=0987654321\r\n";

// The user the permission cases run as: "nobody" when the suite runs as root (for whom modes
// mean nothing), else the user running it.
constexpr uid_t kNobody = 65534;
bool runningAsRoot() { return geteuid() == 0; }
uid_t playerUid() { return runningAsRoot() ? kNobody : getuid(); }
gid_t playerGid() { return runningAsRoot() ? kNobody : getgid(); }

// A file that cannot be opened reads as an empty text, so a vanished record shows up as a failed
// comparison and not as an error of its own.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// when the function returns.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs body in a child process as the player; gives back what body returned.
std::string asPlayer(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (runningAsRoot() &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(3);
    const std::string result = body();
    if (write(channel[1], result.data(), result.size()) != static_cast<ssize_t>(result.size()))
      _exit(4);
    // _exit leaves without running exit handlers or flushing buffers that the child copied from
    // the test process.
    _exit(0);
  }
  // The read loop ends only when no write end is open any more, so the parent must close its own
  // copy or wait forever.
  close(channel[1]);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child with more text than the pipe holds would
  // block in write and never end.
  waitpid(child, &status, 0);
  // A failed child gives a text that matches no expected problem. The status is printed as waitpid
  // gives it, so _exit(3) shows as 768.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the player's process ended with status " + std::to_string(status);
  return result;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class RecordFileHazards : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs at the same time, and tests within a run, out of
    // each other's folders.
    dir = fs::temp_directory_path() /
          ("vardelin-record-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);  // the player may work here when the suite is root
    path = dir / "vardelin.ini";
    writeText(path, kOthers);
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may leave a folder without write permission, from which remove_all could delete
    // nothing. Each entry is opened up before the iterator steps into it; links that point nowhere
    // only set the ignored error.
    for (const auto& entry : fs::recursive_directory_iterator(dir, ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir);
  }
  fs::path dir, path;
};

TEST_F(RecordFileHazards, KilledWriterLeavesOldOrNewRecordAndOthersIntact) {
  const std::vector<std::string> values = {"0000000001", "0000000002", "0000000003", "4294967295",
                                           "0000000000"};
  // Every text the file may hold: the start, or the start with any one of the values written.
  std::vector<std::string> allowed = {kOthers};
  // Each text is made from the start text, so a save over an earlier value must leave the same
  // bytes as a first save of that value.
  for (const std::string& v : values)
    allowed.push_back(iniWrite(kOthers, "mage", "vardelin.exe", v));

  // The fixed seed repeats the same delays in each run, though the point a killed child has
  // reached still varies.
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> delayMicroseconds(0, 2500);
  const int kills = 2000;
  for (int i = 0; i < kills; ++i) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end, so the child leaves only by the kill and never runs on into the
      // parent's code. The file and any leftovers carry over to the next child.
      for (size_t n = 0;; ++n)
        writeRecordValue(path.string(), "mage", "vardelin.exe", values[n % values.size()]);
    }
    ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ::kill(child, SIGKILL);
    // Once waitpid returns the child is gone, so nothing can change the file while it is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string text = readText(path);
    bool ok = false;
    for (const std::string& a : allowed) ok = ok || text == a;
    ASSERT_TRUE(ok) << "after kill " << i << " the file holds:\n" << text;
  }
  // The next save clears away whatever temporary files the killed ones left.
  ASSERT_EQ(writeRecordValue(path.string(), "mage", "vardelin.exe", values[0]), "");
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"vardelin.ini", "vardelin.ini.lock"}));
}

TEST_F(RecordFileHazards, OnlyOurOwnLeftoverTemporariesGo) {
  // A leftover has the record's own name, then ".saving-" and exactly six characters. These near
  // misses have another ending, five characters, seven characters, or another record's name.
  const std::vector<std::string> kept = {"vardelin.ini.backup", "vardelin.ini.saving-AbC12",
                                         "vardelin.ini.saving-AbC1234", "other.ini.saving-AbC123"};
  for (const std::string& name : kept) writeText(dir / name, "x");
  writeText(dir / "vardelin.ini.saving-AbC123", "[mage]\nvardelin.exe=00000");
  ASSERT_EQ(writeRecordValue(path.string(), "mage", "vardelin.exe", "0000000007"), "");
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({"vardelin.ini", "vardelin.ini.lock"});
  EXPECT_EQ(namesIn(dir), expected);
}

TEST_F(RecordFileHazards, FullDiskFailsTheWriteAndKeepsTheFile) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit is set in a child so that the test process keeps its own. With SIGXFSZ ignored, a
  // write past the limit fails with an error instead of ending the process.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};  // no file may grow past 16 bytes: the temporary file cannot be written
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string problem =
        writeRecordValue(path.string(), "mage", "vardelin.exe", "0000000007");
    ::_exit(problem == "File too large" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not report the full disk";
  EXPECT_EQ(readText(path), kOthers);
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"vardelin.ini", "vardelin.ini.lock"}))
      << "a temporary file was left behind";
}

TEST_F(RecordFileHazards, AFileWhereAFolderShouldBeFailsTheWrite) {
  fs::path blocked = dir / "not-a-folder";
  std::ofstream(blocked) << "x";
  EXPECT_EQ(
      writeRecordValue((blocked / "vardelin.ini").string(), "mage", "vardelin.exe", "0000000007"),
      "Not a directory");
  EXPECT_EQ(readText(blocked), "x");
  EXPECT_EQ(readRecordValue((blocked / "vardelin.ini").string(), "mage", "vardelin.exe"), "0");
}

TEST_F(RecordFileHazards, AnOversizedFileIsNeitherReadNorReplaced) {
  // The padding alone is 1048576 bytes, and the 31 bytes before it take the file over 1 MiB. The
  // valid value at the front must still not be read.
  const std::string huge = "[mage]\nvardelin.exe=0000000001\n" + std::string(1 << 20, ';');
  writeText(path, huge);
  EXPECT_EQ(readRecordValue(path.string(), "mage", "vardelin.exe"), "0");
  EXPECT_EQ(writeRecordValue(path.string(), "mage", "vardelin.exe", "0000000007"),
            "the file is larger than 1 MiB");
  EXPECT_EQ(readText(path), huge);
}

// Two copies of the game (two floor sets, or two users of one portable record) saving over and
// over at the same moments: every save of each survives, and neither lowers the other's floor.
TEST_F(RecordFileHazards, TwoCopiesSavingAtOnceLoseNothing) {
  // 300 saves take each copy through its 49 floors more than six times, so both reach 50.
  constexpr int kSaves = 300;
  std::vector<pid_t> copies;
  for (int copy = 0; copy < 2; ++copy) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int n = 0; n < kSaves; ++n) {
        // One copy climbs the shared set from the bottom, the other from the top down.
        const int32_t floor = copy == 0 ? 2 + n % 49 : 50 - n % 49;
        // No two saves share a key, so a save overwritten by the other copy shows as a missing
        // key.
        const std::string key = "set" + std::to_string(copy) + "-" + std::to_string(n) + ".flr";
        // Both edits start from the text handed to the callback, not from one read earlier, which
        // could lack the other copy's last save. If raiseRecordText gives no text, withKey is
        // still saved.
        const std::string problem = changeRecordFile(path.string(), [&](const std::string& text) {
          const std::string withKey = iniWrite(text, "mage", key, formatRecordValue(floor));
          return raiseRecordText(withKey, "mage", "shared.flr", floor, 50).value_or(withKey);
        });
        failures += !problem.empty();
      }
      // An exit status keeps only eight bits, so a bare count of 256 failures would look like 0.
      _exit(failures == 0 ? 0 : 1);
    }
    copies.push_back(child);
  }
  for (pid_t child : copies) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy's save failed";
  }
  const std::string text = readText(path);
  EXPECT_EQ(text.substr(0, std::string(kOthers).size()), kOthers);
  int lost = 0;
  for (int copy = 0; copy < 2; ++copy)
    for (int n = 0; n < kSaves; ++n)
      lost +=
          !iniRead(text, "mage", "set" + std::to_string(copy) + "-" + std::to_string(n) + ".flr");
  EXPECT_EQ(lost, 0) << "of " << 2 * kSaves << " saves";
  EXPECT_EQ(iniRead(text, "mage", "shared.flr"), formatRecordValue(50));
}

// Read-only records and folders, as the player (never root) meets them.
TEST_F(RecordFileHazards, ReadOnlyRecordsAreKeptAndWritableOnesInReadOnlyFoldersChangeInPlace) {
  enum Owner { player, root };
  const struct {
    const char* what;
    Owner owner;
    int fileMode;  // -1: no record file
    int folderMode;
    const char* problem;
    bool changed;
  } cases[] = {
      {"a record of mode 0444", player, 0444, 0755, "the file is read-only", false},
      {"a record of mode 0644 in a folder of mode 0555", player, 0644, 0555, "", true},
      {"no record in a folder of mode 0555", player, -1, 0555, "Permission denied", false},
      {"root's record of mode 0644 in the player's folder", root, 0644, 0777,
       "the file is read-only", false},
      {"root's record of mode 0666 in the player's folder", root, 0666, 0777, "", true},
  };
  for (const auto& c : cases) {
    if (c.owner == root && !runningAsRoot()) continue;  // only root can make root's files
    SCOPED_TRACE(c.what);
    const fs::path folder = dir / "case";
    // The case before may have left the folder at 0555, which would keep its record from being
    // removed.
    if (fs::exists(folder)) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder);
    fs::create_directory(folder);
    const fs::path record = folder / "vardelin.ini";
    const uid_t owner = c.owner == root ? 0 : playerUid();
    const gid_t group = c.owner == root ? 0 : playerGid();
    if (c.fileMode >= 0) {
      writeText(record, kOthers);
      ASSERT_EQ(chown(record.c_str(), owner, group), 0);
      ASSERT_EQ(chmod(record.c_str(), static_cast<mode_t>(c.fileMode)), 0);
    }
    ASSERT_EQ(chown(folder.c_str(), playerUid(), playerGid()), 0);
    // The folder's mode is set last: under 0555 a suite not run as root could not create the
    // record.
    ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(c.folderMode)), 0);
    struct stat before {};
    stat(record.c_str(), &before);

    EXPECT_EQ(asPlayer([&] {
                return writeRecordValue(record.string(), "mage", "vardelin.exe", "0000000007");
              }),
              c.problem);

    struct stat after {};
    const bool present = stat(record.c_str(), &after) == 0;
    EXPECT_EQ(present, c.fileMode >= 0);
    if (!present) continue;
    EXPECT_EQ(readText(record),
              c.changed ? iniWrite(kOthers, "mage", "vardelin.exe", "0000000007") : kOthers);
    EXPECT_EQ(after.st_mode & 07777, static_cast<mode_t>(c.fileMode));
    EXPECT_EQ(after.st_uid, owner);
    // An unchanged inode shows that the file was written in place. A replacement would need a
    // writable folder, and would turn root's record into the player's.
    if (c.folderMode == 0555 || c.owner == root) {
      EXPECT_EQ(after.st_ino, before.st_ino) << "not changed in place";
    }
  }
}

TEST_F(RecordFileHazards, ALinkedRecordChangesItsTargetAndKeepsTheLink) {
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directory(elsewhere);
  const fs::path target = elsewhere / "real.ini";
  writeText(target, kOthers);
  const fs::path link = dir / "linked.ini";
  // A relative link is resolved from the folder that holds it, so a save that took it from the
  // working directory would miss the target.
  fs::create_symlink("elsewhere/real.ini", link);
  ASSERT_EQ(writeRecordValue(link.string(), "mage", "vardelin.exe", "0000000007"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "elsewhere/real.ini");
  EXPECT_EQ(readText(target), iniWrite(kOthers, "mage", "vardelin.exe", "0000000007"));
  EXPECT_EQ(readRecordValue(link.string(), "mage", "vardelin.exe"), "0000000007");
  // The lock file stands beside the target, not beside the link, so saves through either name can
  // meet at one lock.
  EXPECT_EQ(namesIn(elsewhere), (std::set<std::string>{"real.ini", "real.ini.lock"}));
}

TEST_F(RecordFileHazards, ALinkToNothingOrToADeviceIsLeftAlone) {
  const struct {
    const char* to;
    const char* problem;
  } cases[] = {
      {"/dev/null", "it is not a regular file"},
      {"missing/real.ini", "it is a link to a missing file"},
      {"gone.ini", "it is a link to a missing file"},
  };
  for (const auto& c : cases) {
    const fs::path link = dir / "linked.ini";
    // Removes the link itself, never what it points to.
    fs::remove(link);
    fs::create_symlink(c.to, link);
    EXPECT_EQ(writeRecordValue(link.string(), "mage", "vardelin.exe", "0000000007"), c.problem)
        << c.to;
    EXPECT_EQ(fs::read_symlink(link), c.to);
    EXPECT_EQ(readRecordValue(link.string(), "mage", "vardelin.exe"), "0") << c.to;
  }
  // A refused save must not have created the missing folder or file on its way.
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_FALSE(fs::exists(dir / "gone.ini"));
}

TEST_F(RecordFileHazards, ANewRecordKeepsTheUmaskAndAnOldOneItsMode) {
  const mode_t saved = umask(027);
  // The folder "new" does not exist yet, so the save has to create it too.
  const fs::path fresh = dir / "new" / "vardelin.ini";
  const std::string problem =
      writeRecordValue(fresh.string(), "mage", "vardelin.exe", "0000000007");
  // 0600 differs from the 0640 a new file gets here, so a replacement that took its mode from the
  // umask would show.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const std::string oldProblem =
      writeRecordValue(path.string(), "mage", "vardelin.exe", "0000000007");
  // The umask belongs to the whole process. It is put back before the results are checked, because
  // a failed ASSERT returns from the test at once.
  umask(saved);
  ASSERT_EQ(problem, "");
  ASSERT_EQ(oldProblem, "");
  struct stat info {};
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  // The mask 027 takes group write and all rights of others from 0666, which leaves 0640.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
