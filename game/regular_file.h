// Opening files that must be regular files: a pipe, a folder or a device in a file's place is
// refused at once instead of being waited on or read (POSIX calls only).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Whether `path` names a regular file; a link is followed.
bool isRegularFile(const char* path);
inline bool isRegularFile(const std::string& path) { return isRegularFile(path.c_str()); }

// Why a file was not opened or read.
enum class FileRefusal {
  none,
  failed,      // the system refused (open, fstat, fcntl or read); the errno is kept
  notRegular,  // a folder, a pipe, a device or a socket
  tooLarge,    // more bytes than the caller takes
};

// A regular file open for reading, closed with the object; links are followed. The open never
// waits (it is made non-blocking, so a pipe without a writer or a device that would stall is
// not waited on), anything but a regular file is closed again at once, and the file is then
// read as any other, blocking.
class RegularFile {
 public:
  explicit RegularFile(const char* path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // Why the file is not open (none while it is), and the errno when the system refused.
  FileRefusal refusal() const { return refusal_; }
  int error() const { return error_; }
  // The size in bytes when it was opened.
  off_t size() const { return size_; }

  // Reads up to `size` bytes at the current position, again after a signal: how many were
  // read, 0 at the end, on an error or when the file is not open.
  size_t read(void* into, size_t size);

  // The whole file into `text`, from its start, when its size at the open is at most `cap`
  // bytes (tooLarge otherwise, and `text` is left alone). A file that shrinks meanwhile gives
  // what it still holds. failed with error() set when a read fails; the refusal of the open
  // when the file is not open.
  FileRefusal readWhole(off_t cap, std::string& text);

 private:
  int fd_ = -1;
  off_t size_ = 0;
  FileRefusal refusal_ = FileRefusal::none;
  int error_ = 0;
};
