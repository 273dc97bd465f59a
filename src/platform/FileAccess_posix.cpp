// File access on POSIX: a descriptor, pread and fstat. The archive is opened as the tree opens
// a file: its own name never followed, nothing waited for, a regular file only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileAccess.h"

namespace pk {

namespace {

int Descriptor(intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

bool InputFile::Open(const std::string& path, int& error) {
  Close();
  // Opened without waiting (a pipe with no writer opens at once), then refused unless regular.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return false;
  }
  handle_ = fd;
  path_ = path;
  identity_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool InputFile::Names(const std::string& path, Identity which) {
  struct stat named {};
  return ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
         Identity{static_cast<uint64_t>(named.st_dev), static_cast<uint64_t>(named.st_ino)} == which;
}

bool InputFile::PinsItsName() { return false; }

void InputFile::Close() {
  if (IsOpen()) ::close(Descriptor(handle_));
  handle_ = kClosed;
  path_.clear();
}

int64_t InputFile::Size() const {
  struct stat st {};
  if (!IsOpen() || ::fstat(Descriptor(handle_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool InputFile::Stamp(uint64_t& size, int64_t& time) const {
  struct stat st {};
  if (!IsOpen() || ::fstat(Descriptor(handle_), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool InputFile::ReadAt(int64_t position, void* out, size_t n) const {
  if (!IsOpen() || position < 0) return false;
  auto* p = static_cast<char*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(Descriptor(handle_), p, n, static_cast<off_t>(position));
    if (got <= 0) return false;
    p += got;
    position += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

std::FILE* OpenForWriting(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

}  // namespace pk
