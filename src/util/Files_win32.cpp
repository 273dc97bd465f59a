// Windows twin of the file helpers: attributes, the directory search, file handles, folder
// creation, the replacing move, and device names that open without being listed.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>

#include "util/Files.h"
#include "util/SystemError.h"
#include "util/WideText_win32.h"

namespace pk {

// Carries out file queries, whole-file reads and writes, replacement and in-place rewriting
// through Windows calls, with each UTF-8 path widened first. Reading and writing raise FileError
// through ThrowFileError, while the other operations report failure in their return value. Handles
// are closed by hand on each path out, and an error code that is needed later is taken before the
// close can change it. Rewriting in place is the one operation that tries to restore the former
// contents when it fails.
bool DirExists(const std::string& path) {
  const DWORD attrs = GetFileAttributesW(Wide(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path) {
  const DWORD attrs = GetFileAttributesW(Wide(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CreateFolder(const std::string& path) { return CreateDirectoryW(Wide(path).c_str(), nullptr) != FALSE; }

// Uses the directory search rather than opening the file, so a pattern works too and yields the
// first match.
int32_t FileSizeOf(const std::string& pathOrPattern) {
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(Wide(pathOrPattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  FindClose(find);
  return static_cast<int32_t>(data.nFileSizeLow);
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowFileError("Cannot open file", path, LastSystemError());
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      const int code = LastSystemError();
      CloseHandle(file);
      ThrowFileError("Cannot read file", path, code);
    }
    // A successful read of zero bytes marks the end of the file; shorter reads before that just
    // continue the loop.
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  // CREATE_ALWAYS empties an existing file at once, so a failure further down leaves it
  // incomplete.
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowFileError("Cannot create file", path, LastSystemError());
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    // Success with nothing written counts as a failure, since the loop would otherwise make no
    // progress.
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      const int code = LastSystemError();
      CloseHandle(file);
      ThrowFileError("Cannot write file", path, code);
    }
    done += written;
  }
  if (!CloseHandle(file)) ThrowFileError("Cannot write file", path, LastSystemError());
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// Overwrites the file under its existing name. `old` must hold the file's present contents,
// because both the size comparison and the restoring rely on it.
bool RewriteInPlace(const std::string& target, const std::string& bytes, const std::string& old) {
  const std::wstring wide = Wide(target);
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool created = false;
  // Creation follows only when the name is missing, not when access is refused. CREATE_NEW fails
  // if the file has appeared meanwhile, so nobody else's file is taken for a new one.
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    file =
        CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    created = true;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  const auto setSize = [file](size_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  };
  const auto writeAll = [file](const std::string& data) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
    size_t done = 0;
    while (done < data.size()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
      if (!WriteFile(file, data.data() + done, chunk, &written, nullptr) || written == 0) return false;
      done += written;
    }
    return true;
  };
  const size_t oldSize = created ? 0 : old.size();
  // Growing comes before writing, so a lack of space shows while the old bytes are still intact.
  bool ok = bytes.size() <= oldSize || setSize(bytes.size());
  if (ok && !writeAll(bytes)) {
    // Puts the old bytes back over whatever part of the new ones was written; the size is restored
    // below.
    writeAll(created ? std::string() : old);
    ok = false;
  }
  // Shrinking waits until the write has succeeded: going from 10 bytes to 4 writes the 4 and then
  // cuts off the tail.
  if (ok) ok = setSize(bytes.size());
  else setSize(oldSize);
  const bool closed = CloseHandle(file) != FALSE;
  // The deletion comes after the close because the handle was opened without sharing for deletion.
  if (!ok && created) DeleteFileW(wide.c_str());
  return ok && closed;
}

void CopyOwner(const std::string&, const std::string&) {}

UnlistedName OpenUnlistedName(const std::string& path) {
  const int fd = _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return UnlistedName::Nothing;
  struct _stat64 info {};
  // A name that opens but cannot be queried is reported as a device, not as a regular file.
  const bool regular = _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
  _close(fd);
  return regular ? UnlistedName::RegularFile : UnlistedName::Device;
}

}  // namespace pk
