// POSIX twin of the path syntax: paths are bytes, '/' is the only separator.
#include "util/Paths.h"

namespace pk {

std::filesystem::path FsPath(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string PathText(const std::filesystem::path& path) { return path.native(); }

bool IsPathDelim(char c) { return c == '/'; }

bool IsDriveRoot(const std::string&) { return false; }

std::string WithNativeSeparators(std::string path) { return path; }

bool SamePathText(const std::string& a, const std::string& b) { return a == b; }

}  // namespace pk
