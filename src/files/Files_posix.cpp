// POSIX twin of the file helpers: stat, directory scans for a pattern, open and read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files/Files.h"
#include "util/Paths.h"
#include "util/SystemError.h"

namespace pk {
namespace {

// Windows-style wildcard match: '*' any run, '?' any one character.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // starP holds the place of the latest '*' in the pattern, starN the name position up to which
  // that '*' has matched so far.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++, starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the latest '*' takes one more character and matching resumes behind it:
      // "*ab" on "aab" fails at the second 'a', restarts with n = 1 and then matches.
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over after trailing stars means no match: "a?" on "a" stops at p = 1 of 2.
  return p == pattern.size();
}

int32_t LowSize(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return 0;
  // The low 32 bits are reinterpreted as signed, so a 3 GiB file gives -1073741824.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu));
}

}  // namespace

bool DirExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

NameState StateOfName(const std::string& path, int& error) {
  struct stat st {};
  // lstat looks at the name itself, so a dangling link counts as Present.
  if (::lstat(path.c_str(), &st) == 0) return NameState::Present;
  // ENOTDIR means that a part above the name is no folder, so nothing can stand below it.
  if (errno == ENOENT || errno == ENOTDIR) return NameState::Missing;
  // `error` is written for Unknown alone; the other results leave it as it was.
  error = errno;
  return NameState::Unknown;
}

int32_t FileSizeOf(const std::string& pathOrPattern) {
  const std::string folder = ParentPart(pathOrPattern);
  const std::string name = NamePart(pathOrPattern);
  struct stat st {};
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
    // A pattern such as "*" would otherwise match these two and report a folder's 0.
    if (entryName == "." || entryName == "..") continue;
    if (WildcardMatch(name, entryName) ||
        (dotStar && WildcardMatch(std::string_view(name).substr(0, name.size() - 2), entryName))) {
      // A match that stat cannot reach, such as a dangling link, is passed over and the scan goes
      // on; the first hit in readdir's order, which is unsorted, wins.
      if (::stat((folder + std::string(entryName)).c_str(), &st) == 0) {
        result = LowSize(st);
        break;
      }
    }
  }
  ::closedir(dir);
  return result;
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileError("Cannot open file", path, errno);
  struct stat st {};
  // open succeeds on a directory for reading, so it is turned away here with EISDIR.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    ThrowFileError("Cannot open file", path, EISDIR);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may change errno.
      const int code = errno;
      ::close(fd);
      ThrowFileError("Cannot read file", path, code);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

UnlistedName OpenUnlistedName(const std::string&) { return UnlistedName::Nothing; }

}  // namespace pk
