// The Zip format pipeline over archive bytes in memory: end records, Zip64 records, the
// directory's place, the walk over the central headers, and the sizes an entry may declare.
#include "zipformat/ZipFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemorySource.h"
#include "TestSupport.h"

namespace pk::zipformat {
namespace {

using test::BuildZip;
using test::MemorySource;
using test::Put16;
using test::Put32;
using test::Put64;
using test::ZipEntryRow;
using test::ZipLayout;

// In the Zip format a field filled with ones says that its value did not fit and stands in the
// Zip64 record: 65535 for a 16-bit field, 4294967295 for a 32-bit one.
constexpr uint16_t kM16 = 0xFFFF;
constexpr uint32_t kM32 = 0xFFFFFFFFu;

// The members follow the stored order, because some cases fill them by position. The defaults give
// the end record of an empty archive on a single disk.
struct EndFields {
  uint16_t thisDisk = 0, startDisk = 0, onDisk = 0, total = 0;
  uint32_t size = 0, offset = 0;
  uint16_t commentLength = 0;
};

// Gives 22 bytes: 4 of signature, 8 for the disk and entry fields, 8 for size and offset, 2 for
// the comment length. The comment itself is not written; a case appends its own, so the length and
// the bytes that follow can be set independently.
std::string EndBytes(const EndFields& f) {
  std::string out;
  Put32(out, kEndSignature);
  Put16(out, f.thisDisk);
  Put16(out, f.startDisk);
  Put16(out, f.onDisk);
  Put16(out, f.total);
  Put32(out, f.size);
  Put32(out, f.offset);
  Put16(out, f.commentLength);
  return out;
}

// An end record whose fields all hold the markers that send the reader to the Zip64 record.
const EndFields kMarkers{kM16, kM16, kM16, kM16, kM32, kM32, 0};

// Members the record and the locator share are given once. Both records are written from one set
// of values, so a case that needs them to disagree cuts and joins the bytes itself.
struct Zip64Fields {
  uint32_t thisDisk = 0, startDisk = 0;
  uint64_t entries = 0, size = 0, offset = 0;
  uint64_t locatorOffset = 0;  // where the locator says the record is
  std::string between{};       // bytes between the record and its locator
};

// Lays out 56 bytes of record, then `between`, then 20 bytes of locator. With nothing between them
// that is 76 bytes, and the cases below rely on it: they cut at 56 to reach the locator and at 60
// to get past its signature.
std::string Zip64Bytes(const Zip64Fields& f) {
  std::string out;
  Put32(out, 0x06064B50);
  // The record's size field leaves out the signature and itself, 12 bytes in front: 56 - 12 = 44.
  // Bytes in `between` are counted as part of the record, so 8 of them make it 52.
  Put64(out, 44 + f.between.size());
  Put16(out, 45);
  Put16(out, 45);
  Put32(out, f.thisDisk);
  Put32(out, f.startDisk);
  // The count is stored twice, once for this disk and once for the whole archive; the two are
  // equal here.
  Put64(out, f.entries);
  Put64(out, f.entries);
  Put64(out, f.size);
  Put64(out, f.offset);
  out += f.between;
  Put32(out, 0x07064B50);
  Put32(out, f.thisDisk);
  Put64(out, f.locatorOffset);
  // Disks are numbered from 0 while this field is their total, so a last disk 0 gives 1.
  Put32(out, f.thisDisk + 1);
  return out;
}

TEST(ZipFormatTest, FindEndRecordTakesTheSignatureNearestTheEnd) {
  const std::string pad(10, 'x'), end = EndBytes({});
  const std::string signature("PK\x05\x06", 4);
  struct Case {
    const char* what;
    std::string bytes;
    EndSearch result;
    int64_t position;
  };
  // The search covers the last 65535 bytes: a 22-byte record with a comment of 65513 just fits,
  // one more byte puts its signature out of reach. The nearest signature wins even inside a
  // comment: 10 of padding and 22 of record put the false one at 32, with 23 bytes from there to
  // the end, enough for a record. At 21 bytes it is passed over and the search goes on back to 10.
  const Case cases[] = {
      {"an empty file", "", EndSearch::NotFound, -1},
      {"a record cut to 21 bytes", end.substr(0, 21), EndSearch::NotFound, -1},
      {"a record that is the whole file", end, EndSearch::Found, 0},
      {"a record at the very end", pad + end, EndSearch::Found, 10},
      {"a record and its comment", pad + EndBytes({.commentLength = 100}) + std::string(100, 'c'), EndSearch::Found,
       10},
      {"a signature in the comment, 23 bytes from the end",
       pad + EndBytes({.commentLength = 23}) + signature + std::string(19, 'c'), EndSearch::Found, 32},
      {"a signature in the last 21 bytes is no record",
       pad + EndBytes({.commentLength = 21}) + signature + std::string(17, 'c'), EndSearch::Found, 10},
      {"a cut record alone", pad + end.substr(0, 21), EndSearch::NotFound, -1},
      {"no signature at all", std::string(70000, 'x'), EndSearch::NotFound, -1},
      {"the longest comment the window reaches", pad + EndBytes({.commentLength = 65513}) + std::string(65513, 'c'),
       EndSearch::Found, 10},
      {"a comment one byte longer", pad + EndBytes({.commentLength = 65514}) + std::string(65514, 'c'),
       EndSearch::NotFound, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(c.bytes);
    // A value that is no expected answer, so the cases without a record prove that the call itself
    // stores -1.
    int64_t position = 123;
    EXPECT_EQ(FindEndRecord(source, position), c.result);
    EXPECT_EQ(position, c.position);
  }
}

TEST(ZipFormatTest, FindEndRecordTellsAReadErrorFromAMissingRecord) {
  // A sizeless source fails before there is anything to read, an unreadable one at the read. Both
  // hold a sound end record, so NotFound would be a wrong answer about the archive.
  MemorySource sizeless(EndBytes({}));
  sizeless.sizeless = true;
  MemorySource unreadable(EndBytes({}) + std::string(100, 'c'));
  unreadable.failReads = true;
  for (MemorySource* source : {&sizeless, &unreadable}) {
    int64_t position = 0;
    EXPECT_EQ(FindEndRecord(*source, position), EndSearch::ReadError);
    EXPECT_EQ(position, -1);
  }
}

TEST(ZipFormatTest, ReadArchiveEndTakesTheClassicFields) {
  // Each field gets a different value, so two fields read in the wrong order cannot pass. The text
  // after the record is exactly the 9 bytes its length declares.
  const std::string bytes = std::string(10, 'x') + EndBytes({1, 2, 3, 4, 0x11223344, 0x55667788, 9}) + "comment..";
  MemorySource source(bytes);
  ArchiveEnd end;
  ASSERT_TRUE(ReadArchiveEnd(source, 10, end));
  const EndRecord& r = end.Record;
  EXPECT_EQ(r.Position, 10);
  EXPECT_EQ(r.ThisDisk, 1);
  EXPECT_EQ(r.DirectoryStartDisk, 2);
  EXPECT_EQ(r.EntriesOnThisDisk, 3);
  EXPECT_EQ(r.TotalEntries, 4);
  EXPECT_EQ(r.DirectorySize, 0x11223344u);
  EXPECT_EQ(r.DirectoryOffset, 0x55667788u);
  EXPECT_EQ(r.CommentLength, 9);
  EXPECT_EQ(end.Zip64.Position, -1);
  EXPECT_EQ(end.Entries(), 4u);
  EXPECT_EQ(ReadEndComment(source, r), "comment..");

  // A comment that the file does not hold whole is none; a record the file cuts is refused.
  MemorySource cut(bytes.substr(0, bytes.size() - 1));
  // The cut file holds 8 of the 9 declared bytes. The answer is an empty comment, not the part
  // that is there.
  EXPECT_EQ(ReadEndComment(cut, r), "");
  for (const int64_t position : {int64_t{-1}, int64_t{10}, int64_t{1000}}) {
    SCOPED_TRACE(position);
    // 31 bytes are the 10 of padding and 21 of the record's 22, so position 10 fails by one byte.
    // -1 is what FindEndRecord leaves when it finds nothing, and 1000 lies past the end.
    MemorySource shortSource(bytes.substr(0, 31));
    EXPECT_FALSE(ReadArchiveEnd(shortSource, position, end));
  }
}

TEST(ZipFormatTest, ReadArchiveEndTakesTheZip64RecordJustInFrontOfItsLocator) {
  const std::string front(100, 'd');
  const Zip64Fields big{0, 0, 70000, 5000000000, 100, 100};
  // Fills in the large values, so that a case names only what sets it apart. Whatever a case
  // passes for entries, size or offset is overwritten.
  auto with = [&](Zip64Fields f) {
    f.entries = big.entries;
    f.size = big.size;
    f.offset = big.offset;
    return f;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int64_t zip64Position;
    uint64_t entries;
    uint16_t thisDisk, startDisk;
  };
  // The record is looked for 56 bytes in front of its locator, whatever offset the locator stores:
  // in the second case the locator says 100 and the record is taken at 0. Eight bytes in between
  // break this: the record at 100 puts the locator at 164, and 164 - 56 = 108 holds no signature.
  // When the Zip64 record is not taken, its position is -1 and the entry count stays at the
  // classic 65535.
  const Case cases[] = {
      {"a Zip64 record and its locator", front + Zip64Bytes(big) + EndBytes(kMarkers), 100, 70000, 0, 0},
      {"a Zip64 record at the very start of the file", Zip64Bytes(big) + EndBytes(kMarkers), 0, 70000, 0, 0},
      {"a locator that points outside the file is not followed",
       front + Zip64Bytes(with({.locatorOffset = uint64_t{1} << 62})) + EndBytes(kMarkers), 100, 70000, 0, 0},
      {"a locator with no record in front of it",
       front + std::string(56, 'z') + Zip64Bytes(big).substr(56) + EndBytes(kMarkers), -1, kM16, kM16, kM16},
      {"a record with data between it and its locator",
       front + Zip64Bytes(with({.between = std::string(8, 'e')})) + EndBytes(kMarkers), -1, kM16, kM16, kM16},
      {"a file too short for both records", Zip64Bytes(big).substr(1) + EndBytes(kMarkers), -1, kM16, kM16, kM16},
      // Every field of the record sound but its signature: it is no Zip64 record.
      {"a record without its signature", front + "PK\x06\x05" + Zip64Bytes(big).substr(4) + EndBytes(kMarkers), -1,
       kM16, kM16, kM16},
      {"a locator without its signature",
       front + Zip64Bytes(big).substr(0, 56) + "PK\x06\x08" + Zip64Bytes(big).substr(60) + EndBytes(kMarkers), -1, kM16,
       kM16, kM16},
      // The disk markers take the Zip64 numbers; a record on a later disk belongs to a spanned
      // archive, whose last disk the records do not describe.
      {"Zip64 disk numbers of a spanned archive", front + Zip64Bytes(with({3, 2})) + EndBytes(kMarkers), -1, kM16, 3,
       2},
      {"Zip64 disk numbers beyond 16 bits are capped",
       front + Zip64Bytes(with({0x12345, 0x12345})) + EndBytes(kMarkers), -1, kM16, kM16, kM16},
      {"classic disk numbers without markers stand",
       front + Zip64Bytes(with({5, 5})) + EndBytes({0, 0, kM16, kM16, kM32, kM32, 0}), 100, 70000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(c.bytes);
    int64_t position = -1;
    ASSERT_EQ(FindEndRecord(source, position), EndSearch::Found);
    ArchiveEnd end;
    ASSERT_TRUE(ReadArchiveEnd(source, position, end));
    EXPECT_EQ(end.Zip64.Position, c.zip64Position);
    EXPECT_EQ(end.Entries(), c.entries);
    // The disk numbers are checked even where the Zip64 record was not taken: the spanned case
    // gives position -1 and still replaces the markers with 3 and 2. A number over 16 bits, such
    // as 0x12345, is held at 65535.
    EXPECT_EQ(end.Record.ThisDisk, c.thisDisk);
    EXPECT_EQ(end.Record.DirectoryStartDisk, c.startDisk);
    // The Zip64 sizes are compared only where a record was taken; a position of -1 means there is
    // none to compare.
    if (c.zip64Position >= 0) {
      EXPECT_EQ(end.Zip64.DirectorySize, big.size);
      EXPECT_EQ(end.Zip64.DirectoryOffset, big.offset);
    }
  }
}

// Builds the parsed result directly, so the placing is tested without any bytes. The count of 5
// matches the default the cases expect.
ArchiveEnd Classic(int64_t position, uint16_t thisDisk, uint32_t size, uint32_t offset) {
  ArchiveEnd end;
  end.Record.Position = position;
  end.Record.ThisDisk = thisDisk;
  end.Record.TotalEntries = 5;
  end.Record.DirectorySize = size;
  end.Record.DirectoryOffset = offset;
  return end;
}

ArchiveEnd Zip64(int64_t position, uint64_t size, uint64_t offset) {
  // The classic record lies behind the 56-byte record and the 20-byte locator. Its size and offset
  // hold markers and its count stays 5, so a case passes only if the place takes all three from
  // the Zip64 part.
  ArchiveEnd end = Classic(position + 76, 0, kM32, kM32);
  end.Zip64.Position = position;
  end.Zip64.Entries = 70000;
  end.Zip64.DirectorySize = size;
  end.Zip64.DirectoryOffset = offset;
  return end;
}

TEST(ZipFormatTest, LocateDirectoryPlacesItInFrontOfItsEnd) {
  struct Case {
    const char* what;
    ArchiveEnd end;
    bool ok;
    int64_t start = 0, shift = 0, endsAt = 0;
    bool spanned = false;
    uint64_t entries = 5;
  };
  // On one disk the start is the end minus the size, and the shift is that start minus the stored
  // offset: 2000 - 200 = 1800, and 1800 - 800 = 1000. The shift can be negative, as with the
  // offset past the file. On a spanned archive the stored offset is the start, and 5000 bytes of
  // directory in front of an end at 50 are accepted, since they may lie on other disks.
  const Case cases[] = {
      {"an ordinary archive", Classic(1000, 0, 200, 800), true, 800, 0, 1000},
      {"1000 bytes in front that the offsets do not count", Classic(2000, 0, 200, 800), true, 1800, 1000, 2000},
      {"a directory that fills the file", Classic(100, 0, 100, 0), true, 0, 0, 100},
      // Offset and size past the end: the place comes from the size alone.
      {"a stored offset past the file", Classic(1000, 0, 200, 0xFFFFFF00u), true, 800, 800 - int64_t{0xFFFFFF00}, 1000},
      {"a directory larger than what lies in front of its end", Classic(100, 0, 101, 0), false},
      {"a spanned archive: the offset on the start disk", Classic(50, 2, 5000, 4000), true, 4000, 0, 50, true},
      {"Zip64: its record ends the directory", Zip64(5000, 1000, 4000), true, 4000, 0, 5000, false, 70000},
      {"Zip64: 1000 bytes in front", Zip64(6000, 1000, 4000), true, 5000, 1000, 6000, false, 70000},
      {"Zip64: an empty directory, the record at the file's start", Zip64(0, 0, 0), true, 0, 0, 0, false, 70000},
      {"Zip64: larger than what lies in front of the record", Zip64(5000, 5001, 0), false},
      {"Zip64: a size no file has", Zip64(5000, uint64_t{1} << 63, 0), false},
      {"Zip64: an offset no file has", Zip64(5000, 1000, ~uint64_t{0}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirectoryPlace place;
    // For a refused end only the result is checked; what `place` then holds is not part of the
    // test.
    ASSERT_EQ(LocateDirectory(c.end, place), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(place.Start, c.start);
    EXPECT_EQ(place.Shift, c.shift);
    EXPECT_EQ(place.End, c.endsAt);
    EXPECT_EQ(place.Spanned, c.spanned);
    EXPECT_EQ(place.Entries, c.entries);
  }
}

// A central header as the walk handed it, its texts copied out of the stream's buffer.
struct Seen {
  // Used for the numbers only. Its three text members are emptied after copying, and the strings
  // below hold the texts.
  CentralHeader fixed;
  std::string name, extra, comment;
};

// A failed walk keeps the headers handed over before the failure, so `ok` has to be checked before
// the list is taken as complete.
struct Walk {
  bool ok = false;
  bool namesAreOem = false;
  std::vector<Seen> headers{};
};

// `count` is how many headers to ask for, which a test may set apart from how many there are.
Walk ReadHeaders(DirectoryStream& stream, uint64_t count) {
  Walk walk;
  walk.ok = ReadCentralDirectory(stream, count, walk.namesAreOem, [&](const CentralHeader& h) {
    Seen& s = walk.headers.emplace_back(
        Seen{h, std::string(h.FileName), std::string(h.ExtraField), std::string(h.FileComment)});
    // Emptied because the stream's buffer does not outlast the walk; a test that reads these
    // members by mistake then gets an empty text and not a dangling one.
    s.fixed.FileName = s.fixed.ExtraField = s.fixed.FileComment = {};
  });
  return walk;
}

// The whole pipeline, as both readers of an archive run it.
Walk ReadArchive(MemorySource& source, DirectoryPlace& place) {
  // The order is fixed: the end record's position is needed to read it, and its fields to place
  // the directory. The first step that fails ends the chain and gives a walk that is not ok and
  // has no headers.
  int64_t position = -1;
  ArchiveEnd end;
  if (FindEndRecord(source, position) != EndSearch::Found || !ReadArchiveEnd(source, position, end) ||
      !LocateDirectory(end, place))
    return {};
  DirectoryStream stream(source, place.Start);
  return ReadHeaders(stream, place.Entries);
}

std::vector<std::string> Names(const Walk& walk) {
  std::vector<std::string> names;
  for (const Seen& s : walk.headers) names.push_back(s.name);
  return names;
}

TEST(ZipFormatTest, PipelineReadsEveryHeaderAsStored) {
  ZipEntryRow stored{"dir/a.txt", "alpha", 0};
  stored.comment = "first";
  // A well-formed extra field: identifier 0x1234, length 3, then "xyz". The explicit 7 is needed
  // because the literal contains a zero byte.
  stored.extra = std::string("\x34\x12\x03\x00xyz", 7);
  ZipEntryRow deflated{"b.txt", std::string(1000, 'b')};
  deflated.flags = kFlagUtf8;
  // The password alone makes the entry encrypted; the flag is not set here but is expected in the
  // header below.
  deflated.password = "pw";
  ZipLayout layout{{stored, deflated}};
  layout.prefix = std::string(1000, 's');
  // The offsets start counting after the 1000 bytes in front, so the first entry still says 0 and
  // the difference has to show up as the shift.
  layout.offsetsCountPrefix = false;
  const std::string bytes = BuildZip(layout);
  MemorySource source(bytes);
  DirectoryPlace place;
  const Walk walk = ReadArchive(source, place);
  ASSERT_TRUE(walk.ok);
  EXPECT_EQ(place.Shift, 1000);
  ASSERT_EQ(walk.headers.size(), 2u);
  const Seen& a = walk.headers[0];
  EXPECT_EQ(a.name, "dir/a.txt");
  EXPECT_EQ(a.extra, stored.extra);
  EXPECT_EQ(a.comment, "first");
  EXPECT_EQ(a.fixed.CompressionMethod, 0);
  EXPECT_EQ(a.fixed.Crc32, 0xD0E0396Au);  // CRC-32 of "alpha"
  EXPECT_EQ(a.fixed.CompressedSize, 5u);
  EXPECT_EQ(a.fixed.UncompressedSize, 5u);
  EXPECT_EQ(a.fixed.LocalHeaderOffset, 0u);
  EXPECT_EQ(a.fixed.ModDate, 0x5821);
  EXPECT_EQ(a.fixed.ModTime, 0x6000);
  const Seen& b = walk.headers[1];
  EXPECT_EQ(b.name, "b.txt");
  EXPECT_EQ(b.fixed.Flags, kFlagUtf8 | kFlagEncrypted);
  EXPECT_EQ(b.fixed.CompressionMethod, 8);
  EXPECT_EQ(b.fixed.UncompressedSize, 1000u);
  // The first entry takes up its local header, a name of 9 bytes, an extra field of 7 and data of
  // 5; the second begins right after.
  EXPECT_EQ(b.fixed.LocalHeaderOffset, kLocalHeaderSize + 9u + 7u + 5u);
  // The header points at its local header: where it lies in this file once shifted.
  LocalHeader local;
  // The stored offset alone would point into the bytes in front. With a local header of 30 bytes
  // the offset is 51, and the shift makes it 1051.
  const size_t at = static_cast<size_t>(place.Shift) + b.fixed.LocalHeaderOffset;
  ASSERT_TRUE(ParseLocalHeader(reinterpret_cast<const unsigned char*>(bytes.data()) + at, local));
  EXPECT_EQ(local.CompressedSize, b.fixed.CompressedSize);
  EXPECT_EQ(local.FileNameLength, 5);
  // One byte further on there is no signature. The call gets only a pointer, so the caller has to
  // make sure that a whole header lies behind it.
  EXPECT_FALSE(ParseLocalHeader(reinterpret_cast<const unsigned char*>(bytes.data()) + at + 1, local));
}

TEST(ZipFormatTest, FirstHeaderDecidesTheCodePageOfAllNames) {
  // The upper byte of the version names the system that made the entry: 0 for DOS, 3 for Unix. The
  // lower byte is equal in both, so only the system can make the difference.
  ZipEntryRow dos{"dos.txt", "x"}, posix{"posix.txt", "x"};
  dos.versionMadeBy = 0x0014;
  posix.versionMadeBy = 0x0314;
  for (const bool dosFirst : {true, false}) {
    SCOPED_TRACE(dosFirst);
    // The source keeps its own copy of the bytes, so it may be built from a temporary.
    MemorySource source(BuildZip({dosFirst ? std::vector{dos, posix} : std::vector{posix, dos}}));
    DirectoryPlace place;
    const Walk walk = ReadArchive(source, place);
    ASSERT_TRUE(walk.ok);
    EXPECT_EQ(walk.namesAreOem, dosFirst);
  }
}

TEST(ZipFormatTest, ReadCentralDirectoryStopsAtTheFirstDamagedHeader) {
  // Three stored, empty entries: headers of 46 bytes and a one-letter name, back to back.
  const std::string good = BuildZip({{{"a", "", 0}, {"b", "", 0}, {"c", "", 0}}});
  // Local headers come first, each with a one-letter name and no data: 3 * 31 = 93. Central
  // headers are 47 bytes apart, so the second starts at 140 and the third at 187.
  const size_t start = 3 * (kLocalHeaderSize + 1), header = kCentralHeaderSize + 1;
  // Overwrites in place and keeps the length, so every later offset still holds.
  auto damaged = [&](size_t at, const std::string& bytes) {
    return std::string(good).replace(at, bytes.size(), bytes);
  };
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t count;
    bool ok;
    std::vector<std::string> names;
  };
  // Offsets 28 and 32 in a central header are the lengths of name and comment. "\x00\x01" is 256
  // in little-endian order, more than the 22 bytes of end record behind the last header. A header
  // whose texts do not fit is not handed over at all, so "c" is missing from both lists. Asking
  // for four finds the end record where a header should be.
  const Case cases[] = {
      {"all three", good, 3, true, {"a", "b", "c"}},
      {"none asked for", good, 0, true, {}},
      {"one more than there are", good, 4, false, {"a", "b", "c"}},
      {"the second's signature damaged", damaged(start + header, "PK\x01\x03"), 3, false, {"a"}},
      {"the file ends inside the second", good.substr(0, start + header + 30), 3, false, {"a"}},
      {"the last name runs past the file", damaged(start + 2 * header + 28, "\xFF\xFF"), 3, false, {"a", "b"}},
      {"the last comment runs past the file",
       damaged(start + 2 * header + 32, std::string("\x00\x01", 2)),
       3,
       false,
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(c.bytes);
    DirectoryStream stream(source, static_cast<int64_t>(start));
    const Walk walk = ReadHeaders(stream, c.count);
    EXPECT_EQ(walk.ok, c.ok);
    EXPECT_EQ(Names(walk), c.names);
  }
}

TEST(ZipFormatTest, DirectoryStreamReadsManyHeadersAtOnce) {
  ZipLayout layout;
  // Names of 13 to 16 bytes make a directory of 184890 bytes.
  for (int i = 0; i < 3000; ++i) layout.entries.push_back({"folder/entry" + std::to_string(i), "", 0});
  MemorySource source(BuildZip(layout));
  int64_t position = -1;
  ArchiveEnd end;
  DirectoryPlace place;
  ASSERT_EQ(FindEndRecord(source, position), EndSearch::Found);
  ASSERT_TRUE(ReadArchiveEnd(source, position, end));
  ASSERT_TRUE(LocateDirectory(end, place));
  // Reset here so that only the directory's reads count, not those that found the end record. This
  // is why the steps are spelled out and ReadArchive is not used.
  source.reads = 0;
  DirectoryStream stream(source, place.Start);
  const Walk walk = ReadHeaders(stream, place.Entries);
  ASSERT_TRUE(walk.ok);
  EXPECT_EQ(walk.headers.size(), 3000u);
  // Six reads for 3000 headers is 500 a read on average; one read per header would give thousands.
  EXPECT_LE(source.reads, 6);  // hundreds of headers a read

  // The largest header there can be: each of its three fields 65535 bytes long.
  ZipEntryRow largest{std::string(0xFFFF, 'n'), "", 0};
  largest.extra = std::string(0xFFFF, 'e');
  largest.comment = std::string(0xFFFF, 'c');
  MemorySource large(BuildZip({{largest, {"next", "", 0}}}));
  const Walk both = ReadArchive(large, place);
  ASSERT_TRUE(both.ok);
  ASSERT_EQ(Names(both), (std::vector<std::string>{largest.name, "next"}));
  EXPECT_EQ(both.headers[0].extra, largest.extra);
  EXPECT_EQ(both.headers[0].comment, largest.comment);
}

TEST(ZipFormatTest, SpannedDirectoryGoesOnAtTheNextDiskStart) {
  const std::string bytes = BuildZip({{{"a", "", 0}, {"bbbb", "", 0}, {"c", "", 0}}});
  // The directory follows three local headers and their names of 1, 4 and 1 letters: 3 * 30 + 6 =
  // 96. The three central headers are cut out separately so that the cases can divide them between
  // disks.
  const size_t start = 2 * kLocalHeaderSize + 1 + 4 + kLocalHeaderSize + 1;
  const std::string a = bytes.substr(start, kCentralHeaderSize + 1);
  const std::string b = bytes.substr(start + a.size(), kCentralHeaderSize + 4);
  const std::string c = bytes.substr(start + a.size() + b.size(), kCentralHeaderSize + 1);
  struct Case {
    const char* what;
    std::string first, second;
    bool ok;
    std::vector<std::string> names;
    int asked;
  };
  // Only the fixed part of a header may be started over. With 20 of its 46 bytes on the first disk
  // the header is taken whole from the second. With the fixed part complete and two of the four
  // letters of its name, the walk fails without asking for another disk.
  const Case cases[] = {
      {"headers on both disks", a, b + c, true, {"a", "bbbb", "c"}, 1},
      // A header that does not fit on a disk is read again from the next one's start.
      {"a header cut at the disk's end", a + b.substr(0, 20), b + c, true, {"a", "bbbb", "c"}, 1},
      {"a name cut at the disk's end", a + b.substr(0, kCentralHeaderSize + 2), b + c, false, {"a"}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MemorySource first(k.first), second(k.second);
    int asked = 0;
    // The first call hands over the second disk and any later one says there are no more. Both
    // sources have to outlive the stream, which works on them directly.
    DirectoryStream stream(first, 0, [&]() -> ByteSource* { return asked++ == 0 ? &second : nullptr; });
    const Walk walk = ReadHeaders(stream, 3);
    EXPECT_EQ(walk.ok, k.ok);
    EXPECT_EQ(Names(walk), k.names);
    EXPECT_EQ(asked, k.asked);
  }
  // Without a next disk the directory ends with the first.
  MemorySource only(a + b);
  DirectoryStream stream(only, 0);
  const Walk walk = ReadHeaders(stream, 3);
  EXPECT_FALSE(walk.ok);
  EXPECT_EQ(Names(walk), (std::vector<std::string>{"a", "bbbb"}));
}

// An extra field is a 2-byte identifier, a 2-byte payload length and the payload. The length is
// taken from the payload, so a field that lies about it has to be written by hand, as `overlong`
// is below.
std::string Field(uint16_t id, const std::string& payload) {
  std::string out;
  Put16(out, id);
  Put16(out, static_cast<uint32_t>(payload.size()));
  return out + payload;
}

std::string Values(std::initializer_list<uint64_t> values) {
  std::string out;
  for (const uint64_t v : values) Put64(out, v);
  return out;
}

TEST(ZipFormatTest, ResolveSizesTakesZip64ValuesOnlyForMarkedFields) {
  // All three are over 32 bits and differ, so a value put in the wrong place is noticed.
  constexpr uint64_t kC = 4000000000ull * 2, kU = 5000000000ull * 2, kO = 6000000000ull * 2;
  // Declares 40 bytes of payload and holds 16. Both values are there, yet none is taken, because
  // the field reaches past the end.
  std::string overlong;
  Put16(overlong, 1);
  Put16(overlong, 40);
  overlong += Values({kU, kC});
  struct Case {
    const char* what;
    uint32_t compressed, uncompressed, offset;
    std::string extra;
    EntrySizes expected;
  };
  // The field stores uncompressed size, compressed size, offset, while the arguments and the
  // expected sizes put the compressed size first. Only marked values are stored, so with the
  // uncompressed size unmarked the first value is the compressed one. Values are taken one by one:
  // if the second is missing, the first still counts and the other keeps its marker.
  const Case cases[] = {
      {"no marker: the extra field is not read", 10, 20, 30, Field(1, Values({kU, kC, kO})), {10, 20, 30}},
      {"three markers", kM32, kM32, kM32, Field(1, Values({kU, kC, kO})), {kC, kU, kO}},
      {"only the compressed size marked", kM32, 20, 30, Field(1, Values({kC})), {kC, 20, 30}},
      {"uncompressed size and offset marked", 10, kM32, kM32, Field(1, Values({kU, kO})), {10, kU, kO}},
      {"only the uncompressed size marked", 10, kM32, 30, Field(1, Values({kU})), {10, kU, 30}},
      {"only the offset marked", 10, 20, kM32, Field(1, Values({kO})), {10, 20, kO}},
      {"markers and no extra field", kM32, kM32, kM32, "", {kM32, kM32, kM32}},
      {"another field in front", kM32, kM32, 0, Field(0x5455, "times") + Field(1, Values({kU, kC})), {kC, kU, 0}},
      {"a Zip64 field with one value of two", kM32, kM32, 0, Field(1, Values({kU})), {kM32, kU, 0}},
      {"a field longer than the extra field", kM32, kM32, 0, overlong, {kM32, kM32, 0}},
      {"a cut field header", kM32, kM32, 0, std::string("\x01\x00\x10", 3), {kM32, kM32, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing reports a marker left unresolved; it comes back as the size 4294967295.
    const EntrySizes sizes = ResolveSizes(c.compressed, c.uncompressed, c.offset, c.extra);
    EXPECT_EQ(sizes.Compressed, c.expected.Compressed);
    EXPECT_EQ(sizes.Uncompressed, c.expected.Uncompressed);
    EXPECT_EQ(sizes.LocalOffset, c.expected.LocalOffset);
  }
}

TEST(ZipFormatTest, SizeIsPossibleBoundsWhatTheDataCanGive) {
  // Large enough that a product formed in 32 bits would wrap to 0 and refuse the size that is just
  // allowed.
  constexpr uint64_t k4G = uint64_t{1} << 32;
  struct Case {
    uint16_t method;
    bool encrypted;
    uint64_t compressed, uncompressed;
    bool possible;
  };
  // Stored data has to match exactly, deflated data can grow at most 1032 times, and encryption
  // takes 12 bytes off the front first: 112 - 12 = 100 stored, 13 - 12 = 1 deflated byte for up to
  // 1032. With fewer than 12 bytes even an empty entry is refused. Method 12 gets no bound here:
  // 2^40 bytes from none is accepted.
  const Case cases[] = {
      {0, false, 100, 100, true},
      {0, false, 101, 100, false},
      {0, false, 99, 100, false},
      {0, true, 112, 100, true},
      {0, true, 12, 0, true},
      {0, true, 11, 0, false},
      {8, false, 0, 0, true},
      {8, false, 0, 1, false},
      {8, false, 1, 1032, true},
      {8, false, 1, 1033, false},
      {8, true, 13, 1032, true},
      {8, true, 12, 1, false},
      {8, false, k4G, k4G * 1032, true},
      {8, false, k4G, k4G * 1032 + 1, false},
      {12, false, 0, uint64_t{1} << 40, true},
  };
  for (const Case& c : cases) {
    // These cases carry no description, so the message is put together from their numbers.
    SCOPED_TRACE(testing::Message() << "method " << c.method << (c.encrypted ? " encrypted " : " ") << c.compressed
                                    << " -> " << c.uncompressed);
    EXPECT_EQ(SizeIsPossible(c.method, c.encrypted, {c.compressed, c.uncompressed, 0}), c.possible);
  }
}

}  // namespace
}  // namespace pk::zipformat
