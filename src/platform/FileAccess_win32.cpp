// File access on Windows: a handle opened as the tree opens a file (a reparse point at the name
// is not followed but refused, only a disk file is taken), sharing reads alone: while it is
// open, nobody writes, renames or deletes the file, nor renames a folder above it.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/FileAccess.h"
#include "files/Links_win32.h"
#include "util/Paths.h"
#include "util/WideText_win32.h"

namespace pk {

namespace {

HANDLE Raw(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The errno value a failed open reports, as the C library would give it.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

// A host system's link seen through a compatibility layer shows no reparse point; its target is
// elsewhere than the name's own place in its folder, and that shows. Where a final path cannot
// be had, nothing tells, and the name counts as its own.
bool IsAtItsName(HANDLE file, const std::string& path) {
  const std::string folder = ParentPart(path);
  if (folder.empty()) return true;
  const HANDLE dir =
      CreateFileW(Wide(folder).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return true;
  const std::string place = FinalPath(dir);
  CloseHandle(dir);
  const std::string final = FinalPath(file);
  if (place.empty() || final.empty()) return true;
  return SamePathText(JoinPath(place, NamePart(path)), final);
}

bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) != FALSE;
}

InputFile::Identity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

bool InputFile::Open(const std::string& path, int& error) {
  Close();
  const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = ErrnoOf(GetLastError());
    return false;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool known = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) != FALSE;
  const bool link = known && ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !IsAtItsName(h, path));
  const bool folder = known && (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!known || link || folder || GetFileType(h) != FILE_TYPE_DISK) {
    error = !known ? EIO : link ? ELOOP : folder ? EISDIR : EINVAL;
    CloseHandle(h);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  path_ = path;
  BY_HANDLE_FILE_INFORMATION info{};
  identity_ = IdentityOf(h, info) ? IdentityFrom(info) : Identity{};
  return true;
}

bool InputFile::Names(const std::string& path, Identity which) {
  const HANDLE named =
      CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool same = IdentityOf(named, info) && IdentityFrom(info) == which;
  CloseHandle(named);
  return same;
}

bool InputFile::PinsItsName() { return true; }

void InputFile::Close() {
  if (IsOpen()) CloseHandle(Raw(handle_));
  handle_ = kClosed;
  path_.clear();
}

int64_t InputFile::Size() const {
  LARGE_INTEGER size{};
  if (!IsOpen() || !GetFileSizeEx(Raw(handle_), &size)) return -1;
  return size.QuadPart;
}

bool InputFile::Stamp(uint64_t& size, int64_t& time) const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!IsOpen() || !IdentityOf(Raw(handle_), info)) return false;
  size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  time = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                              info.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool InputFile::ReadAt(int64_t position, void* out, size_t n) const {
  if (!IsOpen() || position < 0) return false;
  auto* p = static_cast<char*>(out);
  while (n > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(position));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    if (!ReadFile(Raw(handle_), p, chunk, &got, &at) || got == 0) return false;
    p += got;
    position += got;
    n -= got;
  }
  return true;
}

std::FILE* OpenForWriting(const std::string& path) { return _wfopen(Wide(path).c_str(), L"wb"); }

}  // namespace pk
