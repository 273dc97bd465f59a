// POSIX twin of the confined tree: descriptors of folders, and every call relative to one
// (openat with O_NOFOLLOW, mkdirat, renameat, unlinkat), so that no name is looked up from the
// top again and no link is followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "util/ConfinedTreeOs.h"

namespace pk::tree_os {
namespace {

int Fd(const Handle& h) { return static_cast<int>(h.value()); }

TreeEntry KindOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return TreeEntry::Link;
  if (S_ISDIR(st.st_mode)) return TreeEntry::Folder;
  if (S_ISREG(st.st_mode)) return TreeEntry::File;
  return TreeEntry::Other;
}

}  // namespace

Handle::~Handle() {
  if (value_ >= 0) ::close(static_cast<int>(value_));
}

std::unique_ptr<Folder> OpenRoot(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  return std::make_unique<Folder>(fd, path);
}

std::unique_ptr<Folder> OpenFolder(const Folder& dir, const std::string& name, bool create, TreeEntry& kind,
                                   int& error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::openat(Fd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      kind = TreeEntry::Folder;
      return std::make_unique<Folder>(fd, std::string());
    }
    error = errno;
    kind = Inspect(dir, name);
    if (kind != TreeEntry::Missing || !create || attempt > 0) return nullptr;
    if (::mkdirat(Fd(dir), name.c_str(), 0777) != 0 && errno != EEXIST) {
      error = errno;
      return nullptr;
    }
  }
  return nullptr;
}

TreeEntry Inspect(const Folder& dir, const std::string& name, uint32_t* names) {
  struct stat st {};
  if (::fstatat(Fd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return TreeEntry::Missing;
  if (names) *names = static_cast<uint32_t>(st.st_nlink);
  return KindOf(st);
}

FileKey KeyOf(const Folder& folder) {
  struct stat st {};
  if (::fstat(Fd(folder), &st) != 0) return {0, 0};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::unique_ptr<File> CreateNew(const Folder& dir, const std::string& name, int& error) {
  const int fd = ::openat(Fd(dir), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  return std::make_unique<File>(fd);
}

std::unique_ptr<File> OpenExisting(const Folder& dir, const std::string& name, uint32_t& names, int& error) {
  const int fd = ::openat(Fd(dir), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  auto file = std::make_unique<File>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = EINVAL;
    return nullptr;
  }
  names = static_cast<uint32_t>(st.st_nlink);
  return file;
}

bool WriteAt(const File& file, uint64_t offset, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(Fd(file), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Reserve(const File& file, uint64_t size) {
  const int rc = ::posix_fallocate(Fd(file), 0, static_cast<off_t>(size));
  // A file system that cannot reserve space is written all the same; a failure half-way is
  // still undone by the caller.
  return rc == 0 || rc == EOPNOTSUPP || rc == EINVAL;
}

bool Resize(const File& file, uint64_t size) { return ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0; }

bool Flush(const File& file) { return ::fsync(Fd(file)) == 0; }

void TakeAttributes(const Folder& dir, const std::string& from, const File& file) {
  struct stat st {};
  if (::fstatat(Fd(dir), from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  if (::fchown(Fd(file), st.st_uid, st.st_gid) != 0) {
    // Not the owner and not allowed to give it away: the file becomes the writer's, as any
    // editor's replacement would. Written by an administrator, a user's file stays the user's.
  }
  ::fchmod(Fd(file), st.st_mode & 07777);
}

bool Rename(const Folder& dir, const File&, const std::string& from, const std::string& to, int& error) {
  if (::renameat(Fd(dir), from.c_str(), Fd(dir), to.c_str()) == 0) return true;
  error = errno;
  return false;
}

bool Remove(const Folder& dir, const std::string& name, TreeEntry kind, int& error) {
  // unlinkat never follows a link: a file or link goes by its name, a folder only when empty
  // (and a link swapped in for it is refused, as rmdir does not remove links).
  if (::unlinkat(Fd(dir), name.c_str(), kind == TreeEntry::Folder ? AT_REMOVEDIR : 0) == 0) return true;
  error = errno;
  return false;
}

bool List(const Folder& dir, std::vector<std::string>& names) {
  const int fd = ::openat(Fd(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const bool ok = errno == 0;
  ::closedir(d);
  return ok;
}

// flock on a descriptor of the root folder itself: no file to create or keep, and nothing any
// other program does to the tree's files is hindered. A lock belongs to the open folder, so a
// second opening in the same process is refused as another process is.
std::unique_ptr<Handle> LockRun(const Folder& root, bool& busy) {
  busy = false;
  const int fd = ::openat(Fd(root), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto lock = std::make_unique<Handle>(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    busy = errno == EWOULDBLOCK;
    return nullptr;
  }
  return lock;
}

const int kIsAFolder = EISDIR;
const int kNotALink = EINVAL;
bool IsAlreadyThere(int error) { return error == EEXIST; }
bool IsCreationRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

uint64_t RandomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) == static_cast<ssize_t>(sizeof bits)) return bits;
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace pk::tree_os
