// The unzip library's contract, driven through its exported entry points after run-time loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "unzdll/UnzDllApi.h"
#include "platform/Platform.h"
#include "util/Paths.h"

namespace pk {
namespace {

using test::BuildZip;
using test::ZipEntryRow;
using test::ZipLayout;

// A copy of one callback message. The text is copied out of the library's buffer, so entries stay
// valid after the callback returns. Record fills gSeen during a call; Types and Find read it after
// the call.
struct Seen {
  int32_t type, number, flag;
  std::string text;
};
std::vector<Seen> gSeen;
int32_t gStopAt = -1;          // message type on which the callback answers -1
int32_t gStopAfterCount = -1;  // or after this many messages

// The callback's answer to the next password request.
struct PasswordAnswer {
  // Copied into the message's text field without a length check, so it must be shorter than that
  // field.
  std::string text;
  int32_t flag = 1;
  int32_t number = -1;  // the count of tries it gives back; -1 leaves the library's
};
// Each password request takes one answer from the front. With the queue empty, Record leaves the
// message as it came, which stands for a user who gives no answer.
std::deque<PasswordAnswer> gPasswordAnswers;
bool gKeepDamaged = false;  // the answer to a CRC error: keep the data

// Logs the message before changing it, so gSeen holds what the library sent and not the answer.
// The stop checks come last: a password request that is also the stop type gets its answer written
// and still returns -1.
int32_t PK_UNZ_CALL Record(unzdll::CallbackMessage* m) {
  // strnlen keeps the read inside the field even if the text fills it without a terminator.
  gSeen.push_back({m->MessageType, m->Number, m->Flag, std::string(m->Text, strnlen(m->Text, sizeof m->Text))});
  if (m->MessageType == unzdll::kMsgPassword && !gPasswordAnswers.empty()) {
    const PasswordAnswer& a = gPasswordAnswers.front();
    // The request arrives with the entry's name in the text. Without this clearing, the answer "a"
    // written over "l.txt" would read as "a.txt".
    std::memset(m->Text, 0, sizeof m->Text);
    std::memcpy(m->Text, a.text.data(), a.text.size());
    m->Flag = a.flag;
    // Zero is a real answer here (no tries left), so only negative values mean "leave the
    // library's count".
    if (a.number >= 0) m->Number = a.number;
    gPasswordAnswers.pop_front();
  }
  if (m->MessageType == unzdll::kMsgCrcError && gKeepDamaged) m->Flag = 1;
  if (m->MessageType == gStopAt) return -1;
  if (gStopAfterCount >= 0 && static_cast<int32_t>(gSeen.size()) >= gStopAfterCount) return -1;
  return 0;
}

// Loads the library once for the suite and gives each test a new folder and a clean message log.
// Tests build an archive with Write and BuildZip, call Run, then look at `out` and at gSeen.
class UnzDllTest : public test::TempDirTest {
 protected:
  // A failed ASSERT_NE returns from this function, so no symbol is looked up in a null library. A
  // missing export leaves its pointer null, which the version test checks.
  static void SetUpTestSuite() {
    library = LoadDynamicLibrary("UnzDll.dll");
    ASSERT_NE(library, nullptr);
    exec = reinterpret_cast<unzdll::UnzDllExecFn>(LibrarySymbol(library, "UnzDllExec"));
    version = reinterpret_cast<unzdll::GetUnzDllVersionFn>(LibrarySymbol(library, "GetUnzDllVersion"));
  }
  // The function pointers dangle from here on, so nothing may call them after the suite ends.
  static void TearDownTestSuite() { FreeDynamicLibrary(library); }
  // The message log and the callback's settings are globals that outlive the fixture object, so
  // what one test set would otherwise steer the next. This runs once per test: loops over cases
  // must clear gSeen themselves.
  void SetUp() override {
    TempDirTest::SetUp();
    gSeen.clear();
    gStopAt = -1;
    gStopAfterCount = -1;
    gPasswordAnswers.clear();
    gKeepDamaged = false;
  }

  // Extracts `name` into a buffer of `size` bytes followed by guard bytes that must stay intact.
  int32_t Run(const std::string& archive, const std::string& name, int32_t size, const char* password = nullptr,
              bool withCallback = true) {
    // `size` must not be negative. The buffer is filled with 0x5A, guard included, so an overrun
    // shows as a changed guard byte.
    out.assign(static_cast<size_t>(size) + kGuard, '\x5A');
    unzdll::ExtractParams p{};
    unzdll::ExtractName names{};
    // The parameters only borrow pointers to the strings and to `names`, so these must stay in
    // place until exec returns.
    names.Name = name.c_str();
    p.Version = unzdll::kLowestVersion;
    p.Callback = withCallback ? &Record : nullptr;
    p.Password = password;
    p.NameCount = 1;
    p.ArchivePath = archive.c_str();
    p.Names = &names;
    p.ToMemory = -1;
    p.Buffer = out.data();
    p.BufferSize = size;
    const int32_t rc = exec(&p);
    EXPECT_EQ(out.substr(static_cast<size_t>(size)), std::string(kGuard, '\x5A')) << "written past the buffer";
    // Drops the guard so that tests can compare `out` directly with the expected content. After a
    // failed call it may still hold filler bytes.
    out.resize(static_cast<size_t>(size));
    return rc;
  }
  std::vector<int32_t> Types() const {
    std::vector<int32_t> t;
    for (const auto& s : gSeen) t.push_back(s.type);
    return t;
  }
  // Returns the first message of that type, or null if there was none. The pointer leads into
  // gSeen and is invalid once gSeen is cleared or grows, so look again after another Run.
  const Seen* Find(int32_t type) const {
    for (const auto& s : gSeen)
      if (s.type == type) return &s;
    return nullptr;
  }

  static constexpr size_t kGuard = 64;
  // Static because each test runs in a new fixture object, while the loaded library and its entry
  // points serve the whole suite.
  static inline LibraryHandle library = nullptr;
  static inline unzdll::UnzDllExecFn exec = nullptr;
  static inline unzdll::GetUnzDllVersionFn version = nullptr;
  std::string out;
};

TEST_F(UnzDllTest, ExportsAVersionOfAtLeast160) {
  ASSERT_NE(exec, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_GE(version(), 160);
}

TEST_F(UnzDllTest, ReportsAnExtractionInOrder) {
  const std::string data(300000, 'q');
  const std::string path = Write("a.zip", BuildZip({{{"x.txt", "x"}, {"Dir/Q.bin", data}}}));
  // The archive stores "Dir/Q.bin"; the request differs in case and uses the platform's separator.
  // The name must still match, and the begin message must give the stored spelling with the
  // platform's separator.
  const std::string name = std::string("dir") + kPathDelim + "q.BIN";
  ASSERT_EQ(Run(path, name, static_cast<int32_t>(data.size())), 1);
  EXPECT_EQ(out, data);
  // The numbers are written out on purpose of comparison with the outside contract: renumbered
  // constants in the shared header would still agree with themselves, but not with this list.
  EXPECT_EQ(Types(), (std::vector<int32_t>{5, 6, 1, 2, 3}));
  // The count and the total cover the request, not the archive: it has two entries, yet the count
  // is 1, and the one byte of x.txt is missing from the 300000.
  EXPECT_EQ(gSeen[0].number, 1);
  EXPECT_EQ(gSeen[1].number, 300000);
  EXPECT_EQ(gSeen[2].text, std::string("Dir") + kPathDelim + "Q.bin");
  EXPECT_EQ(gSeen[3].number, 300000);
  // Without a callback the same works silently.
  EXPECT_EQ(Run(path, name, static_cast<int32_t>(data.size()), nullptr, false), 1);
  EXPECT_EQ(out, data);
}

// Each row spoils one thing and names the skip reason it must bring, along with a diagnostic text
// that is not empty. The content is 45 + 5000 = 5045 bytes long.
TEST_F(UnzDllTest, DamagedOrUnsupportedEntriesAreSkippedSafely) {
  const std::string data = "The quick brown fox jumps over the lazy dog. " + std::string(5000, 'f');
  const std::string deflated = test::Deflate(data);
  auto entry = [&](auto change) {
    ZipEntryRow e{"e.bin", data};
    change(e);
    return e;
  };
  // The buffer size follows the size the directory claims, so a row reaches its own damage instead
  // of failing on the buffer; the 5044 row is the exception, one byte short on purpose. Flags 0x41
  // set bit 0 (encrypted) and bit 6 (strong encryption).
  const struct {
    const char* what;
    ZipEntryRow e;
    int32_t bufferSize;
    int32_t reason;
  } cases[] = {
      {"method 12", entry([](ZipEntryRow& e) { e.method = 12; }), 5045, unzdll::kSkipUnsupported},
      {"strong encryption", entry([](ZipEntryRow& e) { e.flags = 0x41; }), 5045, unzdll::kSkipUnsupported},
      {"stream longer than the directory says", entry([](ZipEntryRow& e) { e.uncompressedSizeOverride = 5000; }), 5000,
       unzdll::kSkipDamaged},
      {"stream shorter than the directory says", entry([](ZipEntryRow& e) { e.uncompressedSizeOverride = 6000; }), 6000,
       unzdll::kSkipDamaged},
      {"buffer smaller than the entry", entry([](ZipEntryRow&) {}), 5044, unzdll::kSkipDamaged},
      {"garbage instead of deflate", entry([](ZipEntryRow& e) { e.rawBody = std::string(40, '\xFF'); }), 5045,
       unzdll::kSkipDamaged},
      {"deflate stream cut short", entry([&](ZipEntryRow& e) { e.rawBody = deflated.substr(0, deflated.size() / 2); }),
       5045, unzdll::kSkipDamaged},
      {"stored data past the end of the file", entry([](ZipEntryRow& e) {
         // Both sizes agree, as stored data requires, so only the missing bytes in the file can
         // give the entry away.
         e.method = 0;
         e.compressedSizeOverride = 900000;
         e.uncompressedSizeOverride = 900000;
       }),
       900000, unzdll::kSkipDamaged},
      {"stored sizes that disagree", entry([](ZipEntryRow& e) {
         // Stored data has equal sizes by definition. Here the headers say 10 compressed against
         // 5045 uncompressed; the next row turns this round with 5045 against 5000.
         e.method = 0;
         e.compressedSizeOverride = 10;
       }),
       5045, unzdll::kSkipDamaged},
      {"stored, compressed size larger than the entry", entry([](ZipEntryRow& e) {
         e.method = 0;
         e.uncompressedSizeOverride = 5000;
       }),
       5000, unzdll::kSkipDamaged},
      {"Zip64 offset beyond the file", entry([](ZipEntryRow& e) {
         // The offset is the largest signed 64-bit value, so adding even a header's length to it
         // would overflow. The range check has to hold without such a sum.
         e.zip64 = true;
         e.zip64LocalOffset = 0x7FFFFFFFFFFFFFFFull;
       }),
       5045, unzdll::kSkipDamaged},
      {"encrypted, no password", entry([](ZipEntryRow& e) { e.password = "pw"; }), 5045, unzdll::kSkipNoPassword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gSeen.clear();
    const std::string path = Write("bad.zip", BuildZip({{c.e}}));
    EXPECT_NE(Run(path, "e.bin", c.bufferSize), 1);
    const Seen* skip = Find(unzdll::kMsgSkipped);
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->number, c.reason);
    const Seen* why = Find(unzdll::kMsgDiagnostic);
    ASSERT_NE(why, nullptr);
    EXPECT_FALSE(why->text.empty());
  }
  gSeen.clear();
  EXPECT_NE(Run(Write("ok.zip", BuildZip({{{"e.bin", data}}})), "missing.bin", 10), 1);
  ASSERT_NE(Find(unzdll::kMsgSkipped), nullptr);
  EXPECT_EQ(Find(unzdll::kMsgSkipped)->number, unzdll::kSkipNotFound);
  gSeen.clear();
  EXPECT_NE(Run(Path() + "absent.zip", "e.bin", 10), 1);
  EXPECT_EQ(Find(unzdll::kMsgSkipped)->number, unzdll::kSkipReadError);
  gSeen.clear();
  // Five thousand equal letters contain no end record, so the file opens but is no archive; it
  // gives the same reason as the absent file above.
  EXPECT_NE(Run(Write("junk.zip", std::string(5000, 'j')), "e.bin", 10), 1);
  EXPECT_EQ(Find(unzdll::kMsgSkipped)->number, unzdll::kSkipReadError);
  // A disk of a spanned archive, whichever of its two disk numbers says so.
  for (const auto& [thisDisk, startDisk] : std::vector<std::pair<uint16_t, uint16_t>>{{1, 1}, {1, 0}, {0, 1}}) {
    SCOPED_TRACE(testing::Message() << thisDisk << "/" << startDisk);
    ZipLayout spanned{{{"e.bin", data}}};
    spanned.thisDisk = thisDisk;
    spanned.directoryStartDisk = startDisk;
    gSeen.clear();
    EXPECT_NE(Run(Write("s.zip", BuildZip(spanned)), "e.bin", static_cast<int32_t>(data.size())), 1);
    ASSERT_NE(Find(unzdll::kMsgSkipped), nullptr);
    EXPECT_EQ(Find(unzdll::kMsgSkipped)->number, unzdll::kSkipReadError);
    EXPECT_NE(Find(unzdll::kMsgDiagnostic)->text.find("spanned archives are not supported"), std::string::npos);
  }
}

// Small data is read whole and large data is mapped, both for one call of the fast inflater;
// encrypted large data streams through zlib. Every road gives the same bytes.
TEST_F(UnzDllTest, EveryRoadThroughTheInflaterGivesTheSameBytes) {
  std::string large(6 << 20, '\0');
  uint32_t x = 7;
  for (char& c : large) {
    // Unsigned arithmetic wraps at 32 bits, so the fixed seed gives the same data on each run.
    // From 7 the first step gives 3429651764; shifted right by 16 that is 52332, whose low four
    // bits are 12, so the first byte is 'm'. The upper bits are taken because the low bits of such
    // a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + ((x >> 16) & 15));  // four bits a byte: about 3 MiB deflated
  }
  const std::string small = large.substr(0, 100000);
  // An empty password leaves the entry unencrypted.
  auto entry = [](const std::string& data, uint16_t method, const char* password) {
    ZipEntryRow e{"e.bin", data, method};
    e.password = password;
    return e;
  };
  const struct {
    const char* what;
    ZipEntryRow e;
  } cases[] = {
      {"deflated, small", entry(small, 8, "")},
      {"deflated, large", entry(large, 8, "")},
      {"deflated and encrypted, small", entry(small, 8, "pw")},
      {"deflated and encrypted, large", entry(large, 8, "pw")},
      {"stored, large", entry(large, 0, "")},
      {"stored and encrypted, large", entry(large, 0, "pw")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gSeen.clear();
    const std::string path = Write("r.zip", BuildZip({{c.e}}));
    // The password is passed for the plain entries too, where it must do no harm.
    ASSERT_EQ(Run(path, "e.bin", static_cast<int32_t>(c.e.data.size()), "pw"), 1);
    // A plain truth check, because EXPECT_EQ would print megabytes of content on a mismatch.
    EXPECT_TRUE(out == c.e.data);
    // Progress messages carry the bytes since the last one, not a running total, so their sum must
    // equal the entry's size however many there are.
    int64_t progress = 0;
    for (const auto& seen : gSeen)
      if (seen.type == unzdll::kMsgProgress) progress += seen.number;
    EXPECT_EQ(progress, static_cast<int64_t>(c.e.data.size()));
  }
  // Damage that the fast inflater finds is described by zlib, as on the streamed road.
  const std::string deflated = test::Deflate(large);
  // In the last row the byte 0x07 has its three low bits set: deflate reads the first as "final
  // block" and the other two as block type 3, which the format reserves.
  const struct {
    const char* what;
    std::string body;
    const char* says;
  } damaged[] = {
      {"large stream cut short", deflated.substr(0, deflated.size() / 2), "truncated"},
      {"small stream cut short", test::Deflate(small).substr(0, 1000), "truncated"},
      {"large stream, a first block of an invalid type", "\x07" + deflated, "invalid block type"},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.what);
    gSeen.clear();
    // The entry's content is the large data in each row, also where the body comes from the small
    // stream; the buffer is sized to match, so the body is what fails.
    ZipEntryRow e{"e.bin", large};
    e.rawBody = d.body;
    ASSERT_NE(Run(Write("d.zip", BuildZip({{e}})), "e.bin", static_cast<int32_t>(large.size())), 1);
    const Seen* skip = Find(unzdll::kMsgSkipped);
    ASSERT_NE(skip, nullptr);
    const Seen* why = Find(unzdll::kMsgDiagnostic);
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(skip->number, unzdll::kSkipDamaged);
    EXPECT_NE(why->text.find(d.says), std::string::npos) << why->text;
  }
}

// For each message type, an answer of -1 must end the call at once with result 0. The stop type
// must be the last message seen and occur exactly once, so not even a skip report may follow.
TEST_F(UnzDllTest, StopsAsSoonAsTheCallbackSaysSo) {
  const std::string data(9 << 20, 'r');
  ZipEntryRow locked{"l.txt", "locked text"};
  locked.password = "right";
  ZipEntryRow bad{"c.txt", "crc damaged"};
  bad.corruptCrc = true;
  const std::string path = Write("a.zip", BuildZip({{{"r.bin", data}, locked, bad}}));
  // The rows that stop at the end-of-batch message matter most: the data is already unpacked by
  // then, and the result must still be 0.
  const struct {
    const char* name;
    int32_t size, stopAt;
  } cases[] = {
      {"r.bin", 9 << 20, unzdll::kMsgFileCount},   {"r.bin", 9 << 20, unzdll::kMsgBeginFile},
      {"r.bin", 9 << 20, unzdll::kMsgProgress},    {"r.bin", 9 << 20, unzdll::kMsgEndBatch},
      {"l.txt", 11, unzdll::kMsgPassword},         {"c.txt", 11, unzdll::kMsgDiagnostic},
      {"c.txt", 11, unzdll::kMsgCrcError},         {"c.txt", 11, unzdll::kMsgEndBatch},
      {"missing.txt", 11, unzdll::kMsgDiagnostic}, {"missing.txt", 11, unzdll::kMsgSkipped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stopAt));
    gSeen.clear();
    gStopAt = c.stopAt;
    // Refilled for each row. Record answers the first request and stops in the same call, so a
    // library that ignored the stop would ask again and fail the count below.
    gPasswordAnswers = {{"wrong"}, {"wrong"}, {"wrong"}};
    gKeepDamaged = true;  // the damaged entry's data is kept, so that it ends with its batch
    EXPECT_EQ(Run(path, c.name, c.size), 0);
    ASSERT_FALSE(gSeen.empty());
    EXPECT_EQ(gSeen.back().type, c.stopAt);
    const auto types = Types();
    EXPECT_EQ(std::count(types.begin(), types.end(), c.stopAt), 1);
  }
}

TEST_F(UnzDllTest, AsksForAPasswordAndForDamagedData) {
  ZipEntryRow locked{"l.txt", "locked text"};
  locked.password = "right";
  const std::string path = Write("p.zip", BuildZip({{locked}}));
  EXPECT_EQ(Run(path, "l.txt", 11, "right"), 1);
  EXPECT_EQ(out, "locked text");
  // The right password given with the call must work without a request.
  EXPECT_EQ(Find(unzdll::kMsgPassword), nullptr);
  // A wrong password brings a request; this callback answers nothing, so the entry is skipped.
  gSeen.clear();
  EXPECT_NE(Run(path, "l.txt", 11, "wrong"), 1);
  ASSERT_NE(Find(unzdll::kMsgPassword), nullptr);
  // The number in a request is the count of tries left, this one included, so the first shows 3.
  EXPECT_EQ(Find(unzdll::kMsgPassword)->number, 3);
  EXPECT_EQ(Find(unzdll::kMsgPassword)->text, "l.txt");
  // A password that was tried must not turn up in any message text.
  for (const auto& s : gSeen) EXPECT_EQ(s.text.find("wrong"), std::string::npos);

  // The callback's answers: a password counts only with the flag set, and the count of tries it
  // gives back can end the requests early.
  const struct {
    // With the number left alone, the requests count down 3, 2, 1, and a fourth answer is not
    // asked for. A number given back is what the next request shows: after 1 the counts are 3, 1,
    // and after 0 no request follows. An answer without the flag ends the requests too, even when
    // its text is right.
    const char* what;
    std::vector<PasswordAnswer> answers;
    int32_t result;
    std::vector<int32_t> counts;  // of the requests, in order
  } answered[] = {
      {"the right one at the second request", {{"wrong"}, {"right"}}, 1, {3, 2}},
      {"a wrong one in Cyrillic, tried as it is and in code page 1251", {{"пароль"}, {"right"}}, 1, {3, 2}},
      {"the right text without the flag", {{"right", 0}}, 0, {3}},
      {"three wrong ones", {{"a"}, {"b"}, {"c"}, {"right"}}, 0, {3, 2, 1}},
      {"a wrong one and no tries left", {{"wrong", 1, 0}, {"right"}}, 0, {3}},
      {"a wrong one and one try left", {{"wrong", 1, 1}, {"right"}}, 1, {3, 1}},
  };
  for (const auto& c : answered) {
    SCOPED_TRACE(c.what);
    gSeen.clear();
    // Replaces the whole queue: rows that end early leave answers behind, and a leftover "right"
    // would open the next row's entry.
    gPasswordAnswers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(Run(path, "l.txt", 11), c.result);
    std::vector<int32_t> counts;
    for (const auto& seen : gSeen)
      if (seen.type == unzdll::kMsgPassword) counts.push_back(seen.number);
    EXPECT_EQ(counts, c.counts);
    if (c.result == 1) {
      EXPECT_EQ(out, "locked text");
    } else {
      ASSERT_NE(Find(unzdll::kMsgSkipped), nullptr);
      EXPECT_EQ(Find(unzdll::kMsgSkipped)->number, unzdll::kSkipNoPassword);
    }
  }

  ZipEntryRow bad{"c.txt", "crc damaged"};
  bad.corruptCrc = true;
  // gKeepDamaged is still false here, so the CRC question is declined and the entry is skipped.
  // The keeping answer is used in the stop test.
  gSeen.clear();
  EXPECT_NE(Run(Write("c.zip", BuildZip({{bad}})), "c.txt", 11), 1);
  ASSERT_NE(Find(unzdll::kMsgCrcError), nullptr);
  EXPECT_EQ(Find(unzdll::kMsgCrcError)->text, "c.txt");
  EXPECT_EQ(Find(unzdll::kMsgSkipped)->number, unzdll::kSkipCrcDeclined);
}

// The directory read for one call is kept for the next while the file keeps its path, size and
// time. A second archive that differs only in its directory's uncompressed size shows which
// directory answered: the kept one fits the 300-byte buffer, a fresh read finds 301 bytes.
TEST_F(UnzDllTest, KeepsTheDirectoryOnlyForTheSameFileUnchanged) {
  const std::string first = BuildZip({{{"x.txt", std::string(300, 'x'), 0}}});
  std::string second = first;
  // The archive ends with the directory's one header (46 bytes and the 5 of "x.txt") and the
  // 22-byte end record, so this is where the header starts.
  const size_t directory = first.size() - 22 - (46 + 5);
  // The size field is at offset 24, low byte first: 300 is 0x012C, and changing 0x2C to 0x2D makes
  // it 301. The check on the next line proves that the offset hits this field.
  second[directory + 24] = 0x2D;  // uncompressed size 301 instead of 300
  ASSERT_EQ(first[directory + 24], 0x2C);
  std::string longer = second;
  // The end record closes with the two-byte comment length. Setting its low byte to 1 and
  // appending one letter keeps the archive valid but one byte longer.
  longer[longer.size() - 2] = 1;  // a one-byte comment
  longer += 'c';
  // Stored content of equal length gives an archive of the same size, so only the content and its
  // CRC differ from the first.
  const std::string other = BuildZip({{{"x.txt", std::string(300, 'y'), 0}}});
  // The time is set by hand after each write, since two writes would otherwise get times of their
  // own and no row could hold the time equal.
  const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const struct {
    const char* what;
    const char* name;
    const std::string& bytes;
    int seconds;            // after the first archive's time
    const char* extracted;  // the bytes' letter, or null when the call fails
  } cases[] = {
      {"same path, size and time: the kept directory", "a.zip", second, 0, "x"},
      {"same path and time, another size", "a.zip", longer, 0, nullptr},
      {"same path and size, another time", "a.zip", second, 10, nullptr},
      {"another path of the same size and time", "b.zip", second, 0, nullptr},
      // The entry's local header has another CRC: the directory is read again.
      {"same path, size and time, other content", "a.zip", other, 0, "y"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts by extracting the first archive, so that its directory is the one kept when
    // the second file is tried.
    const std::string a = Write("a.zip", first);
    std::filesystem::last_write_time(FsPath(a), when);
    ASSERT_EQ(Run(a, "x.txt", 300), 1);
    const std::string b = Write(c.name, c.bytes);
    std::filesystem::last_write_time(FsPath(b), when + std::chrono::seconds(c.seconds));
    gSeen.clear();
    // Success with `second` is only possible through the kept directory, as its own asks for 301
    // bytes.
    EXPECT_EQ(Run(b, "x.txt", 300), c.extracted ? 1 : 0);
    if (c.extracted) {
      EXPECT_EQ(out, std::string(300, c.extracted[0]));
    } else {
      ASSERT_NE(Find(unzdll::kMsgSkipped), nullptr);
      EXPECT_EQ(Find(unzdll::kMsgSkipped)->number, unzdll::kSkipDamaged);
    }
  }
}

// The classic 32-bit record, laid out byte by byte at its fixed offsets as a caller built without
// this project's header would lay it out: the library must read every field it uses from there,
// and fill the callback message at the message's fixed offsets.
struct RawSeen {
  uint32_t caller;
  int32_t type, number;
  std::string text;
};
std::vector<RawSeen> gRawSeen;

// Reads the message by byte offset instead of by the header's field names, so a field moved in the
// header shows up as a wrong value. It answers nothing and lets the call go on.
int32_t PK_UNZ_CALL RecordRaw(unzdll::CallbackMessage* message) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(message);
  RawSeen seen{};
  std::memcpy(&seen.caller, bytes + 4, 4);
  std::memcpy(&seen.type, bytes + 16, 4);
  std::memcpy(&seen.number, bytes + 24, 4);
  const char* text = reinterpret_cast<const char*>(bytes + 28);
  seen.text.assign(text, strnlen(text, 512));
  gRawSeen.push_back(seen);
  return 0;
}

TEST_F(UnzDllTest, ReadsTheClassic148ByteRecordLaidOutByHand) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "the classic record holds 32-bit pointers";
  ZipEntryRow locked{"Hand.txt", "laid out by hand " + std::string(70000, 'h')};
  locked.password = "key";
  const std::string path = Write("h.zip", BuildZip({{{"other.txt", "x"}, locked}}));
  const std::string name = "hand.TXT";
  const char* password = "key";
  std::string buffer(locked.data.size() + kGuard, '\x5A');
  // The test also compiles where pointers have 64 bits, although it skips itself there; the cast
  // to 32 bits is exact only in the build that runs it.
  const auto address = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  const unzdll::ExtractCallbackFn callback = &RecordRaw;
  const char* nameAddress = name.c_str();

  // The name's pointer fills the first four bytes and the rest of the block stays zero.
  alignas(4) unsigned char nameBlock[72] = {};
  std::memcpy(nameBlock, &nameAddress, 4);
  alignas(4) unsigned char record[148] = {};
  const auto put = [&](size_t offset, uint32_t value) { std::memcpy(record + offset, &value, 4); };
  // The library hands this value back in each message, which the loop over gRawSeen checks.
  put(4, address(&gRawSeen));  // the caller's identity
  put(8, 160);
  put(12, address(reinterpret_cast<const void*>(callback)));
  put(24, address(password));
  // All bits set is -1 when read as a signed 32-bit number.
  put(40, 0xFFFFFFFF);
  put(64, 1);
  put(68, address(path.c_str()));
  put(72, address(nameBlock));
  put(80, 0xFFFFFFFF);
  put(84, address(buffer.data()));
  put(88, static_cast<uint32_t>(locked.data.size()));
  put(104, 3);
  put(144, 7);

  gRawSeen.clear();
  EXPECT_EQ(exec(reinterpret_cast<unzdll::ExtractParams*>(record)), 1);
  EXPECT_EQ(buffer.substr(0, locked.data.size()), locked.data);
  EXPECT_EQ(buffer.substr(locked.data.size()), std::string(kGuard, '\x5A')) << "written past the buffer";
  std::vector<int32_t> types;
  // The password came with the record, so the encrypted entry brings the same five messages as a
  // plain one, with no request among them.
  for (const auto& m : gRawSeen) {
    types.push_back(m.type);
    EXPECT_EQ(m.caller, address(&gRawSeen));
  }
  ASSERT_EQ(types, (std::vector<int32_t>{unzdll::kMsgFileCount, unzdll::kMsgTotalBytes, unzdll::kMsgBeginFile,
                                         unzdll::kMsgProgress, unzdll::kMsgEndBatch}));
  EXPECT_EQ(gRawSeen[0].number, 1);
  EXPECT_EQ(gRawSeen[1].number, static_cast<int32_t>(locked.data.size()));
  EXPECT_EQ(gRawSeen[2].text, "Hand.txt");
}

TEST_F(UnzDllTest, RefusesRequestsItDoesNotServe) {
  const std::string path = Write("a.zip", BuildZip({{{"a.txt", "alpha"}}}));
  unzdll::ExtractParams p{};
  unzdll::ExtractName names{};
  names.Name = "a.txt";
  p.Callback = &Record;
  // Two names are announced but only one is there, so the library must refuse before it reads a
  // second.
  p.NameCount = 2;
  p.ArchivePath = path.c_str();
  p.Names = &names;
  p.ToMemory = -1;
  char buf[5];
  p.Buffer = buf;
  p.BufferSize = 5;
  EXPECT_NE(exec(&p), 1);
  EXPECT_EQ(Find(unzdll::kMsgSkipped)->number, unzdll::kSkipBadRequest);
  // Put back to a valid count, so that the memory flag is the only thing left to refuse.
  p.NameCount = 1;
  p.ToMemory = 0;
  EXPECT_NE(exec(&p), 1);
  EXPECT_EQ(exec(nullptr), 0);

  // The buffer must hold the entry; an empty entry needs none at all.
  const std::string empty = Write("e.zip", BuildZip({{{"e.txt", "", 0}}}));
  // A null buffer is fine with size 0 but not with a promised 5 bytes, and a negative size is
  // refused even with a real buffer.
  const struct {
    bool buffer;
    int32_t size, result;
  } buffers[] = {{false, 0, 1}, {true, 0, 1}, {false, 5, 0}, {true, -1, 0}};
  for (const auto& c : buffers) {
    SCOPED_TRACE(testing::Message() << c.buffer << " " << c.size);
    gSeen.clear();
    p.ArchivePath = empty.c_str();
    names.Name = "e.txt";
    // The parameters are reused from above, where this was left at 0; without the reset each row
    // would be refused for that.
    p.ToMemory = -1;
    p.Buffer = c.buffer ? buf : nullptr;
    p.BufferSize = c.size;
    EXPECT_EQ(exec(&p), c.result);
    if (c.result == 0) {
      ASSERT_NE(Find(unzdll::kMsgSkipped), nullptr);
      EXPECT_EQ(Find(unzdll::kMsgSkipped)->number, unzdll::kSkipBadRequest);
    }
  }
}

}  // namespace
}  // namespace pk
