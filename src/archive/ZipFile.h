// Small file helpers shared by the archive component and the unzip library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <share.h>
#endif

#include "util/CodePage.h"

namespace pk::zipfile {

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

}  // namespace pk::zipfile
