// POSIX twin of the error texts: strerror.
#include <cerrno>
#include <cstring>

#include "util/SystemError.h"

namespace pk {

std::string SystemErrorText(int code) {
  std::string text = std::strerror(code);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
  return text;
}

int LastSystemError() { return errno; }

}  // namespace pk
