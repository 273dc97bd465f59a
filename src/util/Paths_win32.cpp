// Windows twin of the path syntax: wide paths, drive letters, case-blind comparison.
#include <windows.h>

#include "util/Paths.h"
#include "util/WideText_win32.h"

namespace pk {

// Carries paths between UTF-8 text and the native wide form, and answers questions about
// separators, drive roots and equality on the UTF-8 text.
std::filesystem::path FsPath(std::string_view utf8) { return std::filesystem::path(Wide(utf8)); }

std::string PathText(const std::filesystem::path& path) { return Narrow(path.native()); }

bool IsPathDelim(char c) { return c == '\\' || c == ':'; }

bool IsDriveRoot(const std::string& path) { return path.size() == 3 && path[1] == ':'; }

std::string WithNativeSeparators(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The comparison is ordinal, so the user's locale does not affect it. A failed call returns 0,
// which is not CSTR_EQUAL, so the paths count as different.
bool SamePathText(const std::string& a, const std::string& b) {
  const std::wstring wa = Wide(a), wb = Wide(b);
  return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace pk
