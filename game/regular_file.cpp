// Opening a regular file without waiting on whatever else may stand in its place.
#include "game/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool isRegularFile(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

RegularFile::RegularFile(const char* path) {
  // O_NONBLOCK lets the open of a pipe without a writer return at once. The kind is then tested
  // with fstat on the open descriptor, so a path replaced after the open cannot change which file
  // was tested.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    refusal_ = FileRefusal::failed;
    error_ = errno;
    return;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    refusal_ = FileRefusal::failed;
    error_ = errno;
  } else if (!S_ISREG(info.st_mode)) {
    // No call failed here, so error_ stays 0.
    refusal_ = FileRefusal::notRegular;
  } else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    refusal_ = FileRefusal::failed;
    error_ = errno;
  }
  // errno is already saved, since close may overwrite it. fd_ stays -1, so the destructor does not
  // close the descriptor a second time.
  if (refusal_ != FileRefusal::none) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  size_ = info.st_size;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

size_t RegularFile::read(void* into, size_t size) {
  if (fd_ < 0) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, into, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;
  }
}

FileRefusal RegularFile::readWhole(off_t cap, std::string& text) {
  if (fd_ < 0) return refusal_;
  if (size_ > cap) return FileRefusal::tooLarge;
  text.assign(static_cast<size_t>(size_), '\0');
  size_t done = 0;
  // pread takes its own offset, so the position used by read() does not move. With size 10 and a
  // first piece of 4, the next call asks for 6 bytes at offset 4.
  while (done < text.size()) {
    const ssize_t n =
        ::pread(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return FileRefusal::failed;
    }
    if (n == 0) break;  // shrunk meanwhile
    done += static_cast<size_t>(n);
  }
  text.resize(done);
  return FileRefusal::none;
}
