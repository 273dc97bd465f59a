// The unzip library's kept directory: the parsed directory of the last archive, read through the
// Zip format's pipeline and kept for the next call while the archive stays the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileAccess.h"

namespace pk::unzdll::engine {

// One entry as the library needs it.
struct Entry {
  std::string Name;        // UTF-8, platform separators: the form the caller asks for
  std::string StoredName;  // the name's bytes as the directory holds them
  uint16_t Flags = 0, Method = 0, ModTime = 0;
  uint32_t Crc = 0;
  uint64_t Compressed = 0, Uncompressed = 0;
  int64_t LocalHeader = 0;  // absolute file position
};

// The parsed directory of the last archive, kept while the file keeps its size and time and
// the requested entry's local header still agrees with it.
struct KeptDirectory {
  std::string Path;
  uint64_t Size = 0;
  int64_t Time = 0;
  std::vector<Entry> Entries;
  std::unordered_map<std::string, uint32_t> ByName;  // folded name -> first entry
};

// The directory of the archive open as `file` at `path`, with the archive's size. With
// `mayReuse`, the kept one when the file's size and time are unchanged (`reused` says so);
// otherwise it is read and kept. Null with the reason in `error` when it cannot be read.
std::shared_ptr<const KeptDirectory> LoadDirectory(const InputFile& file, const std::string& path, bool mayReuse,
                                                   uint64_t& size, bool& reused, std::string& error);

// Whether the local header at the entry's place names the same entry with the same method and,
// where the header carries them, the same CRC and compressed size. An archive replaced by
// another of the same size and time fails this, and its directory is read again.
bool LocalHeaderAgrees(const Entry& e, const InputFile& f);

}  // namespace pk::unzdll::engine
