// Small file and little-endian helpers shared by the archive component and the unzip library.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <share.h>
#endif

#include "util/CodePage.h"

namespace pk::zipfile {

inline constexpr uint32_t kEndSignature = 0x06054B50;
inline constexpr uint32_t kCentralSignature = 0x02014B50;
inline constexpr uint32_t kLocalSignature = 0x04034B50;
inline constexpr int kEndRecordSize = 22;
inline constexpr int kCentralHeaderSize = 46;
inline constexpr int kLocalHeaderSize = 30;
inline constexpr int64_t kEndScanWindow = 65535;
// The most output one byte of a deflate stream can give: a 258-byte match coded in two bits.
inline constexpr uint64_t kDeflateMaxExpansion = 1032;

inline uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Opens for reading with writes by others denied where the platform can deny them.
inline std::FILE* OpenForReading(const std::string& path) {
#ifdef _WIN32
  const std::u16string wide = Utf8ToUtf16(path);
  return _wfsopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"rb", _SH_DENYWR);
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

inline std::FILE* OpenForWriting(const std::string& path) {
#ifdef _WIN32
  const std::u16string wide = Utf8ToUtf16(path);
  return _wfopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

inline bool SeekTo(std::FILE* f, int64_t pos) {
  if (pos < 0) return false;
#ifdef _WIN32
  return _fseeki64(f, pos, SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
}

// -1 when the length cannot be taken.
inline int64_t FileLength(std::FILE* f) {
#ifdef _WIN32
  if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
  return _ftelli64(f);
#else
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(f));
#endif
}

inline bool ReadExact(std::FILE* f, void* out, size_t n) { return n == 0 || std::fread(out, 1, n, f) == n; }

// Text up to the first NUL within a fixed field.
inline std::string FieldText(const char* field, size_t capacity) {
  const void* nul = std::memchr(field, 0, capacity);
  return std::string(field, nul ? static_cast<const char*>(nul) - field : capacity);
}

inline bool IsValidUtf8(std::string_view s) {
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
    if (i + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// Decides from the first central header whether the archive's names are in the OEM code page:
// MS-DOS/FAT (0), OS/2 HPFS (6), or Windows NTFS (11) written by version 5.0.
inline bool HostNamesAreOem(uint16_t versionMadeBy) {
  const unsigned host = versionMadeBy >> 8, version = versionMadeBy & 0xFF;
  return host == 0 || host == 6 || (host == 11 && version == 50);
}

// Stored name or comment bytes to UTF-8: flagged UTF-8 as it is (when it really is UTF-8), OEM
// names through `oemToUtf8`, everything else as code page 1251.
inline bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

template <typename OemDecoder>
std::string DecodeText(std::string_view raw, bool utf8Flag, bool namesAreOem, OemDecoder oemToUtf8) {
  if (raw.empty()) return {};
  if (IsAscii(raw)) return std::string(raw);  // the same text in every one of these encodings
  if (utf8Flag && IsValidUtf8(raw)) return std::string(raw);
  if (namesAreOem) return oemToUtf8(raw);
  return Cp1251ToUtf8(raw);
}

// A stored name ends at its first NUL, as names passed on as C strings do anyway.
inline std::string_view NameUpToNul(std::string_view raw) { return raw.substr(0, raw.find('\0')); }

// "/" between folder parts becomes the platform's separator.
inline std::string ToPlatformSeparators(std::string text, char delim) {
  if (delim != '/')
    for (char& c : text)
      if (c == '/') c = delim;
  return text;
}

// The Zip64 end record, when the classic one only carries its markers. Like other readers, it
// is taken from just in front of its locator, which lies just in front of the classic record.
struct Zip64End {
  uint32_t thisDisk = 0, directoryStartDisk = 0;
  uint64_t entries = 0, directorySize = 0, directoryOffset = 0;
  int64_t position = -1;  // of the Zip64 record, where the directory ends
};

inline bool ReadZip64End(std::FILE* f, int64_t endPosition, Zip64End& out) {
  constexpr int64_t kLocatorSize = 20, kRecordSize = 56;
  if (endPosition < kLocatorSize + kRecordSize) return false;
  unsigned char b[kRecordSize + kLocatorSize];
  if (!SeekTo(f, endPosition - kLocatorSize - kRecordSize) || !ReadExact(f, b, sizeof b)) return false;
  if (Get32(b) != 0x06064B50u || Get32(b + kRecordSize) != 0x07064B50u) return false;
  auto get64 = [&](int at) {
    return static_cast<uint64_t>(Get32(b + at)) | (static_cast<uint64_t>(Get32(b + at + 4)) << 32);
  };
  out.thisDisk = Get32(b + 16);
  out.directoryStartDisk = Get32(b + 20);
  out.entries = get64(32);
  out.directorySize = get64(40);
  out.directoryOffset = get64(48);
  out.position = endPosition - kLocatorSize - kRecordSize;
  return true;
}

// The sizes and local-header offset of an entry, taking the Zip64 extra field (id 1) where a
// 32-bit field holds its 0xFFFFFFFF marker. Values the extra field lacks stay as stored.
struct EntrySizes {
  uint64_t compressed = 0, uncompressed = 0, localOffset = 0;
};

inline EntrySizes ResolveSizes(uint32_t compressed, uint32_t uncompressed, uint32_t localOffset,
                               std::string_view extra) {
  EntrySizes r{compressed, uncompressed, localOffset};
  if (compressed != 0xFFFFFFFFu && uncompressed != 0xFFFFFFFFu && localOffset != 0xFFFFFFFFu) return r;
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  size_t i = 0;
  while (i + 4 <= extra.size()) {
    const uint16_t id = Get16(p + i), len = Get16(p + i + 2);
    if (i + 4 + len > extra.size()) break;
    if (id == 1) {
      size_t at = i + 4;
      const size_t end = at + len;
      auto take = [&](uint64_t& field) {
        if (at + 8 > end) return;
        field = static_cast<uint64_t>(Get32(p + at)) | (static_cast<uint64_t>(Get32(p + at + 4)) << 32);
        at += 8;
      };
      if (uncompressed == 0xFFFFFFFFu) take(r.uncompressed);
      if (compressed == 0xFFFFFFFFu) take(r.compressed);
      if (localOffset == 0xFFFFFFFFu) take(r.localOffset);
      break;
    }
    i += 4 + static_cast<size_t>(len);
  }
  return r;
}

}  // namespace pk::zipfile
