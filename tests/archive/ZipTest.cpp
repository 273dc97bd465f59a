// The directory reader of TZip: end-record search, directory reading, names and failures.
#include "archive/Zip.h"

#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "util/CodePage.h"
#include "util/Paths.h"

namespace pk {
namespace {

using test::BuildZip;
using test::FakeSystem;
using test::FakeUi;
using test::ZipEntryRow;
using test::ZipLayout;

// The exact text, path in quotes, that a refused file must raise. Comparing whole messages also
// proves that the exception names the file that was opened.
std::string NotNormal(const std::string& path) { return "\"" + path + "\"\nне является нормальным Zip архивом."; }

// Each test gets a fresh fixture: a temporary directory, a recording user interface, a simulated
// system and one reader joined to both. Tests set the fakes' fields, such as the drive type,
// label, volume state and queued answers, then call OpenArchive and check the reader's state. Many
// tests open several files with the same reader, so they also exercise reopening.
class ZipTest : public test::TempDirTest {
 protected:
  // The message of the ZipException that opening `path` raises, or "" when it opens.
  std::string OpenError(const std::string& path) {
    // Only ZipException is turned into text. Another exception type passes through and fails the
    // test instead of being taken for a refusal.
    try {
      zip.OpenArchive(path);
    } catch (const ZipException& e) {
      return e.what();
    }
    return {};
  }

  // Every question, also one that a test has looked at and cleared, carries the program's title.
  void TearDown() override {
    // Comparing with an empty list, not just a count, makes a failure print the offending
    // questions.
    EXPECT_EQ(test::QuestionsCaptionedOtherThan(ui.Log(), kApplicationTitle), std::vector<std::string>{});
    TempDirTest::TearDown();
  }

  // The fakes are declared before the reader because it is built from them and sees later changes
  // to them. Members are destroyed in reverse order, so the reader goes first.
  FakeUi ui;
  FakeSystem sys;
  TZip zip{ui, sys};
};

// All of these inputs must fail with the same message, leave no entries and send no change
// notification, so a caller never hears of an archive that did not open.
TEST_F(ZipTest, RefusesFilesWithoutEndRecord) {
  const std::string valid = BuildZip({{{"a.txt", "alpha"}}});
  // 65530 comment bytes plus the 22 bytes of the end record put the signature 65552 bytes from the
  // end.
  std::string farComment = BuildZip({{{"a.txt", "alpha"}}, std::string(65530, 'c')});
  std::string bigDisk = valid;
  // The end record takes the last 22 bytes here because the archive has no comment, and its disk
  // number is the little-endian word at offset 4. 0x03E9 is 1001, so a record with a correct
  // signature is still refused for its disk number.
  bigDisk[bigDisk.size() - 22 + 4] = static_cast<char>(0xE9);  // disk 1001
  bigDisk[bigDisk.size() - 22 + 5] = 0x03;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"short.zip", valid.substr(valid.size() - 21)},
      {"empty.zip", ""},
      // The record lies 65552 bytes before the end: outside the 65535-byte window.
      {"farcomment.zip", farComment},
      {"bigdisk.zip", bigDisk},
      {"junk.zip", std::string(70000, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes);
    int changed = 0;
    // The handler refers to this iteration's counter, so it is set anew before each open.
    zip.OnContentsChanged = [&](TZip&) { ++changed; };
    EXPECT_EQ(OpenError(path), NotNormal(path));
    EXPECT_EQ(zip.EntryCount(), 0);
    EXPECT_EQ(changed, 0);
  }
}

TEST_F(ZipTest, FindsTheEndRecordAtTheEndOrByScanningBack) {
  const struct {
    std::string comment;
    // The largest comment is the boundary case: 65513 + 22 = 65535, so the record starts exactly
    // at the edge of the search window and must still be found.
    int32_t count;
  } cases[] = {{"", 2}, {std::string(100, 'k'), 2}, {std::string(65513, 'k'), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment.size());
    const std::string bytes = BuildZip({{{"a.txt", "alpha"}, {"b.txt", "beta"}}, c.comment});
    zip.OpenArchive(Write("a.zip", bytes));
    EXPECT_EQ(zip.EntryCount(), c.count);
    // The position is counted from the start of the file: its size less the comment and the 22
    // fixed bytes.
    EXPECT_EQ(zip.EndRecord().EndRecordPosition, static_cast<int32_t>(bytes.size() - 22 - c.comment.size()));
    EXPECT_EQ(zip.EndRecord().Comment, c.comment);
    EXPECT_EQ(zip.EndRecord().TotalEntries, 2);
  }
}

TEST_F(ZipTest, TakesTheSignatureNearestTheEnd) {
  // A comment that holds an end record of its own, claiming no entries.
  std::string fake("PK\x05\x06", 4);
  fake += std::string(18, '\0');
  const std::string bytes = BuildZip({{{"a.txt", "alpha"}}, "note:" + fake + "tail"});
  zip.OpenArchive(Write("a.zip", bytes));
  // Zero entries proves that the fake was used, since the real record further forward counts one.
  EXPECT_EQ(zip.EntryCount(), 0);
  EXPECT_EQ(zip.EndRecord().EndRecordPosition, static_cast<int32_t>(bytes.size() - 4 - 22));
}

TEST_F(ZipTest, MissingPathGetsAnEmptyArchiveAndEmptyPathTouchesNothing) {
  int changed = 0;
  zip.OnContentsChanged = [&](TZip& sender) {
    EXPECT_EQ(&sender, &zip);
    ++changed;
  };
  // A password left from earlier use must not carry over to the newly opened archive, so it is set
  // here to see OpenArchive clear it.
  zip.ArchivePassword = "secret";
  const std::string path = Path() + "new.zip";
  zip.OpenArchive(path);
  // A new archive is just an end record: the signature and 18 zero bytes, 22 in all.
  EXPECT_EQ(Read("new.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(zip.EntryCount(), 0);
  EXPECT_EQ(zip.ArchivePassword, "");
  EXPECT_EQ(changed, 1);

  // The first open may have queried the volume, so the log is cleared to show that the empty path
  // makes no query of its own.
  sys.volumeQueries.clear();
  zip.OpenArchive("");
  EXPECT_EQ(changed, 2);
  EXPECT_TRUE(sys.volumeQueries.empty());
  // -1 marks that no end record is held, unlike 0, which is a real position in an archive without
  // entries.
  EXPECT_EQ(zip.EndRecord().EndRecordPosition, -1);

  // The parent directories do not exist, so creating the file fails. The counter stays at 2
  // because a failed open sends no notification.
  const std::string deep = Path() + "no" + kPathDelim + "such" + kPathDelim + "x.zip";
  EXPECT_EQ(OpenError(deep), "Невозможно создать \n\"" + deep + "\"");
  EXPECT_EQ(changed, 2);
}

TEST_F(ZipTest, RefusesAnInaccessibleVolume) {
  // The archive itself is valid, so the refusal can come only from the volume check.
  const std::string path = Write("a.zip", BuildZip({{{"a.txt", "alpha"}}}));
  sys.volumeOk = false;
  EXPECT_EQ(OpenError(path), "Нет доступа к выбранному устройству!");
  EXPECT_EQ(zip.EntryCount(), 0);
}

TEST_F(ZipTest, DecodesNamesByTheFirstEntrysHost) {
  const std::string oemName("\x8F\xE0\xA8\xAC\xA5\xE0/\xE4\xA0\xA9\xAB.txt", 15);  // "Пример/файл.txt" in 866
  const std::string ansiName = Utf8ToCp1251("Пример/файл.txt");
  const std::string sep(1, kPathDelim);
  const std::string expected = "Пример" + sep + "файл.txt";
  ZipEntryRow dosOem{oemName, "x"};
  // The high byte of this field is the host system and the low byte the version times ten: 0x00 is
  // DOS, 0x03 Unix and 0x0B NTFS. For NTFS the version matters too: 0x32 is 50, or 5.0, and is
  // read as OEM, while 0x3F is 63, or 6.3, and is read as ANSI.
  dosOem.versionMadeBy = 0x0014;
  dosOem.comment = "\xAA\xAE\xAC";  // "ком" in 866
  ZipEntryRow ntfs50 = dosOem;
  ntfs50.versionMadeBy = 0x0B32;
  ZipEntryRow ntfs63 = dosOem;
  ntfs63.versionMadeBy = 0x0B3F;
  ntfs63.name = ansiName;
  ntfs63.comment = Utf8ToCp1251("ком");
  ZipEntryRow unixAnsi{ansiName, "x"};
  unixAnsi.versionMadeBy = 0x0314;
  ZipEntryRow utf8{"Пример/файл.txt", "x"};
  utf8.versionMadeBy = 0x0314;
  // Bit 11 marks the name as UTF-8. It takes precedence over the host, so the copy with a DOS host
  // below must decode to the same name.
  utf8.flags = 0x0800;
  ZipEntryRow utf8AmongOem = utf8;
  utf8AmongOem.versionMadeBy = 0x0014;

  const struct {
    const char* what;
    std::vector<ZipEntryRow> entries;
    bool oem;
  } cases[] = {
      {"DOS first", {dosOem, dosOem}, true},
      {"NTFS by 5.0", {ntfs50}, true},
      {"NTFS by 6.3", {ntfs63}, false},
      // A later DOS entry does not switch the rule decided by the first.
      {"Unix first",
       {unixAnsi,
        [&] {
          auto e = unixAnsi;
          e.versionMadeBy = 0x0014;
          return e;
        }()},
       false},
      {"flagged UTF-8", {utf8, utf8AmongOem}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zip.OpenArchive(Write("n.zip", BuildZip({c.entries})));
    ASSERT_EQ(zip.EntryCount(), static_cast<int32_t>(c.entries.size()));
    EXPECT_EQ(zip.NamesAreOem(), c.oem);
    for (int32_t i = 0; i < zip.EntryCount(); ++i) {
      const TFileInfo e = zip.GetEntry(i);
      EXPECT_EQ(e.FileName, expected);
      // Rows without a comment are skipped; the others show that comments are decoded by the same
      // rule as names.
      if (!c.entries[static_cast<size_t>(i)].comment.empty()) {
        EXPECT_EQ(e.FileComment, "ком");
      }
    }
  }
}

TEST_F(ZipTest, CopiesTheCentralHeaderOfEachEntry) {
  ZipEntryRow stored{"dir/stored.bin", std::string(300, 's'), 0};
  ZipEntryRow locked{"locked.txt", "top secret", 8};
  locked.password = "pw";
  // The explicit length is needed because the data holds a zero byte, at which a plain literal
  // would end.
  locked.extra = std::string("\x55\x54\x05\x00\x01\x02\x03\x04\x05", 9);
  const std::string bytes = BuildZip({{stored, locked}});
  zip.OpenArchive(Write("h.zip", bytes));
  ASSERT_EQ(zip.EntryCount(), 2);
  const TFileInfo a = zip.GetEntry(0), b = zip.GetEntry(1);
  // The bytes "PK", 1, 2 read as a little-endian number.
  EXPECT_EQ(a.Signature, 0x02014B50u);
  EXPECT_EQ(a.CompressionMethod, 0);
  EXPECT_EQ(a.CompressedSize, 300u);
  EXPECT_EQ(a.UncompressedSize, 300u);
  EXPECT_EQ(a.FileNameLength, 14);
  EXPECT_EQ(a.LocalHeaderOffset, 0u);
  EXPECT_FALSE(a.Encrypted);
  EXPECT_EQ(b.CompressionMethod, 8);
  EXPECT_TRUE(b.Encrypted);
  EXPECT_EQ(b.Flags & 1, 1);
  EXPECT_EQ(b.UncompressedSize, 10u);
  EXPECT_EQ(b.ExtraField, locked.extra);
  EXPECT_EQ(b.ExtraFieldLength, 9);
  // The second local header follows the first entry: 30 fixed bytes, a 14-byte name and 300 stored
  // bytes, giving 344.
  EXPECT_EQ(b.LocalHeaderOffset, 30u + 14 + 300);
  EXPECT_EQ(b.ModDate, 0x5821);
}

// Both layouts must report 1000. When the offsets already count the stub, the directory lies
// exactly where the end record says, so a comparison of those two positions alone would yield 0.
TEST_F(ZipTest, FindsTheDataBehindAStubWhetherOffsetsCountItOrNot) {
  for (const bool counted : {true, false}) {
    SCOPED_TRACE(counted);
    ZipLayout layout{{{"a.txt", "alpha"}, {"b.txt", "beta"}}};
    layout.prefix = std::string(1000, 'M');
    layout.offsetsCountPrefix = counted;
    zip.OpenArchive(Write("sfx.zip", BuildZip(layout)));
    EXPECT_EQ(zip.EntryCount(), 2);
    EXPECT_EQ(zip.ArchiveDataOffset(), 1000);
  }
  zip.OpenArchive(Write("plain.zip", BuildZip({{{"a.txt", "alpha"}}})));
  EXPECT_EQ(zip.ArchiveDataOffset(), 0);
}

TEST_F(ZipTest, DamagedDirectoryRaisesCentralHeaderError) {
  const std::string good = BuildZip({{{"a.txt", "alpha"}, {"b.txt", "beta"}}});
  const size_t end = good.size() - 22;
  // Overwrites bytes in place, so the file length and the positions of the other fields stay
  // valid.
  auto patched = [&](size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // The directory size is four bytes at offset 12 of the end record. The low two are enough for
  // this small archive.
  const uint32_t dirSize = static_cast<unsigned char>(good[end + 12]) | static_cast<unsigned char>(good[end + 13]) << 8;
  const size_t dirStart = end - dirSize;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"bad signature", patched(dirStart, "PK\x01\x03")},
      {"more entries than headers", patched(end + 10, std::string("\x03\x00", 2))},
      {"directory larger than the file", patched(end + 12, std::string("\xFF\xFF\x00\x00", 4))},
      {"name runs past the end", patched(dirStart + 28, std::string("\xFF\x7F", 2))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OpenError(Write("bad.zip", c.bytes)), "Ошибка чтения CentralFileHeader.");
    EXPECT_EQ(zip.EntryCount(), 0);
  }
}

TEST_F(ZipTest, GetEntryChecksTheIndex) {
  zip.OpenArchive(Write("a.zip", BuildZip({{{"a.txt", "alpha"}}})));
  // One index on either side of the valid range, which for a single entry is just 0.
  for (const int32_t index : {-1, 1}) {
    try {
      zip.GetEntry(index);
      ADD_FAILURE() << index;
    } catch (const ZipException& e) {
      EXPECT_STREQ(e.what(), "Ошибка диапазона индекса");
    }
  }
  EXPECT_EQ(zip.GetEntry(0).FileName, "a.txt");
}

TEST_F(ZipTest, ZeroEntriesOpenEmpty) {
  zip.OpenArchive(Write("e.zip", BuildZip({})));
  EXPECT_EQ(zip.EntryCount(), 0);
  // With no entries and no comment the end record is the whole file, so it starts at 0.
  EXPECT_EQ(zip.EndRecord().EndRecordPosition, 0);
}

// Disks of a spanned archive: the label of the removable drive tells which one is in.
TEST_F(ZipTest, AsksForTheLastDiskOfASpannedArchive) {
  // Filler without an end record stands for a middle disk of the set. Together with the removable
  // drive and its label it leads to a question instead of an exception.
  const std::string path = Write("span.zip", std::string(100, 'd'));
  sys.driveType = kDriveRemovable;
  sys.label = "PKBACK# 002";
  int changed = 0;
  zip.OnContentsChanged = [&](TZip&) { ++changed; };
  ui.answers = {MsgAnswer::Cancel};
  zip.OpenArchive(path);
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text,
            "Это [ Диск 2 ] многотомного архива Zip.\nВставьте последний диск архива Zip прежде чем нажать [ OK ] для "
            "продолжения...");
  EXPECT_EQ(ui.asked[0].buttons, MsgButtons::OkCancel);
  EXPECT_EQ(ui.asked[0].icon, MsgIcon::Information);
  EXPECT_EQ(zip.EntryCount(), 0);
  // Cancelling is not an error: the archive ends up empty and the change is still notified.
  EXPECT_EQ(changed, 1);

  // OK after the last disk went in: the file now holds the end record and the directory.
  ZipLayout last{{{"a.txt", "alpha"}}};
  // Disk numbers in the record start at 0 and those in labels and questions at 1, so 2 here
  // matches the label 003. As the directory starts on the same disk, one question is enough.
  last.thisDisk = 2;
  last.directoryStartDisk = 2;
  ui.asked.clear();
  ui.answers = {MsgAnswer::Ok};
  // Plays the user changing disks: the file and the label are replaced while the question is open,
  // so the reader finds the new disk when it continues.
  ui.onAsk = [&](const test::AskRecord&) {
    Write("span.zip", BuildZip(last));
    sys.label = "PKBACK# 003";
  };
  zip.OpenArchive(path);
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(zip.EntryCount(), 1);
  EXPECT_EQ(zip.EndRecord().ThisDisk, 2);

  // A directory that starts on another disk: the user is asked for it, and may cancel.
  last.directoryStartDisk = 1;
  Write("span.zip", BuildZip(last));
  ui.asked.clear();
  ui.onAsk = nullptr;
  ui.answers = {MsgAnswer::Cancel};
  zip.OpenArchive(path);
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text,
            "Вставьте [ Диск 2 ] архива Zip в дисковод\nпрежде чем нажать [ OK ] для продолжения ...");
  EXPECT_EQ(zip.EntryCount(), 0);

  // A directory that begins on disk 2 and goes on at the start of disk 3, where the end record is:
  // both disks are asked for in turn, and the entries of both are read.
  ZipLayout split{{{"a.txt", "alpha", 0}, {"b.txt", "beta", 0}}};
  split.thisDisk = 2;
  split.directoryStartDisk = 1;
  const std::string whole = BuildZip(split);
  // Each central header takes 46 fixed bytes and a 5-byte name. Going back over the 22-byte record
  // and both headers, then forward over one, cuts 73 bytes before the end: disk 3 gets the second
  // header and the record, disk 2 all that comes before.
  const size_t firstHeaderEnd = whole.size() - 22 - 2 * (46 + 5) + 46 + 5;
  const std::string disk2 = whole.substr(0, firstHeaderEnd), disk3 = whole.substr(firstHeaderEnd);
  Write("span.zip", disk3);
  sys.label = "PKBACK# 003";
  ui.asked.clear();
  ui.answers = {MsgAnswer::Ok, MsgAnswer::Ok};
  ui.onAsk = [&](const test::AskRecord& a) {
    // The disk is chosen by the number named in the question, so a wrong request would supply the
    // wrong data.
    const bool second = a.text.find("[ Диск 2 ]") != std::string::npos;
    Write("span.zip", second ? disk2 : disk3);
    sys.label = second ? "PKBACK# 002" : "PKBACK# 003";
  };
  zip.OpenArchive(path);
  ASSERT_EQ(ui.asked.size(), 2u);
  EXPECT_EQ(ui.asked[0].text,
            "Вставьте [ Диск 2 ] архива Zip в дисковод\nпрежде чем нажать [ OK ] для продолжения ...");
  EXPECT_EQ(ui.asked[1].text,
            "Вставьте [ Диск 3 ] архива Zip в дисковод\nпрежде чем нажать [ OK ] для продолжения ...");
  ASSERT_EQ(zip.EntryCount(), 2);
  EXPECT_EQ(zip.GetEntry(0).FileName, "a.txt");
  EXPECT_EQ(zip.GetEntry(1).FileName, "b.txt");
  EXPECT_EQ(zip.ArchiveDataOffset(), 0);  // a spanned archive's data starts on its first disk
  ui.onAsk = nullptr;

  // On a fixed disk the same file is simply no Zip archive.
  Write("span.zip", std::string(100, 'd'));
  // The label still reads 003 from the last swap, so the drive type alone turns the question into
  // a refusal.
  sys.driveType = kDriveFixed;
  EXPECT_EQ(OpenError(path), NotNormal(path));
}

// A directory that runs past the end of the last disk asks for no disk after it: the label in the
// drive is the last disk's (its number one past the end record's, which counts from 0), or a later
// one. The entries are refused as unreadable, and nothing is asked.
TEST_F(ZipTest, AsksForNoDiskPastTheLast) {
  ZipLayout last{{{"a.txt", "alpha"}}};
  last.thisDisk = 2;
  last.directoryStartDisk = 2;
  std::string bytes = BuildZip(last);
  bytes[bytes.size() - 22 + 8] = 2;  // two entries on this disk, two in all: the second is missing
  bytes[bytes.size() - 22 + 10] = 2;
  const std::string path = Write("span.zip", bytes);
  sys.driveType = kDriveRemovable;
  for (const char* label : {"PKBACK# 003", "PKBACK# 004"}) {
    SCOPED_TRACE(label);
    sys.label = label;
    ui.asked.clear();
    EXPECT_EQ(OpenError(path), "Ошибка чтения CentralFileHeader.");
    EXPECT_EQ(ui.asked.size(), 0u);
    EXPECT_EQ(zip.EntryCount(), 0);
  }
}

TEST_F(ZipTest, PathRoutines) {
  const std::string sep(1, kPathDelim);
  EXPECT_EQ(SlashesToBackslashes("a/b/c"), "a" + sep + "b" + sep + "c");
  EXPECT_EQ(WithTrailingBackslash(""), "");
  EXPECT_EQ(WithTrailingBackslash("x"), "x" + sep);
  EXPECT_EQ(WithTrailingBackslash("x" + sep), "x" + sep);
  EXPECT_EQ(DriveTypeOfFile(sys, ""), kDriveNoRootDir);
  const std::string path = Write("s.zip", "x");
  sys.driveType = kDriveRemovable;
  // The label must begin with "PKBACK#" and a space; without the space the result is 0. Further
  // spaces and a minus sign are accepted before the number, and text that is no number gives 0.
  for (const auto& [label, number] : std::vector<std::pair<std::string, int32_t>>{{"PKBACK# 007", 7},
                                                                                  {"PKBACK# 12", 12},
                                                                                  {"PKBACK# ", 0},
                                                                                  {"PKBACK#  -3", -3},
                                                                                  {"PKBACK#007", 0},
                                                                                  {"PKBACK# abc", 0},
                                                                                  {"DATA", 0},
                                                                                  {"", 0}}) {
    SCOPED_TRACE(label);
    sys.label = label;
    EXPECT_EQ(SpannedDiskNumber(sys, path), number);
  }
  sys.driveType = kDriveFixed;
  // A matching label counts for nothing on a fixed drive.
  sys.label = "PKBACK# 007";
  EXPECT_EQ(SpannedDiskNumber(sys, path), 0);
#ifdef _WIN32
  EXPECT_EQ(ExtractFileDrive("C:\\x\\y.zip"), "C:");
  // For a network path the drive is the server and share together.
  EXPECT_EQ(ExtractFileDrive("\\\\srv\\share\\y.zip"), "\\\\srv\\share");
#else
  EXPECT_EQ(ExtractFileDrive("/x/y.zip"), "/");
#endif
}

}  // namespace
}  // namespace pk
