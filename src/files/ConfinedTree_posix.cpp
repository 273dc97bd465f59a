// POSIX twin of the confined tree: descriptors of folders, and every call relative to one
// (openat with O_NOFOLLOW, mkdirat, renameat, unlinkat), so that no name is looked up from the
// top again and no link is followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "files/ConfinedTreeOs.h"

namespace pk::tree_os {
namespace {

int Fd(const Handle& h) { return static_cast<int>(h.value()); }

TreeEntry KindOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return TreeEntry::Link;
  if (S_ISDIR(st.st_mode)) return TreeEntry::Folder;
  if (S_ISREG(st.st_mode)) return TreeEntry::File;
  return TreeEntry::Other;
}

// statx where the kernel has it (it alone tells the mount), else fstatat with no mount.
bool StatOf(int dirFd, const char* name, int flags, struct stat& st, uint64_t& mount) {
  struct statx sx {};
  if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &sx) == 0) {
    st = {};
    st.st_mode = sx.stx_mode;
    st.st_nlink = sx.stx_nlink;
    st.st_ino = sx.stx_ino;
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_size = static_cast<off_t>(sx.stx_size);
    mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    return true;
  }
  if (errno != ENOSYS && errno != EPERM) return false;  // EPERM: a filter that refuses statx
  mount = 0;
  return ::fstatat(dirFd, name, &st, flags) == 0;
}

Place PlaceFrom(const struct stat& st, uint64_t mount) {
  return {{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, mount};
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

TreeEntry Inspect(const Folder& dir, const std::string& name, uint32_t* names, Place* place, int* error) {
  struct stat st {};
  uint64_t mount = 0;
  if (!StatOf(Fd(dir), name.c_str(), AT_SYMLINK_NOFOLLOW, st, mount)) {
    if (IsNoSuchName(errno)) return TreeEntry::Missing;
    if (error) *error = errno;
    return TreeEntry::Unknown;
  }
  if (names) *names = static_cast<uint32_t>(st.st_nlink);
  if (place) *place = PlaceFrom(st, mount);
  return KindOf(st);
}

Place PlaceOf(const Handle& handle) {
  struct stat st {};
  uint64_t mount = 0;
  if (!StatOf(Fd(handle), "", AT_EMPTY_PATH, st, mount)) return {};
  return PlaceFrom(st, mount);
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

std::unique_ptr<File> OpenForReading(const Folder& dir, const std::string& name, TreeEntry& kind, uint64_t& size,
                                     Place& place, int& error) {
  // Looked at first, so that a device is never opened at all (opening some has effects).
  int why = 0;
  kind = Inspect(dir, name, nullptr, nullptr, &why);
  if (kind != TreeEntry::File) {
    error = kind == TreeEntry::Missing   ? ENOENT
            : kind == TreeEntry::Folder  ? EISDIR
            : kind == TreeEntry::Unknown ? why
                                         : EINVAL;
    return nullptr;
  }
  const int fd = ::openat(Fd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    kind = error == ELOOP ? TreeEntry::Link : Inspect(dir, name);
    return nullptr;
  }
  auto file = std::make_unique<File>(fd);
  struct stat st {};
  uint64_t mount = 0;
  if (!StatOf(fd, "", AT_EMPTY_PATH, st, mount)) {
    error = errno;
    return nullptr;
  }
  kind = KindOf(st);  // swapped since it was looked at: what the descriptor holds counts
  if (kind != TreeEntry::File) {
    error = EINVAL;
    return nullptr;
  }
  size = static_cast<uint64_t>(st.st_size);
  place = PlaceFrom(st, mount);
  return file;
}

int64_t ReadAt(const File& file, uint64_t offset, char* into, size_t count) {
  for (;;) {
    const ssize_t n = ::pread(Fd(file), into, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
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

bool SizeOf(const File& file, uint64_t& size) {
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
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

bool Rename(const Folder& dir, const File&, const std::string& from, const std::string& to, bool replace, int& error) {
  if (replace) {
    if (::renameat(Fd(dir), from.c_str(), Fd(dir), to.c_str()) == 0) return true;
    error = errno;
    return false;
  }
  if (::renameat2(Fd(dir), from.c_str(), Fd(dir), to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) {
    error = errno;
    return false;
  }
  // A file system without the flag: a second name, which is never made over anything, then the
  // temporary's own name goes.
  if (::linkat(Fd(dir), from.c_str(), Fd(dir), to.c_str(), 0) != 0) {
    error = errno;
    return false;
  }
  ::unlinkat(Fd(dir), from.c_str(), 0);
  return true;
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
bool IsNoSuchName(int error) { return error == ENOENT || error == ENOTDIR; }
bool IsCreationRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

uint64_t RandomBits() {
  // The kernel's random bytes, fetched 64 values at a time: each temporary name costs no call.
  thread_local uint64_t pool[64];
  thread_local size_t left = 0;
  if (left == 0 && ::getrandom(pool, sizeof pool, 0) == static_cast<ssize_t>(sizeof pool)) left = 64;
  if (left > 0) return pool[--left];
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace pk::tree_os
