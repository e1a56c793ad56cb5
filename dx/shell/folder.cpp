// The program folder rule.
#include "dx/shell/folder.h"

#include <strings.h>
#include <unistd.h>

namespace dx {
namespace {

// length must equal the character count of ending, since strcasecmp compares the tail through to
// its terminator.
bool endsWithNoCase(const std::string& text, const char* ending, size_t length) {
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

}  // namespace

std::string dxprogramfolder(const std::string& programpath) {
  const size_t slash = programpath.rfind('/');
  if (slash == std::string::npos) return ".";
  // A program in the root keeps the separator: "/" stays "/".
  std::string folder = programpath.substr(0, slash == 0 ? 1 : slash);
  // Strictly longer than the suffix, so the result is never empty: the folder "/Release" stays
  // whole, while "/x/Release" becomes "/x".
  if (folder.size() > 8 && endsWithNoCase(folder, "/Release", 8))
    folder.resize(folder.size() - 8);
  else if (folder.size() > 6 && endsWithNoCase(folder, "/Debug", 6))
    folder.resize(folder.size() - 6);
  return folder;
}

std::string dxrunningprogramfolder() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminating zero, so the string is built from the returned length.
  if (length <= 0) return "";
  return dxprogramfolder(std::string(path, static_cast<size_t>(length)));
}

}  // namespace dx
