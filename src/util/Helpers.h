// File-system and text helpers shared by the sample preparation and the staging.
// Paths are UTF-8; kPathDelim is the platform's separator ('\\' on Windows, '/' elsewhere).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pk {

#ifdef _WIN32
inline constexpr char kPathDelim = '\\';
#else
inline constexpr char kPathDelim = '/';
#endif

// A std::filesystem::path from UTF-8 text (wide on Windows).
std::filesystem::path FsPath(std::string_view utf8);

bool DirExists(const std::string& path);
bool FileExists(const std::string& path);              // an existing file that is not a directory
void ForceDirs(const std::string& path);               // silent; see the callers for why
int32_t FileSizeOf(const std::string& pathOrPattern);  // -1 when nothing matches
std::string FileNameNoExt(const std::string& path);
int LastPos(std::string_view sub, std::string_view text);  // 1-based; length + 1 when absent
std::string RealToStr(double x, int width, int decimals);
std::string IntToZeroStr(int64_t n, int width);

// Whole-file I/O in bytes. Both raise FileError with the platform's description of the failure.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);  // creates or replaces

// Absolute form of a path relative to the current directory, "." and ".." removed,
// ending with kPathDelim.
std::string AbsoluteFolder(const std::string& relative);

// UTF-8 text of a path (the reverse of FsPath).
std::string PathText(const std::filesystem::path& path);

// The platform's description of an OS error number (errno on POSIX, GetLastError on Windows),
// without a trailing full stop or line break.
std::string SystemErrorText(int code);

}  // namespace pk
