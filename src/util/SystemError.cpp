// The file errors raised by the file helpers on every platform.
#include "util/SystemError.h"

#include <string_view>

#include "util/Errors.h"

namespace pk {

namespace {

// The program's own words for what failed, in the language of its other messages; the system's
// reason that follows is in the system's language.
struct Wording {
  std::string_view what;
  std::string_view text;
};
constexpr Wording kWordings[] = {
    {"Cannot create file", "Не удаётся создать файл"},  {"Cannot write file", "Не удаётся записать файл"},
    {"Cannot open file", "Не удаётся открыть файл"},    {"Cannot read file", "Не удаётся прочитать файл"},
    {"Cannot open folder", "Не удаётся открыть папку"}, {"Cannot rename file", "Не удаётся переименовать файл"},
    {"Cannot delete file", "Не удаётся удалить файл"},
};

std::string_view Worded(std::string_view what) {
  for (const Wording& w : kWordings)
    if (w.what == what) return w.text;
  return what;
}

}  // namespace

std::string FileErrorText(const char* what, const std::string& path, int code) {
  return std::string(Worded(what)) + " \"" + path + "\". " + SystemErrorText(code);
}

void ThrowFileError(const char* what, const std::string& path, int code) {
  throw FileError(FileErrorText(what, path, code), code);
}

}  // namespace pk
