// The one way this tool writes, creates, renames or deletes a file: beneath a folder it holds
// open, one name at a time, never through a link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/Errors.h"

namespace pk {

// A write or a deletion refused because the way to it leaves the tree: a link (symbolic link,
// junction, any reparse point), a name that resolves elsewhere without showing a link (a host
// system's link seen through a compatibility layer), a mount, a path outside the root, or a
// protected folder. The message names the place and its target.
class ConfinementError : public FileError {
 public:
  using FileError::FileError;
};

// A read of a name at which nothing stands, or whose folder is missing: an absence, which a
// caller may take for "none". Every other FileError is a failure, never an absence.
class MissingFileError : public FileError {
 public:
  using FileError::FileError;
};

// What stands at a name, seen without following it.
enum class TreeEntry {
  Missing,
  File,     // a regular file
  Folder,   // a folder of the tree's own
  Link,     // a link the system shows as one; it can be removed as itself
  Foreign,  // resolves elsewhere without showing a link: neither followed nor removable here
  Mount,    // another file system, or a folder mounted here: refused like a link, never entered
  Other,    // a device, a pipe, a socket
  Unknown,  // the system could not tell (a failed query): never taken for missing
};

namespace tree_os {
class Handle;
class Folder;
}  // namespace tree_os

// A folder held open (the tool's WorkRoot) and everything that may be written beneath it. Paths
// are absolute UTF-8 texts as the rest of the program builds them; each must lie beneath the root
// by its text, and is then walked one component at a time from the held folder, never following
// a link, so a folder swapped for a link between two calls is refused rather than followed.
// Nothing is ever written into a protected folder, wherever it turns up in the tree.
// POSIX: a name is its bytes, letter case counts; Windows: a name is UTF-16 text and letter case does not count.
class ConfinedTree {
 public:
  // Opens `root`, an existing absolute folder. Raises FileError when it cannot be opened.
  explicit ConfinedTree(const std::string& root);
  ~ConfinedTree();
  ConfinedTree(const ConfinedTree&) = delete;
  ConfinedTree& operator=(const ConfinedTree&) = delete;

  const std::string& Root() const { return root_; }  // ends with the separator
  // True when `path` lies beneath the root (or is the root) by its text.
  bool Contains(const std::string& path) const;
  // Never written into or deleted from: the coding program's folder. Ignored when the folder is
  // missing (then nothing can reach it through the tree either); raises FileError when it is
  // there but cannot be opened, since nothing would then keep the tree out of it.
  void Protect(const std::string& folder);

  // What stands at `path`; Missing also when a folder on the way is missing or not the tree's own,
  // Unknown when the system could not tell (with its error number in `error`).
  // POSIX: never Foreign, a bind mount told by statx's mount id; Windows: never Other, a mount point is a Link.
  TreeEntry Inspect(const std::string& path, int* error = nullptr) const;
  // True when `folder`, a folder of the tree's own, holds at least one name, or cannot be
  // listed (then nobody can tell it holds nothing). False when it is missing or empty.
  bool HoldsAnything(const std::string& folder) const;

  // The bytes of the regular file `path`, read through the same walk: no link followed on the
  // way or at the name, no mount crossed, opened without waiting, so that a pipe, a device or a
  // socket is refused at once. A file longer than `limit` bytes is refused with a FileError
  // saying so (nothing of it is kept); a missing file raises MissingFileError, one that cannot be
  // read FileError, a link or a mount ConfinementError. The protected folder may be read.
  std::string ReadFile(const std::string& path, uint64_t limit) const;
  // The same, but only the file's first `count` bytes (fewer when it is shorter), whatever its
  // length: for a file of which only the beginning counts.
  std::string ReadStart(const std::string& path, uint64_t count) const;

  // Creates the missing folders of `folder`. Raises ConfinementError when one on the way is a
  // link or leads out of the tree, FileError when one cannot be made.
  void MakeFolders(const std::string& folder) const;
  // The same without a report: a folder that could not be made shows when a file is written.
  void ForceDirs(const std::string& folder) const noexcept;

  // Gives `path` the content `bytes`: a new file, created exclusively under an unpredictable
  // name in the same folder, written, flushed and renamed over `path`. A file, a link or a
  // hard link at `path` is replaced, never written through; a failure leaves what was there.
  // The folder must exist. Raises ConfinementError or FileError. `Durability::Regenerable` leaves
  // out the flush, for output the next run writes again anyway: after a power cut such a file
  // may come back empty, never half old and half new.
  // POSIX: replaces a file whoever holds it open; Windows: a file held open without delete sharing refuses.
  enum class Durability { Flushed, Regenerable };
  void WriteFile(const std::string& path, std::string_view bytes, Durability durability = Durability::Flushed) const;

  // WriteFile in two steps, so that several files can be written before any of them changes: the
  // content written and flushed beside `path`, which takes its name only at Commit (raising
  // FileError when the rename fails). StillInPlace tells beforehand whether the folder written
  // into is still the one at the path's place (false also when that cannot be told). Dropped
  // uncommitted, the written file is removed again. Raises as WriteFile does; with `refused`
  // given, a folder that refuses the new file (no right to create one, a read-only medium) gives
  // null and sets it instead, for a caller that may then SaveFile in place.
  class PendingFile;
  std::unique_ptr<PendingFile> Prepare(const std::string& path, std::string_view bytes, bool* refused = nullptr) const;

  // Gives `path` the content `bytes` only where nothing stands at it: the file is written whole
  // beside it and takes the name in one step that fails when anything (a file, a link, a folder)
  // stands there by then. Raises FileError (its error number IsAlreadyThere then), or
  // ConfinementError.
  void WriteNewFile(const std::string& path, std::string_view bytes) const;
  // True when `error`, a FileError's number, says that something already stood at the name.
  static bool IsAlreadyThere(int error);

  // A settings file's save: as WriteFile, but the replaced file's permissions and owner carry
  // over, and an existing file that refuses writing (read-only, locked) refuses the save. Only
  // where the folder refuses a new file (no right to create one, a read-only medium) is the file
  // rewritten in place, provided it is a regular file with this one name, and so that it reads
  // whole at every moment: the new text goes in one write, padded to the old length with blanks
  // that a settings file's reader skips, and only then is the file cut to it (`old` is what it
  // held, put back when that write fails half-way). Every other failure is one: false, with the
  // system's error number in `error`.
  // POSIX: only its permissions make a file refuse; Windows: also one open elsewhere, unless to read, sharing all.
  bool SaveFile(const std::string& path, const std::string& bytes, const std::string& old, int* error = nullptr) const;

  // Removes the link at `path` itself, never its target. False, with the system's error
  // number in `error`, when it could not (or `path` is no link that can be removed as itself).
  bool RemoveLink(const std::string& path, int* error = nullptr) const;
  // Removes the regular file at `path` (a link or anything else there is left). False, with the
  // system's error number in `error`, when it could not.
  bool RemoveFile(const std::string& path, int* error = nullptr) const;
  // Deletes everything inside `folder`, going on after a failure so that as much as possible
  // goes; links are removed as links and never entered. True when everything went or the folder
  // does not exist. A folder that is itself a link is refused with nothing deleted.
  bool DeleteContents(const std::string& folder) const;
  // Removes every link inside `folder` (at any depth) as a link, so that a deletion that would
  // follow links (the shell's) finds none. False when one stayed or `folder` is itself a link.
  bool RemoveLinksWithin(const std::string& folder) const;
  // What still stands inside `folder` after a deletion, folders aside: how many names (files,
  // links, anything that is no folder of the tree's own, and each folder that could not be
  // entered or listed, since what it holds cannot be told), and the paths of the first `keep` of
  // them, a link's marked as one. Links and mounts are counted, never entered. 0 when the folder
  // is missing.
  size_t LeftWithin(const std::string& folder, std::vector<std::string>& first, size_t keep) const;

  // Takes the lock that lets one run at a time work in this tree, for as long as the tree is
  // held (or the process lives), whatever the tree holds and by whatever path it was reached.
  // False when another run holds it, through another opening of the same folder in this process
  // or any other. Raises FileError naming the system's reason when it cannot be taken otherwise:
  // a run that cannot keep others out does not start.
  // POSIX: flock on the root folder itself; Windows (no lock on a folder): a named object of its identity.
  bool LockForRun();

  // Removes the temporaries that a write stopped half-way (a killed run, a power cut) left
  // anywhere in the tree: regular files named as the tree names its temporaries, nothing else.
  // Links are never entered, protected folders never visited. Only for the holder of the run
  // lock: another run's temporaries are in use. How many were removed.
  size_t RemoveStaleTemporaries() const;

  // Test seam: called with each folder path after it was resolved and before anything is done
  // in it, so a test can swap the folder for a link in between.
  static std::function<void(const std::string&)>& AfterResolve();

  struct Temporary;  // a written file under a temporary name (the implementation's)

 private:
  struct Resolved;
  std::vector<std::string> Components(const std::string& path) const;
  // Opens the folders named by `parts` from the root; creates missing ones when `create`. With
  // `reportFor`, a walk that cannot go on raises an error about that path; else it stops.
  // Reading, the protected folder may be entered and a failure is reported as an open's.
  Resolved Walk(const std::vector<std::string>& parts, bool create, const std::string* reportFor,
                bool reading = false) const;
  std::string Read(const std::string& path, uint64_t limit, bool refuseLonger) const;
  // Through a temporary renamed over `path`, or with `replace` false given the name only where
  // nothing stands at it.
  void Write(const std::string& path, std::string_view bytes, bool flush, bool replace) const;
  std::unique_ptr<PendingFile> Stage(const std::string& path, std::string_view bytes, bool flush, bool replace,
                                     bool* refused = nullptr) const;
  // Why the walk may not enter the folder whose place is given: protected, or another mount.
  enum class Barrier { None, Protected, Mount };
  Barrier BarrierAt(std::pair<uint64_t, uint64_t> key, uint64_t mount) const;
  std::string BarrierText(Barrier barrier, const std::string& path) const;
  bool MayEnter(const tree_os::Folder& folder) const;
  // What stands at `name` in the tree's folder `dir`, a file or folder mounted there as Mount.
  TreeEntry InspectIn(const tree_os::Folder& dir, const std::string& name, uint32_t* names, int* error) const;
  // What stands at `name` in `dir` (the place `path`) that a write is to replace: a mount there is
  // refused (ConfinementError).
  TreeEntry InspectToReplace(const tree_os::Folder& dir, const std::string& name, const std::string& path,
                             uint32_t* names, int& error) const;
  // Removes what stands at `path` when it is of `kind`; `code` is the error when something else does.
  bool RemoveOfKind(const std::string& path, TreeEntry kind, int code, int* error) const;

  std::string root_;
  std::unique_ptr<tree_os::Folder> rootFolder_;
  std::unique_ptr<tree_os::Handle> runLock_;
  std::pair<uint64_t, uint64_t> rootKey_;  // the root's volume and number
  uint64_t rootMount_ = 0;                 // the root's mount; 0 where the system does not tell
  std::vector<std::pair<uint64_t, uint64_t>> protected_;
};

class ConfinedTree::PendingFile {
 public:
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  bool StillInPlace() const;
  void Commit();

 private:
  friend class ConfinedTree;
  PendingFile();
  const ConfinedTree* tree_ = nullptr;
  std::unique_ptr<tree_os::Folder> owned_;  // the folder, unless it is the root
  std::unique_ptr<Temporary> temporary_;
  std::string path_, name_;
  TreeEntry there_ = TreeEntry::Missing;  // what the name held when it was looked at
  bool replace_ = true;
};

// The message of a refusal at `place`, which is a link to (or resolves to) `target`.
std::string LinkRefusalText(const std::string& place, const std::string& target);
// The message of a refused read at `place`, which is a link to (or resolves to) `target`.
std::string LinkReadRefusalText(const std::string& place, const std::string& target);
// The message of a refused read of `place`, which is a pipe, a device or a socket.
std::string NotAFileText(const std::string& place);
// The message of a refused read of `place`, longer than `limit` bytes.
std::string TooLongText(const std::string& place, uint64_t limit);
// The message of a refusal at `place`, a mount point.
std::string MountRefusalText(const std::string& place);
// The last line of a refusal at a folder the tool makes (a system's output folder, a staged
// folder) where a link or a mount (`kind`) stays that the user's run may not remove: only an
// administrator can, and the user is told to ask one.
std::string AskAdministratorText(TreeEntry kind);

// True when the existing folders `a` and `b` are one folder, or one lies inside the other, by
// what they are (volume and file number of `a`, `b` and each folder above them), not by their
// names: a link or a mount showing one under another name is seen through.
bool FoldersNested(const std::string& a, const std::string& b);

}  // namespace pk
