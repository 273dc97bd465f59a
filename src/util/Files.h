// Files and folders by UTF-8 path: existence, silent creation, sizes, whole-file reads and
// writes, the replacement of a file's content and the silent emptying of a folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pk {

bool DirExists(const std::string& path);
bool FileExists(const std::string& path);              // an existing file that is not a directory
void ForceDirs(const std::string& path);               // silent; see the callers for why
int32_t FileSizeOf(const std::string& pathOrPattern);  // -1 when nothing matches

// Whole-file I/O in bytes. Both raise FileError with the platform's description of the failure.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);  // creates or replaces
// Like WriteFileBytes, but the bytes go to a new file beside `path` that then takes its name, so
// a failed write leaves what was there, and a link or a second name at `path` is replaced rather
// than written through. Where no file can be made beside it (a name too long for the suffix),
// `path` is written directly.
void ReplaceFileBytes(const std::string& path, std::string_view bytes);

// Rewrites the file through its own handle, so that it stays the same file (its other names,
// owner, permissions and access rights with it). Room for a longer content is claimed before
// anything is overwritten, and a write that still fails half-way puts `old` (what the file
// held) back. A missing file is created. False when the file was not rewritten.
bool RewriteInPlace(const std::string& target, const std::string& bytes, const std::string& old);
// Gives `replacement` the owner of `original` where the system lets the caller (POSIX, where an
// administrator's write would otherwise take a user's file away); nothing on Windows.
void CopyOwner(const std::string& original, const std::string& replacement);

// One folder, its parent already there. False when it was not made.
bool CreateFolder(const std::string& path);
// Gives `from` the name `to`, replacing a file there. False, with LastSystemError set, when refused.
bool RenameReplacing(const std::string& from, const std::string& to);

// Deletes everything inside `folder` without asking anyone, going on after a failure so that
// as much as possible goes. True when everything went, or the folder does not exist. A folder
// that is itself a link is refused with nothing deleted: emptying it would delete the files of
// the folder it leads to, outside the tree the caller owns.
bool RemoveFolderContents(const std::string& folder);

// What a name that the file system does not list opens as. Windows opens device names (NUL,
// CON, COM1, ...) that exist as no file; elsewhere such a name opens as nothing.
enum class UnlistedName { Nothing, RegularFile, Device };
UnlistedName OpenUnlistedName(const std::string& path);

}  // namespace pk
