// File-system and text helpers: folder tests and creation, sizes, name parts, number texts, file I/O.
#include "util/Helpers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "util/CodePage.h"
#include "util/Errors.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace pk {
namespace {

#ifdef _WIN32
// Answers questions about paths and links, reads and replaces whole files, and turns numbers into
// text, with a Windows and a POSIX branch where the system calls differ. Paths travel as UTF-8 and
// are widened just before a Windows call. The link functions build on each other: resolving a path
// follows links to the real place, the stored text of a link serves when that fails, and the
// containment test compares two resolved paths. File replacement writes a neighbouring file first
// and then renames it over the target. Reading and writing raise FileError, whereas the queries
// signal failure by an empty, zero, negative or false result.
std::wstring Wide(std::string_view utf8) {
  const std::u16string u16 = Utf8ToUtf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

std::string Narrow(std::wstring_view wide) { return Utf16ToUtf8(std::u16string(wide.begin(), wide.end())); }

int LastOsError() { return static_cast<int>(GetLastError()); }
#else
int LastOsError() { return errno; }

// Windows-style wildcard match: '*' any run, '?' any one character.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and the place in the name, letting the star match nothing at first.
      starP = p++, starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it. With
      // "*ab" and "aab", the first try fails at the second a, the star then takes one a, and "ab"
      // fits.
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

int32_t LowSize(const struct stat& st) {
  // A folder counts as found with size 0, which keeps it distinct from the -1 for no match.
  if (S_ISDIR(st.st_mode)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu));
}
#endif

bool IsDelim(char c) {
#ifdef _WIN32
  return c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

// Everything up to and including the last separator (or drive colon).
std::string ParentPart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsDelim(path[i - 1])) return path.substr(0, i);
  }
  return {};
}

// Relies on ParentPart keeping its separator: the rest is the bare name, empty when the path ends
// in a separator.
std::string NamePart(const std::string& path) { return path.substr(ParentPart(path).size()); }

// A folder path without its closing separator; a root keeps it.
std::string WithoutTrailingDelim(std::string path) {
  while (path.size() > 1 && path.back() == kPathDelim) {
#ifdef _WIN32
    // "C:\" must keep its separator, because "C:" alone means the current folder of that drive.
    if (path.size() == 3 && path[1] == ':') break;
#endif
    path.pop_back();
  }
  return path;
}

#ifdef _WIN32
bool SamePathText(const std::string& a, const std::string& b) {
  const std::wstring wa = Wide(a), wb = Wide(b);
  // An ordinal comparison ignoring case, independent of the user's language settings.
  return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()), TRUE) ==
         CSTR_EQUAL;
}

// Opens a file or folder for queries only; `noFollow` opens a link itself.
HANDLE OpenForQuery(const std::string& path, bool noFollow) {
  // Access 0 is enough for queries and needs no read permission. Full sharing avoids hindering
  // other users of the file, and the backup flag is what allows a folder to be opened at all.
  return CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                     nullptr);
}

std::string FinalPath(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  std::wstring path;
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    // On success the length excludes the closing null and so is below the buffer size; otherwise
    // it is the size required, and the loop tries again with a larger buffer.
    if (n < buffer.size()) {
      path.assign(buffer.data(), n);
      break;
    }
    buffer.resize(n + 1);
  }
  // The network form is tested first because the shorter prefix matches it as well:
  // "\\?\UNC\server\share" becomes "\\server\share".
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path = L"\\\\" + path.substr(8);
  else if (path.rfind(L"\\\\?\\", 0) == 0) path = path.substr(4);
  return Narrow(path);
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
  // Opened without following, so the data read belongs to the link and not to its target.
  if (link == INVALID_HANDLE_VALUE) return {};
  std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const BOOL ok = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                  static_cast<DWORD>(data.size()), &got, nullptr);
  CloseHandle(link);
  if (!ok || got < sizeof(ReparseHeader)) return {};
  ReparseHeader head;
  // Copied out rather than read through a cast pointer, which avoids any demand on the alignment
  // of the byte buffer.
  std::memcpy(&head, data.data(), sizeof head);
  size_t names = sizeof head;
  if (head.tag == IO_REPARSE_TAG_SYMLINK) {
    ULONG flags = 0;
    if (got < names + sizeof flags) return {};
    std::memcpy(&flags, data.data() + names, sizeof flags);
    relative = (flags & kSymlinkRelative) != 0;
    // A symbolic link has a flags field between the header and the names, a junction has none. The
    // name offsets count from behind it.
    names += sizeof flags;
  } else if (head.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return {};
  }
  const auto name = [&](USHORT offset, USHORT length) {
    // Offsets and lengths come from the link's data, so a name reaching past the bytes received
    // yields an empty text instead of a read beyond them.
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
#endif

// The code is passed in rather than fetched here, because building the message or closing a handle
// could replace the system's last error.
[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int code) {
  throw FileError(std::string(what) + " \"" + path + "\". " + SystemErrorText(code), code);
}

}  // namespace

std::filesystem::path FsPath(std::string_view utf8) {
#ifdef _WIN32
  // Goes through wide text because a narrow string would be read in the system's code page, not as
  // UTF-8.
  return std::filesystem::path(Wide(utf8));
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

std::string PathText(const std::filesystem::path& path) {
#ifdef _WIN32
  return Narrow(path.native());
#else
  return path.native();
#endif
}

std::string SystemErrorText(int code) {
  std::string text;
#ifdef _WIN32
  wchar_t* buffer = nullptr;
  const DWORD len =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (len > 0 && buffer) text = Narrow(std::wstring_view(buffer, len));
  if (buffer) LocalFree(buffer);
  if (text.empty()) text = "System error " + std::to_string(code);
#else
  text = std::strerror(code);
#endif
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
  return text;
}

bool DirExists(const std::string& path) {
#ifdef _WIN32
  const DWORD attrs = GetFileAttributesW(Wide(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder, and a link whose target is gone
  // does not exist here.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

bool FileExists(const std::string& path) {
#ifdef _WIN32
  const DWORD attrs = GetFileAttributesW(Wide(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
#endif
}

void ForceDirs(const std::string& path) {
  if (path.empty()) return;
  std::string dir = path;
  if (dir.back() == kPathDelim) dir.pop_back();
  if (dir.size() < 3 || DirExists(dir)) return;
  const std::string parent = ParentPart(dir);
  if (parent == dir) return;
  // Parents come first because the create call makes a single level. The parent arrives with its
  // separator, which the recursive call strips again.
  ForceDirs(parent);
  // Not examined: a folder that could not be made shows when a file cannot be written into it.
#ifdef _WIN32
  CreateDirectoryW(Wide(dir).c_str(), nullptr);
#else
  ::mkdir(dir.c_str(), 0777);
#endif
}

int32_t FileSizeOf(const std::string& pathOrPattern) {
#ifdef _WIN32
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(Wide(pathOrPattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  FindClose(find);
  return static_cast<int32_t>(data.nFileSizeLow);
#else
  const std::string folder = ParentPart(pathOrPattern);
  const std::string name = NamePart(pathOrPattern);
  struct stat st {};
  // A name without wildcards is asked for directly, without scanning the folder.
  if (name.find_first_of("*?") == std::string::npos) {
    return ::stat(pathOrPattern.c_str(), &st) == 0 ? LowSize(st) : -1;
  }
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return -1;
  int32_t result = -1;
  // "*.*" matches names without a dot too, as the Windows search does.
  const bool dotStar = name.size() >= 2 && name.compare(name.size() - 2, 2, ".*") == 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    if (WildcardMatch(name, entryName) ||
        (dotStar && WildcardMatch(std::string_view(name).substr(0, name.size() - 2), entryName))) {
      // An entry that cannot be examined, such as a link without a target, is passed over and the
      // search goes on. The folder text still ends in its separator, so the name can be appended
      // directly.
      if (::stat((folder + std::string(entryName)).c_str(), &st) == 0) {
        result = LowSize(st);
        break;
      }
    }
  }
  ::closedir(dir);
  return result;
#endif
}

// Positions count from 1. When nothing is found the result is one past the end, so a caller can
// cut just before it without a special case.
int LastPos(std::string_view sub, std::string_view text) {
  if (sub.empty()) return static_cast<int>(text.size()) + 1;
  const size_t pos = text.rfind(sub);
  return pos == std::string_view::npos ? static_cast<int>(text.size()) + 1 : static_cast<int>(pos) + 1;
}

std::string FileNameNoExt(const std::string& path) {
  const std::string name = NamePart(path);
  // Cuts before the last dot: "a.tar.gz" gives "a.tar", and a name without a dot stays whole.
  // ".profile" gives an empty text.
  return name.substr(0, static_cast<size_t>(LastPos(".", name) - 1));
}

// Fixed-point text with halves rounded away from zero. For 0.125 and two decimals the digits are
// 0125..., the first dropped digit is 5, and 012 becomes 013, giving "0.13".
std::string RealToStr(double x, int width, int decimals) {
  (void)width;  // the padding is trimmed away again, so the width never shows
  if (decimals < 0) decimals = 0;
  if (decimals > 255) decimals = 255;
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";

  // The magnitude as 18 decimal digits from its leading digit (from the units digit below 10);
  // the rounding below works on these digits, not on the exact binary value.
  const double magnitude = std::fabs(x);
  std::string digits;
  int intDigits = 0;  // how many of `digits` stand before the decimal point
  char buf[64];
  if (magnitude < 10) {
    std::snprintf(buf, sizeof buf, "%.17f", magnitude);
    // "d.ddd...": one units digit, unless the 18-digit rounding carried into a tens digit.
    const char* dot = std::strchr(buf, '.');
    intDigits = static_cast<int>(dot - buf);
    digits = std::string(static_cast<const char*>(buf), dot) + std::string(dot + 1);
  } else {
    std::snprintf(buf, sizeof buf, "%.17e", magnitude);
    const char* e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1);
    digits.assign(1, buf[0]);
    digits.append(static_cast<const char*>(buf) + 2, e);
    // The exponent places the point: 1234.5 is 1.2345e+03, so four digits stand before it.
    intDigits = exponent + 1;
    // Beyond 18 whole digits the rest are zeros: 1e20 needs 21, so three are added.
    if (static_cast<int>(digits.size()) < intDigits) digits.append(static_cast<size_t>(intDigits) - digits.size(), '0');
  }

  const size_t keep = static_cast<size_t>(intDigits) + static_cast<size_t>(decimals);
  // Guarantees that the digit deciding the rounding exists even when more decimals are asked for
  // than there are digits.
  if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
  const bool roundUp = digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) {
    size_t i = keep;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
      // A carry out of nothing but nines adds a digit and moves the point: 9.96 with one decimal
      // goes from 99 to 00 to 100, giving "10.0".
      digits.insert(digits.begin(), '1');
      ++intDigits;
    }
  }
  std::string intPart = digits.substr(0, static_cast<size_t>(intDigits));
  const size_t firstNonZero = intPart.find_first_not_of('0');
  intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
  // The sign comes from the value before rounding, so -0.001 with two decimals gives "-0.00".
  std::string text = x < 0 ? "-" : "";
  text += intPart;
  if (decimals > 0) text.append(".").append(digits, static_cast<size_t>(intDigits));
  return text;
}

std::string IntToZeroStr(int64_t n, int width) {
  if (width < 0) width = 0;
  if (width > 255) width = 255;
  const std::string text = std::to_string(n);
  const auto w = static_cast<size_t>(width);
  // A number too long for its field becomes slashes, which keeps the width: 7 in width 3 is "007",
  // 1234 is "///".
  if (text.size() > w) return std::string(w, '/');
  return std::string(w - text.size(), '0') + text;
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
#ifdef _WIN32
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowFileError("Cannot open file", path, LastOsError());
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      const int code = LastOsError();
      CloseHandle(file);
      ThrowFileError("Cannot read file", path, code);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(file);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileError("Cannot open file", path, LastOsError());
  struct stat st {};
  // Opening a folder for reading succeeds on POSIX, so it is refused here and reported as a
  // failure to open.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    ThrowFileError("Cannot open file", path, EISDIR);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal that interrupts the read is no failure; the same read is simply repeated.
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      ThrowFileError("Cannot read file", path, code);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
#endif
  return bytes;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
#ifdef _WIN32
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowFileError("Cannot create file", path, LastOsError());
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      const int code = LastOsError();
      CloseHandle(file);
      ThrowFileError("Cannot write file", path, code);
    }
    done += written;
  }
  if (!CloseHandle(file)) ThrowFileError("Cannot write file", path, LastOsError());
#else
  // O_TRUNC empties an existing file before the first write, so a later failure leaves partial
  // contents. ReplaceFileBytes therefore writes to another name first.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowFileError("Cannot create file", path, LastOsError());
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      ThrowFileError("Cannot write file", path, code);
    }
    done += static_cast<size_t>(written);
  }
  // Some file systems report a delayed write error only at the close, so its result counts as part
  // of the writing.
  if (::close(fd) != 0) ThrowFileError("Cannot write file", path, LastOsError());
#endif
}

bool IsLink(const std::string& path) {
  // With a closing separator the system would look through the link at the folder behind it.
  const std::string name = WithoutTrailingDelim(path);
#ifdef _WIN32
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
  // The place the name would have if it were an ordinary entry of its resolved parent, so links
  // higher up in the path do not make it count as a link.
  const std::string expected = realParent + (realParent.back() == kPathDelim ? "" : "\\") + NamePart(name);
  return !SamePathText(real, expected);
#else
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
#endif
}

std::string RealPath(const std::string& path) {
  if (path.empty()) return {};
  const std::string name = WithoutTrailingDelim(path);
#ifdef _WIN32
  // Opened with links followed, so the handle names the final target. A missing target cannot be
  // opened and gives an empty result.
  const HANDLE handle = OpenForQuery(name, false);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::string real = FinalPath(handle);
  CloseHandle(handle);
  return WithoutTrailingDelim(real);
#else
  char* real = ::realpath(name.c_str(), nullptr);
  if (!real) return {};
  std::string text = real;
  ::free(real);
  return text;
#endif
}

std::string LinkDestination(const std::string& path) {
  const std::string name = WithoutTrailingDelim(path);
  std::string text;
  bool relative = false;
#ifdef _WIN32
  text = StoredLinkText(name, relative);
  // A link that gives no stored text is answered with the path it resolves to.
  if (text.empty() && IsLink(name)) return RealPath(name);
  // Text with neither a drive nor a leading double backslash counts as relative even without the
  // flag.
  relative = relative || ((text.size() < 2 || text[1] != ':') && text.rfind("\\\\", 0) != 0);
#else
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink(name.c_str(), buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  // readlink adds no closing null, so the length it returned bounds the text.
  text.assign(buffer.data(), static_cast<size_t>(n));
  relative = text.front() != '/';
#endif
  if (text.empty()) return {};
  // A relative destination starts from the link's own folder, not the current one. The parts are
  // joined without tidying: "/a/b" storing "../c" gives "/a/../c".
  return relative ? ParentPart(name) + text : text;
}

std::string LinkTarget(const std::string& path) {
  const std::string real = RealPath(path);
  // A link whose target is missing cannot be resolved, so its stored destination is given instead.
  return real.empty() ? LinkDestination(path) : real;
}

bool RemoveLink(const std::string& path, int* error) {
  const std::string name = WithoutTrailingDelim(path);
#ifdef _WIN32
  const std::wstring wide = Wide(name);
  // Only a link whose reparse data the system gives is removed by name. Anything else that
  // resolves elsewhere (a host system's link seen through a compatibility layer) is refused:
  // there a delete can reach the file behind the name.
  bool relative = false;
  if (StoredLinkText(name, relative).empty()) {
    if (error) *error = ERROR_NOT_SUPPORTED;
    return false;
  }
  const DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    // A junction or a folder link goes as an empty folder does: its target is never entered.
    if (RemoveDirectoryW(wide.c_str())) return true;
  }
  if (DeleteFileW(wide.c_str())) return true;
  if (error) *error = LastOsError();
  return false;
#else
  // unlink takes away the name itself and does not follow a link to its target.
  if (::unlink(name.c_str()) == 0) return true;
  if (error) *error = errno;
  return false;
#endif
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  const std::string real = RealPath(path);
  std::string base = RealPath(folder);
  // Both paths must exist to be resolved; if either does not, the answer is that the path is not
  // inside.
  if (real.empty() || base.empty()) return false;
#ifdef _WIN32
  if (SamePathText(real, base)) return true;
  if (base.back() != kPathDelim) base += kPathDelim;
  return real.size() > base.size() && SamePathText(real.substr(0, base.size()), base);
#else
  if (real == base) return true;
  // The separator stops a mere common beginning from matching: "/data/ab" is not inside "/data/a".
  // The folder itself has already counted as inside above.
  if (base.back() != kPathDelim) base += kPathDelim;
  return real.compare(0, base.size(), base) == 0;
#endif
}

uint32_t HardLinkCount(const std::string& path) {
#ifdef _WIN32
  // Links are followed, so the count is that of the target file; 0 means it could not be read.
  const HANDLE handle = OpenForQuery(path, false);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  return ok ? info.nNumberOfLinks : 0;
#else
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_nlink) : 0;
#endif
}

void ReplaceFileBytes(const std::string& path, std::string_view bytes) {
  // The temporary name lies beside the target, so the rename stays within one folder, and the old
  // contents remain in place until the new ones are complete.
  const std::string temp = path + ".~new";
  try {
    WriteFileBytes(temp, bytes);
  } catch (const FileError& e) {
    std::error_code ec;
    // Must be asked before the removal below, since it tells a failed creation from a failed
    // write.
    const bool made = std::filesystem::exists(FsPath(temp), ec);
    std::filesystem::remove(FsPath(temp), ec);
    if (made) throw;  // made but not written: a full disk, which a direct write would only make worse
    // No new file could be made beside the target, though the target itself may still be writable,
    // so it is overwritten directly. A failure here goes to the caller.
    WriteFileBytes(path, bytes);
    return;
  }
#ifdef _WIN32
  const BOOL moved = MoveFileExW(Wide(temp).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING);
#else
  const bool moved = ::rename(temp.c_str(), path.c_str()) == 0;
#endif
  if (!moved) {
    // Taken before the clean-up, which may change the system's last error.
    const int code = LastOsError();
    std::error_code ec;
    std::filesystem::remove(FsPath(temp), ec);
    ThrowFileError("Cannot create file", path, code);
  }
}

std::string AbsoluteFolder(const std::string& relative) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(FsPath(relative), ec);
  if (ec) absolute = FsPath(relative);
  // Normalising works on the text alone: "." and ".." are folded without looking at the disk, so
  // the folder need not exist and links are not resolved.
  std::string text = PathText(absolute.lexically_normal());
#ifdef _WIN32
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
#endif
  // The result ends in a separator, so a file name can be appended as it is.
  if (text.empty() || text.back() != kPathDelim) text += kPathDelim;
  return text;
}

}  // namespace pk
