// Windows twin of the links: reparse points read through their handles, final paths, and the
// names that resolve elsewhere without showing a reparse point.
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "files/Links.h"
#include "files/Links_win32.h"
#include "util/Paths.h"
#include "util/SystemError.h"
#include "util/WideText_win32.h"

namespace pk {
namespace {

// Opens a file or folder for queries only; `noFollow` opens a link itself.
HANDLE OpenForQuery(const std::string& path, bool noFollow) {
  return CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                     nullptr);
}

// The reparse data of a symbolic link or a junction (the system's layout of both).
struct ReparseHeader {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteOffset, substituteLength, printOffset, printLength;
};
constexpr ULONG kSymlinkRelative = 1;

// The path a link stores, as it stores it; `relative` tells a symbolic link relative to its folder.
std::string StoredLinkText(const std::string& path, bool& relative) {
  relative = false;
  const HANDLE link = OpenForQuery(path, true);
  if (link == INVALID_HANDLE_VALUE) return {};
  std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const BOOL ok = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                  static_cast<DWORD>(data.size()), &got, nullptr);
  CloseHandle(link);
  if (!ok || got < sizeof(ReparseHeader)) return {};
  ReparseHeader head;
  std::memcpy(&head, data.data(), sizeof head);
  size_t names = sizeof head;
  if (head.tag == IO_REPARSE_TAG_SYMLINK) {
    ULONG flags = 0;
    if (got < names + sizeof flags) return {};
    std::memcpy(&flags, data.data() + names, sizeof flags);
    relative = (flags & kSymlinkRelative) != 0;
    names += sizeof flags;
  } else if (head.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return {};
  }
  const auto name = [&](USHORT offset, USHORT length) {
    if (names + offset + length > got) return std::wstring();
    std::wstring text(length / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data() + names + offset, text.size() * sizeof(wchar_t));
    return text;
  };
  std::wstring text = name(head.printOffset, head.printLength);
  if (text.empty()) {
    text = name(head.substituteOffset, head.substituteLength);
    if (text.rfind(L"\\??\\", 0) == 0) text = text.substr(4);
  }
  return Narrow(text);
}

}  // namespace

std::string FinalPath(void* handle) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  std::wstring path;
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < buffer.size()) {
      path.assign(buffer.data(), n);
      break;
    }
    buffer.resize(n + 1);
  }
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path = L"\\\\" + path.substr(8);
  else if (path.rfind(L"\\\\?\\", 0) == 0) path = path.substr(4);
  return Narrow(path);
}

bool IsLink(const std::string& path) {
  const std::string name = WithoutTrailingDelim(path);
  const DWORD attrs = GetFileAttributesW(Wide(name).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return false;
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  // A name that resolves elsewhere than its own folder's entry is a link the attributes do not
  // show (a host system's link seen through a compatibility layer, for one).
  const std::string parent = ParentPart(name);
  if (parent.empty() || parent == name) return false;
  const std::string real = RealPath(name);
  const std::string realParent = RealPath(parent);
  if (real.empty() || realParent.empty()) return false;
  const std::string expected = JoinPath(realParent, NamePart(name));
  return !SamePathText(real, expected);
}

std::string RealPath(const std::string& path) {
  if (path.empty()) return {};
  const std::string name = WithoutTrailingDelim(path);
  const HANDLE handle = OpenForQuery(name, false);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::string real = FinalPath(handle);
  CloseHandle(handle);
  return WithoutTrailingDelim(real);
}

std::string StoredLinkPath(const std::string& path) {
  const std::string name = WithoutTrailingDelim(path);
  bool relative = false;
  const std::string text = StoredLinkText(name, relative);
  if (text.empty() && IsLink(name)) return RealPath(name);
  if (text.empty()) return {};
  relative = relative || ((text.size() < 2 || text[1] != ':') && text.rfind("\\\\", 0) != 0);
  return relative ? ParentPart(name) + text : text;
}

uint32_t HardLinkCount(const std::string& path) {
  const HANDLE handle = OpenForQuery(path, false);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  return ok ? info.nNumberOfLinks : 0;
}

}  // namespace pk
