// libFuzzer target: the Zip format pipeline on arbitrary archive bytes held in memory, without
// the file system in between: end and Zip64 records, the directory's place, every central
// header, the names, the sizes and the local header each one points at.
#include <cstdint>
#include <string>
#include <string_view>

#include "../tests/zipformat/MemorySource.h"
#include "zipformat/ZipFormat.h"
#include "zipformat/ZipNames.h"

using namespace pk::zipformat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pk::test::MemorySource source(bytes);
  int64_t position = -1;
  if (FindEndRecord(source, position) != EndSearch::Found) return 0;
  ArchiveEnd end;
  if (!ReadArchiveEnd(source, position, end)) return 0;
  (void)DecodeText(ReadEndComment(source, end.Record), false, true);
  DirectoryPlace place;
  if (!LocateDirectory(end, place)) return 0;
  // A spanned archive's next disk: the same bytes again, read from their start, twice at most.
  pk::test::MemorySource disk(bytes);
  int disks = 0;
  DirectoryStream stream(source, place.Start, [&]() -> ByteSource* { return ++disks <= 2 ? &disk : nullptr; });
  bool namesAreOem = false;
  ReadCentralDirectory(stream, place.Entries, namesAreOem, [&](const CentralHeader& h) {
    (void)EntryName(h, namesAreOem);
    (void)EntryComment(h, namesAreOem);
    const EntrySizes sizes = ResolveSizes(h.CompressedSize, h.UncompressedSize, h.LocalHeaderOffset, h.ExtraField);
    (void)SizeIsPossible(h.CompressionMethod, (h.Flags & kFlagEncrypted) != 0, sizes);
    // The local header as the unzip library finds it: at the stored offset moved by the shift.
    // The offset is checked against the size before the shift is added: a stored offset near
    // 2^63 would overflow the sum.
    if (sizes.LocalOffset > size) return;
    const auto at = static_cast<int64_t>(sizes.LocalOffset) + place.Shift;
    unsigned char local[kLocalHeaderSize];
    LocalHeader header;
    if (at >= 0 && source.ReadAt(at, local, sizeof local)) (void)ParseLocalHeader(local, header);
  });
  return 0;
}
