// Conversions between UTF-8 and the 8-bit Cyrillic code pages, and Russian case folding.
#include "util/CodePage.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace pk {
namespace {

// Plays two parts: in kCp1251 it marks the one unassigned byte, 0x98, and in Utf16ToUtf8 it stands
// in for an unpaired surrogate.
constexpr char32_t kReplacement = 0xFFFD;

// Upper halves (bytes 0x80..0xFF); the lower halves are ASCII in both code pages.
constexpr std::array<char16_t, 128> kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The small Cyrillic letters are split here: 0xA0..0xAF hold the first sixteen and 0xE0..0xEF the
// rest, with box-drawing characters between, so no single offset could replace the table.
constexpr std::array<char16_t, 128> kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The table starts at byte 0x80, hence the subtraction: 0xC0 reads slot 64, which is U+0410.
char32_t Cp1251Char(unsigned char b) { return b < 0x80 ? b : kCp1251[b - 0x80]; }

// Picks the shortest form by range and puts six bits in each trailing byte: U+0416 becomes 0xD0
// 0x96. Nothing is checked here, so a surrogate would come out as three ill-formed bytes; callers
// must replace it first.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 character at text[pos]; returns false (and consumes one byte) when the
// bytes there are no well-formed sequence, so callers can treat that byte on its own.
bool NextUtf8(std::string_view text, size_t& pos, char32_t& c) {
  // The caller must ensure pos < text.size(). After a false return c may hold a half-built value
  // and must not be used.
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    c = b0;
    ++pos;
    return true;
  }
  int len = 0;
  // The smallest value that needs this length; the check after the loop uses it to refuse overlong
  // forms.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return false;
  }
  // The sequence is cut off by the end of the text. Only the lead byte is consumed, so the bytes
  // after it are still examined on their own.
  if (pos + len > text.size()) {
    ++pos;
    return false;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, values past the Unicode range and encoded surrogates. For example,
  // 0xC0 0xAF decodes to 0x2F, which is below the minimum of 0x80.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return false;
  }
  pos += len;
  return true;
}

// Built on the first call and only read afterwards; the language makes the initialisation of a
// local static thread-safe.
const std::unordered_map<char32_t, unsigned char>& Cp1251Reverse() {
  static const auto table = [] {
    std::unordered_map<char32_t, unsigned char> map;
    for (int b = 0x80; b < 0x100; ++b) {
      // Leaving out the unassigned byte makes a real U+FFFD in the input turn into '?' rather than
      // 0x98.
      if (kCp1251[b - 0x80] != kReplacement) map.emplace(kCp1251[b - 0x80], static_cast<unsigned char>(b));
    }
    return map;
  }();
  return table;
}

char32_t UpperCyrillicOrAscii(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  // The letters U+0450..U+045F have their capitals 0x50 lower, not 0x20: U+0451 gives U+0401.
  // Letters outside these ranges, such as accented Latin ones, come back unchanged.
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  if (c == 0x0491) return 0x0490;
  return c;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  // Two bytes suit Cyrillic; characters such as the euro sign take three, and then the string
  // simply grows.
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) AppendUtf8(out, Cp1251Char(static_cast<unsigned char>(ch)));
  return out;
}

std::string Utf8ToCp1251(std::string_view text) {
  const auto& reverse = Cp1251Reverse();
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    char32_t c = 0;
    if (!NextUtf8(text, pos, c)) {
      // A byte that is not part of well-formed UTF-8 is copied as it is, so text already in code
      // page 1251 mostly passes through unchanged.
      out += text[start];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      const auto it = reverse.find(c);
      // The loss is permanent: each character without a place in the code page becomes one '?',
      // whatever its UTF-8 length.
      out += it == reverse.end() ? '?' : static_cast<char>(it->second);
    }
  }
  return out;
}

std::string Cp866ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kCp866[b - 0x80]});
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    char32_t c = 0;
    // A stray byte is taken as code page 1251, as the rest of the program reads such bytes.
    if (!NextUtf8(text, pos, c)) c = Cp1251Char(static_cast<unsigned char>(text[start]));
    if (c >= 0x10000) {
      // Splits the 20 bits left after the subtraction into two halves: U+1F600 leaves 0xF600,
      // giving 0xD83D and 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The bound is tested before text[i + 1] is read, so a high surrogate at the very end falls to
    // the next branch and is replaced.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low surrogate is already used; without this step it would be seen again as an unpaired
      // one.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    // Bytes from 0x80 up are never in this range, so multi-byte UTF-8 characters stay intact, and
    // Cyrillic letters keep their case.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

// Folds towards capitals. Malformed bytes are kept raw, so letters in code page 1251 that do not
// form valid UTF-8 are not folded.
std::string FoldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    char32_t c = 0;
    if (!NextUtf8(utf8, pos, c)) {
      out += utf8[start];
      continue;
    }
    AppendUtf8(out, UpperCyrillicOrAscii(c));
  }
  return out;
}

// Compares the folded bytes without Unicode normalisation: a precomposed letter and the same
// letter built with a combining mark count as different.
bool SameTextIgnoringCase(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

}  // namespace pk
