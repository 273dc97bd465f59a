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
// Like WriteFileBytes, but the bytes go to a new file beside `path` that then takes its name, so
// a failed write leaves what was there, and a link or a second name at `path` is replaced rather
// than written through. Where no file can be made beside it (a name too long for the suffix),
// `path` is written directly.
void ReplaceFileBytes(const std::string& path, std::string_view bytes);

// Absolute form of a path relative to the current directory, "." and ".." removed,
// ending with kPathDelim.
std::string AbsoluteFolder(const std::string& relative);

// UTF-8 text of a path (the reverse of FsPath).
std::string PathText(const std::filesystem::path& path);

// Links. A link is a symbolic link (POSIX), or on Windows a reparse point (a junction, a symbolic
// link to a folder or a file) or any name whose resolved path is not the name itself. Paths name
// the link itself and take no trailing separator.
bool IsLink(const std::string& path);
// Absolute path of an existing file or folder with every link followed, no trailing separator;
// empty when it cannot be resolved (missing, a dangling link, no access).
std::string RealPath(const std::string& path);
// What a link holds: the path it names, made absolute against the link's folder; empty when
// `path` is no link or its target cannot be read.
std::string LinkDestination(const std::string& path);
// Where a link leads, for messages: its resolved path, else the path it names.
std::string LinkTarget(const std::string& path);
// Removes the link itself, never anything it leads to. False, with the OS error in `error`,
// when it could not.
bool RemoveLink(const std::string& path, int* error = nullptr);
// True when both resolve and `path` resolves to `folder` or to something below it.
bool IsInsideFolder(const std::string& path, const std::string& folder);
// Number of names (hard links) an existing file has; 0 when it cannot be read.
uint32_t HardLinkCount(const std::string& path);

// The platform's description of an OS error number (errno on POSIX, GetLastError on Windows),
// without a trailing full stop or line break.
std::string SystemErrorText(int code);

}  // namespace pk
