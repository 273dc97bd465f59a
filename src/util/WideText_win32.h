// UTF-8 text to and from the wide (UTF-16) text of the Windows API: the one conversion every
// Win32 file uses. Windows only, where wchar_t is a UTF-16 unit.
#pragma once

#include <string>
#include <string_view>

#include "util/CodePage.h"

namespace pk {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide text of the Windows API is UTF-16");

inline std::wstring Wide(std::string_view utf8) {
  const std::u16string u16 = Utf8ToUtf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

inline std::string Narrow(std::wstring_view wide) { return Utf16ToUtf8(std::u16string(wide.begin(), wide.end())); }

}  // namespace pk
