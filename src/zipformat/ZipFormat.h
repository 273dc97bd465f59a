// The Zip format as both the archive component and the unzip library read it: the records, and
// one pipeline of named steps: find the end record, read it and the Zip64 records in front of
// it, locate the directory and check it against the file, then walk the central headers.
// Nothing here asks the user or keeps state; the callers add disk prompts and their messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileAccess.h"

namespace pk::zipformat {

inline constexpr uint32_t kEndSignature = 0x06054B50;
inline constexpr uint32_t kCentralSignature = 0x02014B50;
inline constexpr uint32_t kLocalSignature = 0x04034B50;
inline constexpr int kEndRecordSize = 22;
inline constexpr int kCentralHeaderSize = 46;
inline constexpr int kLocalHeaderSize = 30;
inline constexpr int64_t kEndScanWindow = 65535;
// The most output one byte of a deflate stream can give: a 258-byte match coded in two bits.
inline constexpr uint64_t kDeflateMaxExpansion = 1032;

inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;  // CRC and sizes follow the data
inline constexpr uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr uint16_t kFlagUtf8 = 0x0800;

// The archive's bytes by position, as the pipeline reads them.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The length in bytes; -1 when it cannot be taken.
  virtual int64_t Size() = 0;
  // False unless all n bytes at `position` were read.
  virtual bool ReadAt(int64_t position, void* out, size_t n) = 0;
};

// An open file as a ByteSource.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const InputFile& file) : file_(&file) {}
  int64_t Size() override { return file_->Size(); }
  bool ReadAt(int64_t position, void* out, size_t n) override { return file_->ReadAt(position, out, n); }

 private:
  const InputFile* file_;
};

// The end-of-central-directory record, with the disk numbers that a Zip64 record in front of
// it resolves (a classic field holding its 0xFFFF marker takes the Zip64 value, capped).
struct EndRecord {
  int64_t Position = -1;
  uint16_t ThisDisk = 0, DirectoryStartDisk = 0, EntriesOnThisDisk = 0, TotalEntries = 0;
  uint32_t DirectorySize = 0, DirectoryOffset = 0;
  uint16_t CommentLength = 0;
};

// The Zip64 end record, when the classic one only carries its markers. Like other readers, it
// is taken from just in front of its locator, which lies just in front of the classic record.
struct Zip64End {
  uint32_t ThisDisk = 0, DirectoryStartDisk = 0;
  uint64_t Entries = 0, DirectorySize = 0, DirectoryOffset = 0;
  int64_t Position = -1;  // of the Zip64 record, where the directory ends; -1 when there is none
};

// The records at the archive's end, as FindEndRecord and ReadArchiveEnd find them.
struct ArchiveEnd {
  EndRecord Record;
  Zip64End Zip64;  // left empty on a spanned archive, whose disks have no Zip64 records here
  // The number of entries the records give.
  uint64_t Entries() const { return Zip64.Position >= 0 ? Zip64.Entries : Record.TotalEntries; }
};

enum class EndSearch { Found, NotFound, ReadError };

// The position of the last end record in the archive's last 64 KiB (the record and the
// largest comment), trying the very end first.
EndSearch FindEndRecord(ByteSource& source, int64_t& position);

// The end record at `position` and the Zip64 records in front of it. False when
// the record cannot be read.
bool ReadArchiveEnd(ByteSource& source, int64_t position, ArchiveEnd& out);

// The end record's comment bytes; empty when the file ends before the comment does.
std::string ReadEndComment(ByteSource& source, const EndRecord& record);

// Where the central directory lies.
struct DirectoryPlace {
  bool Spanned = false;  // the end record is not on the first disk
  uint64_t Entries = 0, Size = 0, Offset = 0;
  int64_t End = 0;    // where the directory ends: the Zip64 record, or else the end record
  int64_t Start = 0;  // where its first header is read: on the start disk of a spanned archive
  // Bytes in front of the archive that the stored offsets do not count (a self-extractor's
  // program); 0 on a spanned archive.
  int64_t Shift = 0;
};

// The directory's place, checked against the records: false when its size or offset
// cannot describe this file (a directory larger than what lies in front of its end, an offset
// beyond any file).
bool LocateDirectory(const ArchiveEnd& end, DirectoryPlace& out);

// One central header; the three texts point into the bytes the walk was given.
struct CentralHeader {
  uint16_t VersionMadeBy = 0, VersionNeeded = 0, Flags = 0, CompressionMethod = 0, ModTime = 0, ModDate = 0;
  uint32_t Crc32 = 0, CompressedSize = 0, UncompressedSize = 0;
  uint16_t FileNameLength = 0, ExtraFieldLength = 0, FileCommentLength = 0, DiskNumberStart = 0, InternalAttributes = 0;
  uint32_t ExternalAttributes = 0, LocalHeaderOffset = 0;
  std::string_view FileName, ExtraField, FileComment;  // raw bytes
};

// The directory's bytes in order, from its start, taken in reads of many headers each. A header
// with its three fields fits in the buffer; its pages are touched only as far as the reads fill
// it, since a first touch of a page costs more than a read call.
class DirectoryStream {
 public:
  // `nextDisk` gives the source of the next disk of a spanned archive, read from its start, when
  // a header would begin beyond the end of this one; null (or no function) ends the directory.
  DirectoryStream(ByteSource& source, int64_t start, std::function<ByteSource*()> nextDisk = {});
  ~DirectoryStream();
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  // The next n bytes, or null when the directory ends first. Only a header may begin on the
  // next disk; its three fields never cross one.
  const unsigned char* Take(size_t n, bool headerStart);

 private:
  static constexpr size_t kCapacity = size_t{512} << 10;
  static constexpr size_t kRead = size_t{64} << 10;
  ByteSource* source_;
  int64_t size_;
  int64_t position_;
  std::function<ByteSource*()> nextDisk_;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t next_ = 0, end_ = 0;
};

// Reads `count` central headers in order and hands each to `visit`. The first header
// decides `namesAreOem`, whether the archive's names are in the OEM code page. False at the
// first header that is missing, cut short or without its signature.
bool ReadCentralDirectory(DirectoryStream& in, uint64_t count, bool& namesAreOem,
                          const std::function<void(const CentralHeader&)>& visit);

// The fixed part of a local header.
struct LocalHeader {
  uint16_t VersionNeeded = 0, Flags = 0, CompressionMethod = 0, ModTime = 0, ModDate = 0;
  uint32_t Crc32 = 0, CompressedSize = 0, UncompressedSize = 0;
  uint16_t FileNameLength = 0, ExtraFieldLength = 0;
};

// The kLocalHeaderSize bytes of a local header; false without its signature.
bool ParseLocalHeader(const unsigned char* bytes, LocalHeader& out);

// The sizes and local-header offset of an entry, taking the Zip64 extra field (id 1) where a
// 32-bit field holds its 0xFFFFFFFF marker. Values the extra field lacks stay as stored.
struct EntrySizes {
  uint64_t Compressed = 0, Uncompressed = 0, LocalOffset = 0;
};
EntrySizes ResolveSizes(uint32_t compressed, uint32_t uncompressed, uint32_t localOffset, std::string_view extra);

// Whether the data can produce the declared size: stored data is exactly the entry (behind the
// 12-byte encryption header when encrypted); deflate cannot expand beyond 1032 to 1. Other
// methods are left to the inflater, which refuses them.
bool SizeIsPossible(uint16_t method, bool encrypted, const EntrySizes& sizes);

}  // namespace pk::zipformat
