// Path parts and the absolute form of a folder, the same on every platform.
#include "util/Paths.h"

#include <system_error>

namespace pk {

// `i` stays one past the character tested, so the unsigned counter can stop at 0. A path ending in
// a separator is returned whole, which leaves NamePart empty.
std::string ParentPart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsPathDelim(path[i - 1])) return path.substr(0, i);
  }
  return {};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == kPathDelim ? folder + name : folder + kPathDelim + name;
}

std::string NamePart(const std::string& path) { return path.substr(ParentPart(path).size()); }

std::string WithoutTrailingDelim(std::string path) {
  while (path.size() > 1 && path.back() == kPathDelim && !IsDriveRoot(path)) path.pop_back();
  return path;
}

int LastPos(std::string_view sub, std::string_view text) {
  if (sub.empty()) return static_cast<int>(text.size()) + 1;
  const size_t pos = text.rfind(sub);
  return pos == std::string_view::npos ? static_cast<int>(text.size()) + 1 : static_cast<int>(pos) + 1;
}

std::string FileNameNoExt(const std::string& path) {
  const std::string name = NamePart(path);
  // The position is 1-based, so subtracting 1 gives the length before the last dot: "a.tar.gz"
  // yields 6 and "a.tar". Without a dot, length + 1 keeps the whole name.
  return name.substr(0, static_cast<size_t>(LastPos(".", name) - 1));
}

std::string AbsoluteFolder(const std::string& relative) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(FsPath(relative), ec);
  // When the absolute form cannot be obtained, the path as given is used, so the result may then
  // still be relative.
  if (ec) absolute = FsPath(relative);
  std::string text = WithNativeSeparators(PathText(absolute.lexically_normal()));
  // Normalising can leave a closing separator, so one is added only where it is absent.
  if (text.empty() || text.back() != kPathDelim) text += kPathDelim;
  return text;
}

}  // namespace pk
