// Windows twin of the error texts: the system's message table.
#include <windows.h>

#include "util/SystemError.h"
#include "util/WideText_win32.h"

namespace pk {

std::string SystemErrorText(int code) {
  std::string text;
  wchar_t* buffer = nullptr;
  const auto format = [&](DWORD language) {
    return FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                          nullptr, static_cast<DWORD>(code), language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  };
  // The user's own language first; a system without its messages answers in its default order.
  DWORD len = format(GetUserDefaultUILanguage());
  if (len == 0) len = format(0);
  if (len > 0 && buffer) text = Narrow(std::wstring_view(buffer, len));
  if (buffer) LocalFree(buffer);
  if (text.empty()) text = "System error " + std::to_string(code);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
  return text;
}

int LastSystemError() { return static_cast<int>(GetLastError()); }

}  // namespace pk
