// The Zip format's records and the reading pipeline shared by the archive component and the
// unzip library.
#include "zipformat/ZipFormat.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "util/ByteReader.h"
#include "zipformat/ZipNames.h"

namespace pk::zipformat {
namespace {

// Turns raw archive bytes into header structs and checked positions. The position from
// FindEndRecord goes to ReadArchiveEnd, its result to LocateDirectory, and the Start found there
// opens the DirectoryStream that ReadCentralDirectory consumes. ParseLocalHeader, ResolveSizes and
// SizeIsPossible each work on one entry and share no state with that chain. Failures are reported
// through return values, and some outputs may be partly filled by then.
constexpr int64_t kZip64LocatorSize = 20, kZip64EndSize = 56;
constexpr uint32_t kZip64EndSignature = 0x06064B50, kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kMarker32 = 0xFFFFFFFFu;
constexpr uint16_t kMarker16 = 0xFFFF;

uint32_t Get32(const unsigned char* p) { return ByteReader(p, 4).U32(); }

// One read covers both records: with the classic record at 1000, it starts at 924 and expects the
// locator at 980. The offset stored in the locator is not consulted.
bool ReadZip64End(ByteSource& source, int64_t endPosition, Zip64End& out) {
  if (endPosition < kZip64LocatorSize + kZip64EndSize) return false;
  unsigned char b[kZip64EndSize + kZip64LocatorSize];
  if (!source.ReadAt(endPosition - kZip64LocatorSize - kZip64EndSize, b, sizeof b)) return false;
  ByteReader r(b, sizeof b);
  if (r.U32() != kZip64EndSignature) return false;
  r.Skip(12);  // record size, versions
  out.ThisDisk = r.U32();
  out.DirectoryStartDisk = r.U32();
  r.Skip(8);  // entries on this disk
  out.Entries = r.U64();
  out.DirectorySize = r.U64();
  out.DirectoryOffset = r.U64();
  // Most of `out` is already filled when this check fails, so the caller has to discard it.
  if (r.U32() != kZip64LocatorSignature) return false;
  out.Position = endPosition - kZip64LocatorSize - kZip64EndSize;
  return true;
}

}  // namespace

EndSearch FindEndRecord(ByteSource& source, int64_t& position) {
  position = -1;
  const int64_t size = source.Size();
  // An unknown size, -1, is below the minimum too, and must be reported as a read error rather
  // than as a missing record.
  if (size < kEndRecordSize) return size < 0 ? EndSearch::ReadError : EndSearch::NotFound;
  unsigned char tail[kEndRecordSize];
  if (!source.ReadAt(size - kEndRecordSize, tail, sizeof tail)) return EndSearch::ReadError;
  if (Get32(tail) == kEndSignature) {
    position = size - kEndRecordSize;
    return EndSearch::Found;
  }
  const int64_t n = std::min<int64_t>(size, kEndScanWindow);
  std::vector<unsigned char> window(static_cast<size_t>(n));
  if (!source.ReadAt(size - n, window.data(), window.size())) return EndSearch::ReadError;
  // Going backwards makes the last signature win. Starting kEndRecordSize before the end leaves
  // room for a whole record at each hit. With a size of 100000 the window begins at 34465, so a
  // hit at i = 65000 gives position 99465.
  for (int64_t i = n - kEndRecordSize; i >= 0; --i) {
    if (Get32(window.data() + i) == kEndSignature) {
      position = size - n + i;
      return EndSearch::Found;
    }
  }
  return EndSearch::NotFound;
}

// The signature is skipped, not checked, so `position` should come from FindEndRecord. Absent
// Zip64 records are no failure.
bool ReadArchiveEnd(ByteSource& source, int64_t position, ArchiveEnd& out) {
  out = ArchiveEnd{};
  unsigned char b[kEndRecordSize];
  if (position < 0 || !source.ReadAt(position, b, sizeof b)) return false;
  ByteReader r(b, sizeof b);
  EndRecord& e = out.Record;
  r.Skip(4);
  e.Position = position;
  e.ThisDisk = r.U16();
  e.DirectoryStartDisk = r.U16();
  e.EntriesOnThisDisk = r.U16();
  e.TotalEntries = r.U16();
  e.DirectorySize = r.U32();
  e.DirectoryOffset = r.U32();
  e.CommentLength = r.U16();
  if (!ReadZip64End(source, position, out.Zip64)) out.Zip64 = Zip64End{};
  if (out.Zip64.Position >= 0) {
    // Capping keeps a large disk number nonzero: 70000 becomes 65535, where a plain cast would
    // give 4464.
    auto capped = [](uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, kMarker16)); };
    if (e.ThisDisk == kMarker16) e.ThisDisk = capped(out.Zip64.ThisDisk);
    if (e.DirectoryStartDisk == kMarker16) e.DirectoryStartDisk = capped(out.Zip64.DirectoryStartDisk);
    // This must follow the marker replacement: a single-disk archive whose classic field holds
    // 0xFFFF would otherwise look spanned and lose its Zip64 values.
    if (e.ThisDisk != 0) out.Zip64 = Zip64End{};
  }
  return true;
}

std::string ReadEndComment(ByteSource& source, const EndRecord& record) {
  std::string comment(record.CommentLength, '\0');
  if (!source.ReadAt(record.Position + kEndRecordSize, comment.data(), comment.size())) comment.clear();
  return comment;
}

bool LocateDirectory(const ArchiveEnd& end, DirectoryPlace& out) {
  const EndRecord& e = end.Record;
  out = DirectoryPlace{};
  out.Spanned = e.ThisDisk != 0;
  out.End = e.Position;
  out.Entries = e.TotalEntries;
  out.Size = e.DirectorySize;
  out.Offset = e.DirectoryOffset;
  if (end.Zip64.Position >= 0) {
    out.End = end.Zip64.Position;
    out.Entries = end.Zip64.Entries;
    out.Size = end.Zip64.DirectorySize;
    out.Offset = end.Zip64.DirectoryOffset;
  }
  // 64-bit values from a Zip64 record can describe no file at all; they must not reach the sums.
  constexpr auto kLimit = static_cast<uint64_t>(INT64_MAX / 2);
  // With both values at most half of INT64_MAX, the casts below fit and their sums and differences
  // cannot overflow.
  if (out.Size > kLimit || out.Offset > kLimit) return false;
  // End is a position on the last disk while the directory may start on an earlier one, so the two
  // cannot be compared here.
  if (out.Spanned) {
    out.Start = static_cast<int64_t>(out.Offset);
    return true;
  }
  if (out.Size > static_cast<uint64_t>(out.End)) return false;
  // Start is counted back from the end, not taken from the stored offset. With End 5000, Size 800
  // and Offset 3200, Start is 4200 and Shift 1000.
  out.Start = out.End - static_cast<int64_t>(out.Size);
  out.Shift = out.Start - static_cast<int64_t>(out.Offset);
  return true;
}

// Only the source's address is kept, so the source must outlive its use here. Plain new leaves the
// buffer uninitialised; make_unique would zero it and touch every page.
DirectoryStream::DirectoryStream(ByteSource& source, int64_t start, std::function<ByteSource*()> nextDisk)
    : source_(&source),
      size_(source.Size()),
      position_(start),
      nextDisk_(std::move(nextDisk)),
      buffer_(new unsigned char[kCapacity]) {}

DirectoryStream::~DirectoryStream() = default;

// The returned pointer holds only until the next Take, which may move or overwrite the buffer.
const unsigned char* DirectoryStream::Take(size_t n, bool headerStart) {
  static_assert(kCapacity >= kCentralHeaderSize + 3 * size_t{0xFFFF} + kRead, "a header and a read's worth fit");
  while (end_ - next_ < n) {
    std::memmove(buffer_.get(), buffer_.get() + next_, end_ - next_);
    end_ -= next_;
    next_ = 0;
    // One read's worth, or what this take still lacks when that is more; at most what is left.
    const size_t lacking = n - end_;
    // The clamp turns an unknown size (-1) or an exhausted source into 0, which then counts as the
    // end of this disk.
    const auto want =
        static_cast<size_t>(std::clamp<int64_t>(size_ - position_, 0, static_cast<int64_t>(std::max(kRead, lacking))));
    // A failed read changes neither end_ nor position_, so it is handled like running out of
    // bytes.
    if (want > 0 && position_ >= 0 && source_->ReadAt(position_, buffer_.get() + end_, want)) {
      end_ += want;
      position_ += static_cast<int64_t>(want);
    }
    if (end_ >= n) break;
    if (!headerStart) return nullptr;
    ByteSource* next = nextDisk_ ? nextDisk_() : nullptr;
    if (!next) return nullptr;
    source_ = next;
    size_ = next->Size();
    position_ = 0;
    // Leftover bytes too few for a header are dropped with the old disk. The loop then tries
    // again, so an empty disk leads on to the one after it.
    next_ = end_ = 0;
  }
  const unsigned char* p = buffer_.get() + next_;
  next_ += n;
  return p;
}

// Headers before a bad one have already been visited when this returns false. With a count of 0,
// `namesAreOem` is left as it was.
bool ReadCentralDirectory(DirectoryStream& in, uint64_t count, bool& namesAreOem,
                          const std::function<void(const CentralHeader&)>& visit) {
  for (uint64_t i = 0; i < count; ++i) {
    const unsigned char* fixed = in.Take(kCentralHeaderSize, true);
    if (!fixed) return false;
    ByteReader r(fixed, kCentralHeaderSize);
    if (r.U32() != kCentralSignature) return false;
    CentralHeader h;
    h.VersionMadeBy = r.U16();
    h.VersionNeeded = r.U16();
    h.Flags = r.U16();
    h.CompressionMethod = r.U16();
    h.ModTime = r.U16();
    h.ModDate = r.U16();
    h.Crc32 = r.U32();
    h.CompressedSize = r.U32();
    h.UncompressedSize = r.U32();
    h.FileNameLength = r.U16();
    h.ExtraFieldLength = r.U16();
    h.FileCommentLength = r.U16();
    h.DiskNumberStart = r.U16();
    h.InternalAttributes = r.U16();
    h.ExternalAttributes = r.U32();
    h.LocalHeaderOffset = r.U32();
    // Set before the first visit, so the visitor can already decode names with it.
    if (i == 0) namesAreOem = HostNamesAreOem(h.VersionMadeBy);
    const size_t length = size_t{h.FileNameLength} + h.ExtraFieldLength + h.FileCommentLength;
    // This may move the bytes behind `fixed`, so all fixed fields are copied out first. A length
    // of 0 still gives a non-null pointer.
    const unsigned char* texts = in.Take(length, false);
    if (!texts) return false;
    ByteReader t(texts, length);
    h.FileName = t.Bytes(h.FileNameLength);
    h.ExtraField = t.Bytes(h.ExtraFieldLength);
    h.FileComment = t.Bytes(h.FileCommentLength);
    // The header's text views last only until the next Take; a visitor must copy what it keeps.
    visit(h);
  }
  return true;
}

bool ParseLocalHeader(const unsigned char* bytes, LocalHeader& out) {
  ByteReader r(bytes, kLocalHeaderSize);
  if (r.U32() != kLocalSignature) return false;
  out.VersionNeeded = r.U16();
  out.Flags = r.U16();
  out.CompressionMethod = r.U16();
  out.ModTime = r.U16();
  out.ModDate = r.U16();
  out.Crc32 = r.U32();
  out.CompressedSize = r.U32();
  out.UncompressedSize = r.U32();
  out.FileNameLength = r.U16();
  out.ExtraFieldLength = r.U16();
  return true;
}

EntrySizes ResolveSizes(uint32_t compressed, uint32_t uncompressed, uint32_t localOffset, std::string_view extra) {
  EntrySizes sizes{compressed, uncompressed, localOffset};
  if (compressed != kMarker32 && uncompressed != kMarker32 && localOffset != kMarker32) return sizes;
  ByteReader fields(extra);
  while (fields.left() >= 4) {
    const uint16_t id = fields.U16(), length = fields.U16();
    // A field claiming more bytes than remain ends the walk, leaving the stored values, markers
    // included.
    if (fields.left() < length) break;
    if (id != 1) {
      fields.Skip(length);
      continue;
    }
    // Only the values whose classic field holds the marker are present, in this order.
    ByteReader values(fields.Bytes(length));
    auto take = [&](uint64_t& field) {
      if (values.left() >= 8) field = values.U64();
    };
    // If only the uncompressed size and the offset hold markers, a 16-byte field supplies those
    // two in turn and the compressed size stays as stored.
    if (uncompressed == kMarker32) take(sizes.Uncompressed);
    if (compressed == kMarker32) take(sizes.Compressed);
    if (localOffset == kMarker32) take(sizes.LocalOffset);
    break;
  }
  return sizes;
}

bool SizeIsPossible(uint16_t method, bool encrypted, const EntrySizes& sizes) {
  const uint64_t header = encrypted ? 12 : 0;
  const uint64_t data = sizes.Compressed >= header ? sizes.Compressed - header : 0;
  if (method == 0) return sizes.Compressed >= header && data == sizes.Uncompressed;
  // Rounding the division up avoids a multiplication that could overflow: 2065 bytes of output
  // need at least 3 bytes of data.
  if (method == 8)
    return sizes.Uncompressed / kDeflateMaxExpansion + (sizes.Uncompressed % kDeflateMaxExpansion != 0) <= data;
  return true;
}

}  // namespace pk::zipformat
