// Where links lead, the same on every platform once the twins have resolved them.
#include "files/Links.h"

#include "util/Paths.h"

namespace pk {

std::string LinkTarget(const std::string& path) {
  const std::string real = RealPath(path);
  return real.empty() ? StoredLinkPath(path) : real;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  const std::string real = RealPath(path);
  std::string base = RealPath(folder);
  if (real.empty() || base.empty()) return false;
  if (SamePathText(real, base)) return true;
  if (base.back() != kPathDelim) base += kPathDelim;
  return real.size() > base.size() && SamePathText(real.substr(0, base.size()), base);
}

}  // namespace pk
