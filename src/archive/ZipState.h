// The archive component's state and the helpers its parts share; only the component's own
// files include this header.
#pragma once

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/Zip.h"
#include "util/MemoryBuffer.h"
#include "zipformat/ZipFormat.h"

namespace pk {

// Storage for the directory's records: where huge pages are advised (Linux), a directory of many
// thousands of entries otherwise pays a page fault for every 4 KiB of records it fills.
template <typename T>
struct DirectoryAllocator {
  using value_type = T;
  DirectoryAllocator() = default;
  template <typename U>
  DirectoryAllocator(const DirectoryAllocator<U>&) {}
  static bool Large(size_t n) { return n * sizeof(T) >= (size_t{1} << 20) && HugePagesAdvised(); }
  T* allocate(size_t n) {
    if (!Large(n)) return std::allocator<T>().allocate(n);
    return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (!Large(n)) return std::allocator<T>().deallocate(p, n);
    FreeLargeBlock(p);
  }
  template <typename U>
  bool operator==(const DirectoryAllocator<U>&) const {
    return true;
  }
};

struct TZip::State {
  std::string Path;
  bool NamesAreOem = false;
  std::vector<TFileInfo, DirectoryAllocator<TFileInfo>> Entries;
  TEOCHInfo EndRecord;
  int32_t DataOffset = 0;
  std::string RawComment;
  zipformat::ArchiveEnd End;
  // Folded name -> index of the first entry with that name; built on the first extraction.
  std::unordered_map<std::string, int32_t> NameIndex;
  bool NameIndexBuilt = false;
};

inline const std::string kTitle(kApplicationTitle);

// The pattern with its "%s" replaced by `value`.
inline std::string Substitute(const char* pattern, const std::string& value) {
  std::string out(pattern);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// The pattern with its "%d" replaced by `value`.
inline std::string Substitute(const char* pattern, int32_t value) {
  std::string out(pattern);
  const size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(value));
  return out;
}

inline int32_t ClampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace pk
