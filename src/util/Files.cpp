// The file helpers that are the same on every platform, on top of the twins' file calls.
#include "util/Files.h"

#include <filesystem>
#include <system_error>

#include "util/Errors.h"
#include "util/Links.h"
#include "util/Paths.h"
#include "util/SystemError.h"

namespace pk {

void ForceDirs(const std::string& path) {
  if (path.empty()) return;
  std::string dir = path;
  if (dir.back() == kPathDelim) dir.pop_back();
  if (dir.size() < 3 || DirExists(dir)) return;
  const std::string parent = ParentPart(dir);
  if (parent == dir) return;
  ForceDirs(parent);
  // Not examined: a folder that could not be made shows when a file cannot be written into it.
  CreateFolder(dir);
}

void ReplaceFileBytes(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".~new";
  try {
    WriteFileBytes(temp, bytes);
  } catch (const FileError& e) {
    std::error_code ec;
    const bool made = std::filesystem::exists(FsPath(temp), ec);
    std::filesystem::remove(FsPath(temp), ec);
    if (made) throw;  // made but not written: a full disk, which a direct write would only make worse
    WriteFileBytes(path, bytes);
    return;
  }
  if (!RenameReplacing(temp, path)) {
    const int code = LastSystemError();
    std::error_code ec;
    std::filesystem::remove(FsPath(temp), ec);
    ThrowFileError("Cannot create file", path, code);
  }
}

bool RemoveFolderContents(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = FsPath(folder);
  if (IsLink(folder)) return false;
  if (!fs::exists(dir, ec)) return !ec;
  if (!fs::is_directory(dir, ec)) return false;
  bool ok = true;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);
    if (removeError) ok = false;
  }
  return ok && !ec;
}

}  // namespace pk
