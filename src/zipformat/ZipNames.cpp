// Stored names and comments to UTF-8.
#include "zipformat/ZipNames.h"

#include "platform/Platform.h"
#include "util/CodePage.h"
#include "util/Paths.h"
#include "zipformat/ZipFormat.h"

namespace pk::zipformat {
namespace {

// Picks an encoding for each stored text and returns it as UTF-8. EntryName and EntryComment pass
// DecodeText the entry's own UTF-8 flag together with one archive-wide OEM choice, which
// HostNamesAreOem derives from a version field.
bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte must lie inside the text, so a sequence cut off at the end is
    // rejected before it is read.
    if (i + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past Unicode's end: E0 80 80 decodes to 0, and
    // ED A0 80 to D800.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

bool HostNamesAreOem(uint16_t versionMadeBy) {
  // 0x0B32 splits into host 11 and version 50, which counts as OEM.
  const unsigned host = versionMadeBy >> 8, version = versionMadeBy & 0xFF;
  return host == 0 || host == 6 || (host == 11 && version == 50);
}

std::string DecodeText(std::string_view raw, bool utf8Flag, bool namesAreOem) {
  if (raw.empty()) return {};
  if (IsAscii(raw)) return std::string(raw);  // the same text in every one of these encodings
  // A flag on bytes that are not valid UTF-8 is ignored, and the code pages below decide.
  if (utf8Flag && IsValidUtf8(raw)) return std::string(raw);
  if (namesAreOem) return OemToUtf8(raw);
  return Cp1251ToUtf8(raw);
}

std::string EntryName(const CentralHeader& header, bool namesAreOem) {
  // Without a NUL, find gives npos and substr keeps the whole name.
  const std::string_view stored = header.FileName.substr(0, header.FileName.find('\0'));
  return WithNativeSeparators(DecodeText(stored, (header.Flags & kFlagUtf8) != 0, namesAreOem));
}

std::string EntryComment(const CentralHeader& header, bool namesAreOem) {
  return DecodeText(header.FileComment, (header.Flags & kFlagUtf8) != 0, namesAreOem);
}

}  // namespace pk::zipformat
