// The progress record's file: where it lives, reading it, changing it under a lock; the user name.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "dx/shell/folder.h"
#include "game/progress.h"
#include "game/regular_file.h"

namespace {

// Files larger than this are not a record file anyone wrote; they are neither read nor replaced.
constexpr off_t recordFileCap = 1 << 20;
// How long a save waits for another copy of the game to finish its own.
constexpr auto lockPatience = std::chrono::seconds(5);
// A save's temporary file is the record's name, this, and six characters.
constexpr const char* temporaryMark = ".saving-";
constexpr size_t temporaryTail = 6;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
    return entry->pw_dir;
  return "";
}

// Only a regular file is opened (never blocking on a pipe or a device) and read.
std::string readRegularFile(const std::string& path, std::string& text) {
  if (!isRegularFile(path)) return "it is not a regular file";
  RegularFile file(path.c_str());
  switch (file.readWhole(recordFileCap, text)) {
    case FileRefusal::none:
      return "";
    case FileRefusal::notRegular:
      return "it is not a regular file";
    case FileRefusal::tooLarge:
      return "the file is larger than 1 MiB";
    case FileRefusal::failed:
      break;
  }
  return std::strerror(file.error());
}

bool makeFolders(const std::string& folder) {
  for (size_t slash = 1; slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// Writes text[from..] at its own offsets.
bool writeAllAt(int fd, const std::string& text, size_t from = 0) {
  size_t done = from;
  while (done < text.size()) {
    const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool lacksWriteAccess(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// An exclusive flock on fd, waited for up to lockPatience.
bool lockWithPatience(int fd) {
  const auto giveUp = std::chrono::steady_clock::now() + lockPatience;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Every save makes its temporary file while holding the lock, so any found under the lock was
// left by a save that died (SIGKILL, a power cut). Only our own files of that exact name go.
void removeStaleTemporaries(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = name + temporaryMark;
  while (dirent* entry = readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (entryName.size() != prefix.size() + temporaryTail || !entryName.starts_with(prefix))
      continue;
    struct stat info;
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == geteuid())
      unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

// A new temporary file beside the record, open for writing; -1 (errno set) when none can be made.
int makeTemporary(const std::string& target, mode_t mode, std::string& temporary) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t seed =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<uint64_t>(getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = target + temporaryMark;
    for (size_t i = 0; i < temporaryTail; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      temporary += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Rewrites the file in place: for a record the temporary file cannot replace (a folder that is
// not ours to write, an owner we cannot give a new file). Only the bytes from the first change
// on are written, so a save that dies midway leaves every line before its own as it was.
std::string rewriteInPlace(const std::string& target, const std::string& old,
                           const std::string& text) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  size_t same = 0;
  while (same < old.size() && same < text.size() && old[same] == text[same]) ++same;
  bool ok = writeAllAt(fd, text, same) && ftruncate(fd, static_cast<off_t>(text.size())) == 0 &&
            fsync(fd) == 0;
  const int error = errno;
  ok = close(fd) == 0 && ok;
  return ok ? "" : std::strerror(error);
}

enum class Replaced { done, failed, notHere };

// Writes the text to a temporary file and renames it over the target. notHere when the folder
// takes no new file or the old file's owner cannot be kept; the file is untouched then.
Replaced replaceThroughTemporary(const std::string& target, const struct stat* old,
                                 const std::string& text, std::string& problem) {
  std::string temporary;
  // A new record gets the umask's say; a temporary for an old one stays private until it has
  // the old one's mode.
  const int fd = makeTemporary(target, old ? 0600 : 0666, temporary);
  if (fd < 0) {
    if (old && lacksWriteAccess(errno)) return Replaced::notHere;
    problem = std::strerror(errno);
    return Replaced::failed;
  }
  Replaced result = Replaced::done;
  bool ok = writeAllAt(fd, text) && fsync(fd) == 0;
  if (!ok) problem = std::strerror(errno);
  if (ok && old) {
    struct stat made;
    if (fstat(fd, &made) != 0 ||
        ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
         fchown(fd, old->st_uid, old->st_gid) != 0) ||
        fchmod(fd, old->st_mode & 07777) != 0) {
      ok = false;
      result = Replaced::notHere;
    }
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    problem = std::strerror(errno);
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    problem = std::strerror(errno);
  }
  if (!ok) {
    unlink(temporary.c_str());
    return result == Replaced::notHere ? result : Replaced::failed;
  }
  if (int dir = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return Replaced::done;
}

// The file a save changes: the record itself, or the target of a link in its place.
std::string resolveRecord(const std::string& path, std::string& target) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return std::strerror(errno);
    target = path;
    return "";
  }
  if (!S_ISLNK(info.st_mode)) {
    target = path;
    return "";
  }
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved))
    return errno == ENOENT ? "it is a link to a missing file" : std::strerror(errno);
  target = resolved;
  return "";
}

class HeldLock {
 public:
  ~HeldLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the flock
  }
  // Takes the lock of target: an flock on target.lock, or on the record itself when no lock
  // file can be made (a folder we may not write, where nobody else can rename the record).
  std::string take(const std::string& target) {
    const std::string lockPath = target + ".lock";
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0 && lacksWriteAccess(errno)) {
      const int lockError = errno;
      fd_ = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd_ < 0) fd_ = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ < 0) return std::strerror(errno == ENOENT ? lockError : errno);
    }
    if (fd_ < 0) return std::strerror(errno);
    if (!lockWithPatience(fd_)) return "another copy of the game keeps the record locked";
    return "";
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::string recordPath() {
  static const std::string path = [] {
    const std::string folder = dx::dxrunningprogramfolder();
    const bool portable =
        !folder.empty() && isRegularFile(folder + (folder == "/" ? "" : "/") + "vardelin.ini");
    return chooseRecordPath(folder, portable, std::getenv("XDG_DATA_HOME"), homeFolder().c_str());
  }();
  return path;
}

std::string readRecordValue(const std::string& path, const std::string& section,
                            const std::string& key) {
  std::string text;
  if (path.empty() || !readRegularFile(path, text).empty()) return "0";
  return iniRead(text, section, key).value_or("0");
}

std::string changeRecordFile(
    const std::string& path,
    const std::function<std::optional<std::string>(const std::string&)>& edit) {
  std::string target;
  if (std::string problem = resolveRecord(path, target); !problem.empty()) return problem;
  const std::string folder = folderOf(target);
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";  // a pipe, a device: leave it
  } else if (!makeFolders(folder)) {
    return std::strerror(errno);
  }

  HeldLock lock;
  if (std::string problem = lock.take(target); !problem.empty()) return problem;

  // Under the lock: the file as the last save left it.
  std::string text;
  const bool present = stat(target.c_str(), &info) == 0;
  if (present)
    if (std::string problem = readRegularFile(target, text); !problem.empty()) return problem;
  const std::optional<std::string> updated = edit(text);
  if (!updated) return "";
  if (present && ((info.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0))
    return "the file is read-only";

  removeStaleTemporaries(folder, nameOf(target));
  std::string problem;
  switch (replaceThroughTemporary(target, present ? &info : nullptr, *updated, problem)) {
    case Replaced::done:
      return "";
    case Replaced::failed:
      return problem;
    case Replaced::notHere:
      return rewriteInPlace(target, text, *updated);
  }
  return "";
}

namespace {

std::string namesProblem(const std::string& section, const std::string& key) {
  if (!iniNameUsable(section, true)) return "the user name \"" + section + "\" cannot be a section";
  if (!iniNameUsable(key, false)) return "the name \"" + key + "\" cannot be a key";
  return "";
}

}  // namespace

std::string writeRecordValue(const std::string& path, const std::string& section,
                             const std::string& key, const std::string& value) {
  if (std::string problem = namesProblem(section, key); !problem.empty()) return problem;
  return changeRecordFile(path, [&](const std::string& text) -> std::optional<std::string> {
    return iniWrite(text, section, key, value);
  });
}

void saveProgress(const std::string& key, int32_t floor, int32_t floorCount) {
  static bool told = false;
  const std::string path = recordPath();
  std::string problem = path.empty() ? "no home folder is known" : namesProblem(userName, key);
  if (problem.empty())
    problem = changeRecordFile(path, [&](const std::string& text) {
      return raiseRecordText(text, userName, key, floor, floorCount);
    });
  if (problem.empty() || told) return;
  told = true;
  std::fprintf(stderr, "vardelin: progress cannot be saved: %s, %s\n",
               path.empty() ? "vardelin.ini" : path.c_str(), problem.c_str());
}

std::string loginName() {
  const passwd* entry = getpwuid(getuid());
  return chooseLoginName(entry ? entry->pw_name : nullptr, std::getenv("LOGNAME"),
                         std::getenv("USER"), static_cast<unsigned long>(getuid()));
}
