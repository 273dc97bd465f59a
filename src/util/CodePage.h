// Conversions between the program's UTF-8 text and the 8-bit code pages of its files.
#pragma once

#include <string>
#include <string_view>

namespace pk {

// Code page 1251 bytes to UTF-8. Byte 0x98, undefined in 1251, maps to U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);

// UTF-8 to code page 1251; a character the code page lacks becomes '?'.
// Invalid UTF-8 sequences are taken byte by byte as code page 1251.
std::string Utf8ToCp1251(std::string_view text);

// Code page 866 (DOS Cyrillic) bytes to UTF-8.
std::string Cp866ToUtf8(std::string_view bytes);

// UTF-8 <-> UTF-16 for the platform's wide-character calls.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Upper-cases ASCII letters a..z only; every other byte stays as it is.
std::string AsciiUpper(std::string_view text);

// Upper-cases text the way the system's ANSI comparison on a Russian system does:
// ASCII and Cyrillic letters (including ё) fold; used for case-insensitive names.
std::string FoldCase(std::string_view utf8);
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace pk
