// The progress record's file: where it lives, reading it, replacing it atomically; the user name.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "game/progress.h"

namespace {

// Files larger than this are not a record file anyone wrote; they are not read.
constexpr std::streamoff recordFileCap = 1 << 20;

std::string programFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string folder(path, static_cast<size_t>(length));
  size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

bool fileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}

bool readWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || size > recordFileCap) return false;
  in.seekg(0);
  text.assign(static_cast<size_t>(size), '\0');
  in.read(text.data(), size);
  return static_cast<bool>(in);
}

bool makeFolders(const std::string& folder) {
  for (size_t slash = 1; slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string recordPath() {
  static const std::string path = [] {
    std::string folder = programFolder();
    std::string portable = folder + (folder == "/" ? "" : "/") + "vardelin.ini";
    return chooseRecordPath(folder, fileExists(portable), std::getenv("XDG_DATA_HOME"),
                            homeFolder().c_str());
  }();
  return path;
}

std::string readRecordValue(const std::string& path, const std::string& section,
                            const std::string& key) {
  std::string text;
  // Only a regular file is read: a pipe or a device there must not stall the start.
  if (!fileExists(path) || !readWholeFile(path, text)) return "0";
  return iniRead(text, section, key).value_or("0");
}

bool writeRecordValue(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& value) {
  if (!iniNameUsable(section, true) || !iniNameUsable(key, false)) return false;
  size_t slash = path.rfind('/');
  std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (!makeFolders(folder)) return false;
  std::string text;
  struct stat info;
  const bool present = stat(path.c_str(), &info) == 0;
  if (present && !S_ISREG(info.st_mode)) return false;      // not a record file: leave it be
  if (present && !readWholeFile(path, text)) return false;  // never clobber what we cannot read
  std::string updated = iniWrite(text, section, key, value);

  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = writeAll(fd, updated) && fsync(fd) == 0;
  struct stat old;
  if (ok && stat(path.c_str(), &old) == 0)
    fchmod(fd, old.st_mode & 07777);
  else if (ok)
    fchmod(fd, 0644);
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) {
    if (int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
      fsync(dir);
      close(dir);
    }
    return true;
  }
  unlink(temporary.c_str());
  return false;
}

std::string loginName() {
  std::string name;
  if (passwd* entry = getpwuid(getuid()); entry && entry->pw_name) name = entry->pw_name;
  if (name.empty())
    if (const char* logname = std::getenv("LOGNAME")) name = logname;
  if (name.empty())
    if (const char* user = std::getenv("USER")) name = user;
  if (name.size() > 999) name.resize(999);
  return name;
}
