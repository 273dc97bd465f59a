// What each platform gives the confined tree: one name at a time inside a folder it holds open.
// Only ConfinedTree.cpp and the twins include this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/ConfinedTree.h"

namespace pk::tree_os {

// An open handle (a descriptor or a HANDLE), closed with the object.
class Handle {
 public:
  explicit Handle(intptr_t value) : value_(value) {}
  ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  intptr_t value() const { return value_; }

 private:
  intptr_t value_;
};

// A folder held open, with the path it was reached by (Windows compares a handle's final path
// with it, which is how a host's link under a compatibility layer shows).
class Folder : public Handle {
 public:
  Folder(intptr_t value, std::string where) : Handle(value), where_(std::move(where)) {}
  const std::string& where() const { return where_; }

 private:
  std::string where_;
};

using File = Handle;

// Identity of a folder: volume and file number.
using FileKey = std::pair<uint64_t, uint64_t>;

// Where a name lives: its identity and the mount it was reached through (0 where the system
// does not tell). A folder mounted inside the tree shares neither with the root, or, bound
// from the same file system, at least not the mount.
struct Place {
  FileKey key{0, 0};
  uint64_t mount = 0;
};

std::unique_ptr<Folder> OpenRoot(const std::string& path, int& error);
// The folder `name` inside `dir`, opened without following it; made first when missing and
// `create`. Null when it is no folder of the tree's own, with `kind` saying what stands there
// and `error` the system's error number of a failure.
std::unique_ptr<Folder> OpenFolder(const Folder& dir, const std::string& name, bool create, TreeEntry& kind,
                                   int& error);
// What stands at `name`, not followed; `names` receives a file's number of names, `place` where
// it lives. Unknown when the system could not tell, with its error number in `error`.
TreeEntry Inspect(const Folder& dir, const std::string& name, uint32_t* names = nullptr, Place* place = nullptr,
                  int* error = nullptr);
// POSIX: st_dev, inode and statx's mount id; Windows: volume serial and file index, the mount always 0.
Place PlaceOf(const Handle& handle);
inline FileKey KeyOf(const Folder& folder) { return PlaceOf(folder).key; }

// A new regular file `name`, created exclusively (never through anything already there).
// POSIX: mode 0666 less the umask, open to all; Windows: the folder's inherited list, nobody else writes it meanwhile.
std::unique_ptr<File> CreateNew(const Folder& dir, const std::string& name, int& error);
// The existing regular file `name` opened for writing without following it, with its number of
// names; null when it is no regular file of its own or refuses writing.
// POSIX: others' use never refuses it; Windows: it shares reading alone, so another handle that writes refuses it.
std::unique_ptr<File> OpenExisting(const Folder& dir, const std::string& name, uint32_t& names, int& error);
// The regular file `name` in `dir`, opened for reading without following it and without
// waiting (a pipe with no writer, a device, a socket are never opened, or refused once open);
// null when it is no regular file, with `kind` saying what stands there and `error` the system's
// error number. `size` and `place` describe the opened file.
// POSIX: looked at before it is opened, nobody hindered; Windows: opened first; nobody deletes or renames it meanwhile.
std::unique_ptr<File> OpenForReading(const Folder& dir, const std::string& name, TreeEntry& kind, uint64_t& size,
                                     Place& place, int& error);
// Up to `count` bytes at `offset` into `into`: the number read, 0 at the end, -1 on a failure.
int64_t ReadAt(const File& file, uint64_t offset, char* into, size_t count);
bool WriteAt(const File& file, uint64_t offset, std::string_view bytes);
bool SizeOf(const File& file, uint64_t& size);
bool Resize(const File& file, uint64_t size);
bool Flush(const File& file);
// Gives `file`, about to replace the regular file `from`, what says who may use `from`, so that
// the replacement does not take its folder's inherited rights instead, as the system's own
// replacement keeps them. True also when `from` is gone or holds nothing to keep; false with the
// system's error when it could not be given.
// POSIX: the mode, and the owner where allowed; Windows: the DACL alone (none on FAT, nor from another user's file).
bool TakeAttributes(const Folder& dir, const std::string& from, const File& file);
// Renames the just written `file`, named `from` in `dir`, to `to` in `dir`, replacing a file or
// link there (never a link's target); with `replace` false it fails when anything stands at `to`.
// POSIX: renameat by name (no RENAME_NOREPLACE: link, then unlink); Windows: the handle's own file is renamed.
bool Rename(const Folder& dir, const File& file, const std::string& from, const std::string& to, bool replace,
            int& error);
// Removes `name` itself: a file, a link (as a link), or an empty folder.
// POSIX: unlinkat of whatever stands there; Windows: opened, checked to be `kind`, gone with its last handle.
bool Remove(const Folder& dir, const std::string& name, TreeEntry kind, int& error);
bool List(const Folder& dir, std::vector<std::string>& names);

// Takes the tree's run lock: a lock the system frees when the process ends, held by the handle
// returned, which neither hinders reading nor writing any file of the tree. Null when it is held
// elsewhere (`busy`) or cannot be taken (`busy` false, `error` the system's error number).
std::unique_ptr<Handle> LockRun(const Folder& root, bool& busy, int& error);

// Error numbers of the refusals the tree makes itself: a folder where a file is to go, and a
// name that is no link where one is to be removed.
// POSIX: EISDIR, EINVAL; Windows: ERROR_ACCESS_DENIED (its answer to a folder opened as a file), ERROR_NOT_SUPPORTED.
extern const int kIsAFolder;
extern const int kNotALink;
bool IsAlreadyThere(int error);
// Nothing stands at the name (or a folder on its way is missing): an absence, not a failure.
bool IsNoSuchName(int error);
// The folder takes no new file for us (no right to create one).
// POSIX: EACCES, EPERM, EROFS; Windows: ERROR_ACCESS_DENIED (kIsAFolder too), ERROR_WRITE_PROTECT.
bool IsCreationRefused(int error);
// 64 unpredictable bits.
uint64_t RandomBits();

}  // namespace pk::tree_os
