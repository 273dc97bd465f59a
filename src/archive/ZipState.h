// The archive component's state; only the component's own files include this header.
#pragma once

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/Zip.h"
#include "platform/FileAccess.h"
#include "util/MemoryBuffer.h"
#include "zipformat/ZipFormat.h"

namespace pk {

struct TZip::State {
  std::string Path;
  InputFile::Identity Archive;  // the file the directory was read from
  bool NamesAreOem = false;
  // A directory of many thousands of entries is filled at once.
  std::vector<TFileInfo, LargeBlockAllocator<TFileInfo>> Entries;
  TEOCHInfo EndRecord;
  int32_t DataOffset = 0;
  std::string RawComment;
  zipformat::ArchiveEnd End;
  // Folded name -> index of the first entry with that name; built on the first extraction.
  std::unordered_map<std::string, int32_t> NameIndex;
  bool NameIndexBuilt = false;
  bool DirectoryCancelled = false;  // a disk's prompt was cancelled while the directory was read
};

// The state's positions and counters are 32-bit: a value beyond stays at the nearest end
// instead of wrapping.
inline int32_t ClampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace pk
