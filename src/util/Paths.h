// Paths as UTF-8 text: the platform's separator, parts of a path, the absolute form of a folder
// and the conversion to and from std::filesystem paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pk {

// The platform's separator ('\\' on Windows, '/' elsewhere). A constant for the whole program,
// so it is fixed here rather than by a twin.
#ifdef _WIN32
inline constexpr char kPathDelim = '\\';
#else
inline constexpr char kPathDelim = '/';
#endif

// A std::filesystem::path from UTF-8 text (wide on Windows).
std::filesystem::path FsPath(std::string_view utf8);
// UTF-8 text of a path (the reverse of FsPath).
std::string PathText(const std::filesystem::path& path);

// Absolute form of a path relative to the current directory, "." and ".." removed,
// ending with kPathDelim.
std::string AbsoluteFolder(const std::string& relative);

std::string FileNameNoExt(const std::string& path);
int LastPos(std::string_view sub, std::string_view text);  // 1-based; length + 1 when absent

// A separator, or on Windows the colon after a drive letter: where a path's last part begins.
bool IsPathDelim(char c);
// A folder's root with its separator: "C:\" on Windows (POSIX's "/" is kept by its length alone).
bool IsDriveRoot(const std::string& path);
// The path with '/' written as the platform's separator.
std::string WithNativeSeparators(std::string path);
// Everything up to and including the last separator (or drive colon); empty when there is none.
std::string ParentPart(const std::string& path);
// `name` inside `folder`, with one separator between them; an empty folder gives `name` alone.
std::string JoinPath(const std::string& folder, const std::string& name);
// What follows ParentPart.
std::string NamePart(const std::string& path);
// A folder path without its closing separators, as a name to open or inspect. A root ("/",
// "C:\") keeps its own: without it "C:" would name the drive's current folder, not its root.
std::string WithoutTrailingDelim(std::string path);
// True when two resolved paths name the same place: letter case counts on POSIX, not on Windows.
bool SamePathText(const std::string& a, const std::string& b);

}  // namespace pk
