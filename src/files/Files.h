// Files and folders by UTF-8 path: existence, sizes and bounded reads. Everything that writes
// or deletes goes through the confined tree (ConfinedTree.h), and so does every read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pk {

// POSIX: stat, a link followed (a dangling one is nothing); Windows: the name's own attributes, a link not followed.
bool DirExists(const std::string& path);
bool FileExists(const std::string& path);  // an existing file that is not a directory

// Whether anything stands at `path` itself, a link not followed. Missing only when the system
// says that nothing does; Unknown, with its error number in `error`, when it could not tell: for
// a decision that writes, where a failed query must never pass for an absence.
enum class NameState { Missing, Present, Unknown };
NameState StateOfName(const std::string& path, int& error);
// A file's size (its low 32 bits; 0 for a folder), or that of the first name `*` and `?` match; -1 when none does.
// POSIX: bytes matched with case, links followed; Windows: FindFirstFileW, case-blind, short names too, links not.
int32_t FileSizeOf(const std::string& pathOrPattern);

// The whole file, in bytes. Raises FileError with the platform's description of the failure.
// For the tests' own fixtures: the tool reads through the two below or its tree.
std::string ReadFileBytes(const std::string& path);

// A file outside the tool's tree (the coder's), read as the tree reads its own: the name opened
// without following a link and without waiting, a regular file only, at most `limit` bytes (a
// longer file is refused). Never written. Raises FileError, ConfinementError for a link.
std::string ReadRegularFile(const std::string& path, uint64_t limit);
// The same for the file's first `count` bytes alone, however long it is.
std::string ReadFileStart(const std::string& path, uint64_t count);

// What a name that the file system does not list opens as. Windows opens device names (NUL,
// CON, COM1, ...) that exist as no file; elsewhere such a name opens as nothing.
enum class UnlistedName { Nothing, RegularFile, Device };
UnlistedName OpenUnlistedName(const std::string& path);

}  // namespace pk
