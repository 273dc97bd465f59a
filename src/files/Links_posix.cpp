// POSIX twin of the links: lstat, realpath, readlink.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "files/Links.h"
#include "util/Paths.h"

namespace pk {

bool IsLink(const std::string& path) {
  // With a trailing slash lstat would follow the link and describe the folder behind it.
  const std::string name = WithoutTrailingDelim(path);
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string RealPath(const std::string& path) {
  if (path.empty()) return {};
  const std::string name = WithoutTrailingDelim(path);
  // Given a null buffer, realpath allocates the result itself; it is copied into a string and then
  // freed here.
  char* real = ::realpath(name.c_str(), nullptr);
  if (!real) return {};
  std::string text = real;
  ::free(real);
  return text;
}

std::string StoredLinkPath(const std::string& path) {
  const std::string name = WithoutTrailingDelim(path);
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink(name.c_str(), buffer.data(), buffer.size() - 1);
  // readlink fails with -1 on a name that is no link. It writes no terminating zero, so the text
  // is built from the returned length.
  if (n <= 0) return {};
  const std::string text(buffer.data(), static_cast<size_t>(n));
  // A relative target counts from the link's own folder: "../x" held by "/a/link" gives "/a/../x",
  // with the ".." left in place.
  return text.front() != '/' ? ParentPart(name) + text : text;
}

uint32_t HardLinkCount(const std::string& path) {
  struct stat st {};
  // stat follows links, so for a link this is the count of the file it leads to.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_nlink) : 0;
}

}  // namespace pk
