// The unzip library's kept directory.
#include "unzdll/KeptDirectory.h"

#include <algorithm>
#include <mutex>

#include "unzdll/Unzip.h"
#include "util/CodePage.h"
#include "zipformat/ZipFormat.h"
#include "zipformat/ZipNames.h"

namespace pk::unzdll::engine {
namespace {

using namespace zipformat;

// Keeps at most one parsed directory, shared by all callers in the process. LoadDirectory stamps
// the open file, then hands back the kept directory or parses a new one that takes its place. A
// caller given a reused one checks its entry with LocalHeaderAgrees and, if that fails, loads
// again with `mayReuse` false. The lock guards only the pointer: a directory is const once
// published, and its shared ownership keeps it alive for callers still using it after a
// replacement.
std::mutex gCacheLock;
std::shared_ptr<const KeptDirectory> gCache;

// Reads the directory through the same pipeline as the archive component, so both see the
// same entries.
std::shared_ptr<const KeptDirectory> ReadDirectory(const InputFile& file, const std::string& path, uint64_t size,
                                                   int64_t time, std::string& error) {
  FileSource source(file);
  int64_t endPosition = -1;
  switch (FindEndRecord(source, endPosition)) {
    case EndSearch::Found:
      break;
    case EndSearch::NotFound:
      error = "no end of central directory";
      return nullptr;
    case EndSearch::ReadError:
      error = "cannot read the archive";
      return nullptr;
  }
  ArchiveEnd end;
  if (!ReadArchiveEnd(source, endPosition, end)) {
    error = "cannot read the archive";
    return nullptr;
  }
  if (end.Record.ThisDisk != 0 || end.Record.DirectoryStartDisk != 0) {
    error = "spanned archives are not supported";
    return nullptr;
  }
  DirectoryPlace place;
  if (!LocateDirectory(end, place)) {
    error = "central directory size exceeds the archive";
    return nullptr;
  }
  auto d = std::make_shared<KeptDirectory>();
  d->Path = path;
  d->Size = size;
  d->Time = time;
  const uint64_t room = size - static_cast<uint64_t>(place.Start);
  // The entry count comes from the archive and may be damaged, so the reservation is capped by the
  // headers that fit: with 460 bytes of room and 46-byte headers, a claimed 60000 reserves 10.
  const auto plausible = static_cast<size_t>(std::min<uint64_t>(place.Entries, room / kCentralHeaderSize));
  d->Entries.reserve(plausible);
  d->ByName.reserve(plausible);
  bool namesAreOem = false;
  DirectoryStream stream(source, place.Start);
  const bool complete = ReadCentralDirectory(stream, place.Entries, namesAreOem, [&](const CentralHeader& c) {
    Entry e;
    e.Flags = c.Flags;
    e.Method = c.CompressionMethod;
    e.ModTime = c.ModTime;
    e.Crc = c.Crc32;
    const EntrySizes sizes = ResolveSizes(c.CompressedSize, c.UncompressedSize, c.LocalHeaderOffset, c.ExtraField);
    e.Compressed = sizes.Compressed;
    e.Uncompressed = sizes.Uncompressed;
    // A Zip64 offset is 64-bit: one beyond the file is damage, and is kept out of the sum.
    e.LocalHeader = sizes.LocalOffset < size ? static_cast<int64_t>(sizes.LocalOffset) + place.Shift : -1;
    e.StoredName = c.FileName;
    e.Name = EntryName(c, namesAreOem);
    // The size before push_back is the index this entry is about to get, so the order of these two
    // lines matters. emplace leaves an existing key alone: of names that fold alike, the first
    // wins.
    d->ByName.emplace(FoldCase(e.Name), static_cast<uint32_t>(d->Entries.size()));
    d->Entries.push_back(std::move(e));
  });
  if (!complete) {
    error = "damaged central directory";
    return nullptr;
  }
  return d;
}

}  // namespace

std::shared_ptr<const KeptDirectory> LoadDirectory(const InputFile& f, const std::string& path, bool mayReuse,
                                                   uint64_t& size, bool& reused, std::string& error) {
  int64_t time = 0;
  reused = false;
  if (!f.Stamp(size, time)) {
    error = "cannot read the archive";
    return nullptr;
  }
  if (mayReuse) {
    std::lock_guard<std::mutex> lock(gCacheLock);
    if (gCache && gCache->Path == path && gCache->Size == size && gCache->Time == time) {
      reused = true;
      return gCache;
    }
  }
  // Parsing runs outside the lock, so two threads may both parse and the later one to finish is
  // kept. A failed parse leaves the previous directory in place.
  auto d = ReadDirectory(f, path, size, time, error);
  if (d) {
    std::lock_guard<std::mutex> lock(gCacheLock);
    gCache = d;
  }
  return d;
}

bool LocalHeaderAgrees(const Entry& e, const InputFile& f) {
  std::string local(static_cast<size_t>(kLocalHeaderSize) + e.StoredName.size(), '\0');
  if (e.LocalHeader < 0 || !f.ReadAt(e.LocalHeader, local.data(), local.size())) return false;
  LocalHeader h;
  if (!ParseLocalHeader(reinterpret_cast<const unsigned char*>(local.data()), h) || h.CompressionMethod != e.Method ||
      h.FileNameLength != e.StoredName.size() || local.compare(kLocalHeaderSize, std::string::npos, e.StoredName) != 0)
    return false;
  if (h.Flags & kFlagDataDescriptor) return true;  // CRC and sizes follow the data
  // 0xFFFFFFFF in the 32-bit field means the real size is in the Zip64 extra field, which is not
  // read here; the CRC must still match.
  return h.Crc32 == e.Crc && (h.CompressedSize == 0xFFFFFFFFu || h.CompressedSize == e.Compressed);
}

void ForgetDirectory() noexcept {
  std::lock_guard<std::mutex> lock(gCacheLock);
  // Drops only the cache's own reference; the next load parses afresh.
  gCache.reset();
}

}  // namespace pk::unzdll::engine
