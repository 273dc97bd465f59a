// Files and folders by UTF-8 path: existence, sizes and whole-file reads. Everything that
// writes or deletes goes through the confined tree (ConfinedTree.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pk {

bool DirExists(const std::string& path);
bool FileExists(const std::string& path);              // an existing file that is not a directory
int32_t FileSizeOf(const std::string& pathOrPattern);  // -1 when nothing matches

// The whole file, in bytes. Raises FileError with the platform's description of the failure.
std::string ReadFileBytes(const std::string& path);

// What a name that the file system does not list opens as. Windows opens device names (NUL,
// CON, COM1, ...) that exist as no file; elsewhere such a name opens as nothing.
enum class UnlistedName { Nothing, RegularFile, Device };
UnlistedName OpenUnlistedName(const std::string& path);

}  // namespace pk
