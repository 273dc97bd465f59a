// The file errors raised by the file helpers on every platform.
#include "util/SystemError.h"

#include "util/Errors.h"

namespace pk {

void ThrowFileError(const char* what, const std::string& path, int code) {
  throw FileError(std::string(what) + " \"" + path + "\". " + SystemErrorText(code), code);
}

}  // namespace pk
