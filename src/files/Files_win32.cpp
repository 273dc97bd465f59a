// Windows twin of the file helpers: attributes, the directory search, reading a file, and
// device names that open without being listed.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>

#include "files/Files.h"
#include "util/SystemError.h"
#include "util/WideText_win32.h"

namespace pk {

bool DirExists(const std::string& path) {
  const DWORD attrs = GetFileAttributesW(Wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing name would pass
  // as a folder.
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path) {
  const DWORD attrs = GetFileAttributesW(Wide(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

NameState StateOfName(const std::string& path, int& error) {
  if (GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return NameState::Present;
  const DWORD code = GetLastError();
  // Other codes, such as a denied access, do not prove absence and end as Unknown.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return NameState::Missing;
  error = static_cast<int>(code);
  return NameState::Unknown;
}

int32_t FileSizeOf(const std::string& pathOrPattern) {
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(Wide(pathOrPattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  // The first match is already copied into `data`, so the search can end here.
  FindClose(find);
  // The high half of the size is dropped: 4 GiB + 5 bytes gives 5.
  return static_cast<int32_t>(data.nFileSizeLow);
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  // Sharing writes lets a file be read while another program has it open for writing. Without
  // FILE_FLAG_BACKUP_SEMANTICS a folder fails to open, so no separate folder check follows.
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowFileError("Cannot open file", path, LastSystemError());
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      // Taken before CloseHandle, which may replace the last error.
      const int code = LastSystemError();
      CloseHandle(file);
      ThrowFileError("Cannot read file", path, code);
    }
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

UnlistedName OpenUnlistedName(const std::string& path) {
  const int fd = _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY);
  // Every failed open counts as Nothing, whatever its cause.
  if (fd < 0) return UnlistedName::Nothing;
  struct _stat64 info {};
  // A name that opens but cannot be queried is not regular either, and so comes back as Device.
  const bool regular = _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
  _close(fd);
  return regular ? UnlistedName::RegularFile : UnlistedName::Device;
}

}  // namespace pk
