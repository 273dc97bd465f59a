// The whole run over fixture installations built in code: the order of status lines and
// messages, the files of the three passes, and every way the run can end.
#include "prepare/SampleCheck.h"
#include "prepare/SampleRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <new>

#include "FakePlatform.h"
#include "PassTestSupport.h"
#include "TestSupport.h"
#include "util/CodePage.h"
#include "util/Errors.h"
#include "files/Files.h"
#include "util/Paths.h"
#include "util/SystemError.h"
#include "settings/IniFile.h"

namespace pk {
namespace {

// Each test builds a small installation in a temporary folder, runs PrepareSample on it with a
// fake window, dialogs and system, and compares the ordered log and the written files with what is
// expected. Recorder is the window's side, and its status lines share one vector with the fakes,
// so a position in the log proves the order of events. The fixture installs the folders in SetUp;
// a test then writes an archive with its height file through Sample or SampleOf, adjusts answers
// or files, and only then calls Run. Tests that need a special host call PrepareSample directly.
constexpr char d = kPathDelim;

// The window's side of the run: its status lines go into the one ordered log of the dialogs and
// the deletions.
struct Recorder : IRunHost {
  // Questions without a prepared answer get Yes, so a test about a refusal must set this to No
  // itself.
  Recorder() { ui.otherwise = MsgAnswer::Yes; }

  // The fakes receive the address of this vector, so statuses, questions, deletions and messages
  // stand in the order they happened.
  test::CallLog log;
  test::FakeUi ui{&log};
  test::FakeSystem sys{&log};
  bool busy = false, statusVisible = false, statusEnabled = false, hiRes = true;
  int sampleIndex = 0;

  bool Busy() const override { return busy; }
  void SetBusy(bool b) override { busy = b; }
  void SetStatus(const std::string& text) override { log.push_back("status " + text); }
  void SetStatusVisible(bool v) override { statusVisible = v; }
  void SetStatusEnabled(bool e) override { statusEnabled = e; }
  bool HiResEnabled() const override { return hiRes; }
  void SetHiResEnabled(bool e) override { hiRes = e; }
  int SampleIndex() const override { return sampleIndex; }

  // Picks the messages out of the log and drops their leading word, so expected texts are written
  // without it.
  std::vector<std::string> Messages() const { return test::CallsOf(log, "message"); }
};

// The size must exceed 55, or the type byte would be written outside the string. The filler 0x11
// has no meaning for the tests.
std::string Stg(size_t size, uint8_t type) {
  std::string bytes(size, '\x11');
  bytes[55] = static_cast<char>(type);
  return bytes;
}

class SampleRunTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Install();
  }

  // Also called by Reinstall, so it must set up everything a run reads except the sample. The
  // empty file serves to create the tool's bin folder. The clock stands at 06:40 on 1 March of a
  // leap year, which puts pass 1 on 1 March and passes 2 and 3 on 29 February.
  void Install() {
    root = Path() + "praktikon" + d;
    settings.workRoot = root;
    settings.templateDir = root + "data" + d;
    settings.coderBinDir = Path() + "bin" + d;
    Write(std::string("praktikon") + d + "bin" + d + "keep", "");
    test::WriteCoderFolder(settings.coderBinDir);
    DateParts p;
    p.year = 2024, p.month = 3, p.day = 1, p.hour = 6, p.minute = 40;
    rec.sys.now = EncodeDateTime(p);
  }
  // A new installation in an empty temporary folder, for the next row of a table.
  void Reinstall() {
    // Output left by the previous row could satisfy a check of the next one. Only the folder, the
    // paths, the clock and the log start afresh: the flags and prepared answers in rec keep their
    // values, so a row that depends on them sets them.
    std::filesystem::remove_all(FsPath(Path()));
    std::filesystem::create_directories(FsPath(Path()));
    Install();
    rec.log.clear();
  }

  void Sample(const std::string& base, const std::vector<std::pair<std::string, std::string>>& entries,
              const std::string& grh = "151.0") {
    std::vector<test::ZipEntryRow> rows;
    for (const auto& [name, data] : entries) {
      rows.emplace_back();
      rows.back().name = name;
      rows.back().data = data;
      // Without the cast a signed char could never reach 0x80, and a Cyrillic name would go into
      // the archive unmarked.
      for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) rows.back().flags = 1 << 11;  // a UTF-8 name
    }
    SampleOf(base, rows, grh);
  }
  // Takes complete rows, so a test can damage, encrypt or mis-size an entry. The archive and the
  // height file must share the base name, since the run looks for both.
  void SampleOf(const std::string& base, const std::vector<test::ZipEntryRow>& rows, const std::string& grh = "151.0") {
    test::ZipLayout layout;
    layout.entries = rows;
    Write(std::string("praktikon") + d + "data" + d + base + ".zip", test::BuildZip(layout));
    Write(std::string("praktikon") + d + "data" + d + base + ".grh", grh);
  }

  // The code is stored at each call, so one fixture can run several systems in turn. The result is
  // true when the run reached its success message.
  bool Run(SystemCode code) {
    settings.systemCode = code;
    return PrepareSample(settings, rec, rec.ui, rec.sys);
  }

  // Expected paths are written with forward slashes and turned into the platform's form here.
  std::string Out(const std::string& relative) const { return test::Native(root + relative); }

  // A run of sample 1 that ends with `message` alone, before it changed anything of the earlier
  // run's: its output (written by the caller as eol/earlier.KN) and its staged folder.
  void ExpectRefusedBeforeAnything(const std::string& message) {
    EXPECT_FALSE(Run(1));
    EXPECT_EQ(rec.log, (std::vector<std::string>{"status Пример №1\rПодготовка файлов", "message " + message}));
    EXPECT_EQ(Read("praktikon/eol/earlier.KN"), "earlier output");
    EXPECT_FALSE(DirExists(root + "cnf.ahi"));
    EXPECT_TRUE(rec.statusEnabled);
    EXPECT_FALSE(rec.busy);
  }

  std::string root;
  RunSettings settings;
  Recorder rec;
};

TEST_F(SampleRunTest, TelegramSampleOnTheFirstOfAMonth) {
  // The extension decides how a template is filled and in which passes it is written. The last
  // entry is no template, yet it is still announced in each pass.
  Sample("testt2", {{"XX.XX.XXXX-XX.XX.info", "STIND LATHI LONHI D-S.M-S.YYYY-S H-S:N-S\r\n"},
                    {"XX.XX.XXXX-XX.XX.raw", "YYMMDDHHNN"},
                    {"XX.XX.XXXX-XX.XX.ground", "XXXD"},
                    {"XX.XX.XXXX-XX.XX.tae3", "YYMMDDHHNNE\r\n"},
                    {"readme.txt", "not a template"}});
  // The index counts from zero, so 1 selects sample 2 and the archive testt2.
  rec.sampleIndex = 1;
  rec.hiRes = true;
  EXPECT_TRUE(Run(3)) << ::testing::PrintToString(rec.Messages());

  // In the pass lines the first number is the pass and the second the sample, so 3/2 is pass 3 of
  // sample 2. The archive is gone through once per pass, and the old output is deleted before any
  // settings are copied.
  const std::vector<std::string> expected = {
      "status Пример №2\rПодготовка файлов",
      "status Пример №2\rУдаление временных файлов",
      "delete " + root + "apmarl" + d + "|Удаляются временные файлы демонстрационных примеров для МАРЛ-А",
      "status Пример №2\rКопирование настроек",
      "status Пример №2\rКопирование данных",
      "status Пример №1/2\rXX.XX.XXXX-XX.XX.info",
      "status Пример №1/2\rXX.XX.XXXX-XX.XX.raw",
      "status Пример №1/2\rXX.XX.XXXX-XX.XX.ground",
      "status Пример №1/2\rXX.XX.XXXX-XX.XX.tae3",
      "status Пример №1/2\rreadme.txt",
      "status Пример №2/2\rXX.XX.XXXX-XX.XX.info",
      "status Пример №2/2\rXX.XX.XXXX-XX.XX.raw",
      "status Пример №2/2\rXX.XX.XXXX-XX.XX.ground",
      "status Пример №2/2\rXX.XX.XXXX-XX.XX.tae3",
      "status Пример №2/2\rreadme.txt",
      "status Пример №3/2\rXX.XX.XXXX-XX.XX.info",
      "status Пример №3/2\rXX.XX.XXXX-XX.XX.raw",
      "status Пример №3/2\rXX.XX.XXXX-XX.XX.ground",
      "status Пример №3/2\rXX.XX.XXXX-XX.XX.tae3",
      "status Пример №3/2\rreadme.txt",
      "message Файлы с данными для примера №2 готовы!",
  };
  EXPECT_EQ(rec.log, expected);
  EXPECT_FALSE(rec.busy);
  EXPECT_FALSE(rec.statusVisible);
  EXPECT_TRUE(rec.hiRes);

  // The INFO template gives day and month without leading zeros, while RAW pads them. Passes 1, 2
  // and 3 fall on 1 March 11:30, 29 February 11:30 and 29 February 23:30.
  EXPECT_EQ(ReadFileBytes(Out("apmarl/2024/03/1.3.2024-11.30.INFO")), "27612 55.75000 37.62000 1.3.2024 11:30\r\n");
  EXPECT_EQ(ReadFileBytes(Out("apmarl/2024/02/29.2.2024-11.30.INFO")), "27612 55.75000 37.62000 29.2.2024 11:30\r\n");
  EXPECT_EQ(ReadFileBytes(Out("apmarl/2024/02/29.2.2024-23.30.INFO")), "27612 55.75000 37.62000 29.2.2024 23:30\r\n");
  EXPECT_EQ(ReadFileBytes(Out("apmarl/2024/03/1.3.2024-11.30.RAW")), "01.03.2024 11:30");
  // RAW appears in passes 1 and 3 but not in 2, whereas GROUND appears in pass 2 but not in 3.
  EXPECT_FALSE(FileExists(Out("apmarl/2024/02/29.2.2024-11.30.RAW")));
  EXPECT_EQ(ReadFileBytes(Out("apmarl/2024/02/29.2.2024-23.30.RAW")), "29.02.2024 23:30");
  // The group is the day followed by the hour, and 11:30 counts as hour 12, hence 2912.
  EXPECT_EQ(ReadFileBytes(Out("apmarl/2024/02/29.2.2024-11.30.GROUND")), "2912");
  EXPECT_FALSE(FileExists(Out("apmarl/2024/02/29.2.2024-23.30.GROUND")));
  // The end time lies 84 minutes after the start: 11:30 becomes 12:54. In pass 3, 23:30 becomes
  // 00:54 and carries the date over to 1 March, although the file stays in the February folder
  // under its start time.
  EXPECT_EQ(ReadFileBytes(Out("apmarl/2024/03/1.3.2024-11.30.TAE3")), "01.03.2024 12:54\r\n");
  EXPECT_EQ(ReadFileBytes(Out("apmarl/2024/02/29.2.2024-23.30.TAE3")),
            "01.03.2024 00:54\r\n" + Utf8ToCp1251("ЛОПНУЛА ОБОЛОЧКА\rН.Н.НАБЛЮДАТЕЛЬ\r\n"));

  // The staging happened, and the coding program's originals were only read.
  EXPECT_EQ(ReadFileBytes(settings.coderBinDir + "station.cnf"),
            "[Station]\r\nStationInd=27612\r\nStationLat=55.75\r\nStationLon=37.62\r\n");
  // The staged station file gains a key the original lacks, while ascvar.cnf arrives unchanged in
  // the tool's bin folder.
  EXPECT_NE(ReadFileBytes(root + "cnf.mhi" + d + "station.cnf").find("ARVK=3"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(root + "bin" + d + "ascvar.cnf"), "[Vars]\r\nA=1\r\n");
}

TEST_F(SampleRunTest, ArmSampleInBothLayouts) {
  // Result and raw files are named by year, month, day and hour, with the half hour rounded up.
  // Pass 1 gives 24030112 and pass 2 gives 24022912. Pass 3, at 23:30 on 29 February, becomes hour
  // 00 of 1 March and so moves to the folder 2403.
  Sample("testa1", {{"sounding.edt", "result"}, {"sounding.stg", Stg(186, 4)}, {"short.stg", Stg(166, 1)}});
  EXPECT_TRUE(Run(9)) << ::testing::PrintToString(rec.Messages());
  // The short file is the last raw entry of each pass, so it remains.
  const std::string raw = ReadFileBytes(Out("arm/raw/2403/24030112.stg"));
  EXPECT_EQ(raw.size(), 166u);
  EXPECT_EQ(ReadFileBytes(Out("arm/result/2403/24030112.edt")), "result");
  EXPECT_TRUE(FileExists(Out("arm/result/2402/24022912.edt")));
  EXPECT_TRUE(FileExists(Out("arm/raw/2403/24030100.stg")));
  EXPECT_EQ(rec.Messages(), std::vector<std::string>{"Файлы с данными для примера №1 готовы!"});
}

// A sample packed with its folder (Explorer's compressed folder of a folder): the run names the
// entry and stops before the pass makes its folder or writes any file, even when the entry comes
// after entries at the root. The ARM family names its files from the pass alone, so a folder
// there changes nothing.
// A sample packed with its folder is refused whole before anything is cleared or staged; what
// tools put beside the files (folder entries, notes in folders, "./" in front of every name) is
// no folder of the sample's.
TEST_F(SampleRunTest, EntryInAFolderIsRefusedBeforeAnythingChanges) {
  struct Case {
    SystemCode code;
    const char* base;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string named;         // the entry the refusal names; empty: the run succeeds
    std::string written = {};  // on success, a file of pass 1 and its content
  };
  const std::string kn = "XX.XX.XXXX-XX.XX.kn", knOut = "apmarl/2024/03/1.3.2024-11.30.KN";
  const Case cases[] = {
      {1,
       "testt1",
       {{"Моя станция/XX.XX.XXXX-XX.XX.prof", "DDMMYYYY"}},
       "Моя станция" + std::string(1, d) + "XX.XX.XXXX-XX.XX.prof"},
      {0, "teste1", {{kn, "XXXD"}, {"a\\XX.XX.XXXX-XX.XX.tu", "x"}}, "a\\XX.XX.XXXX-XX.XX.tu"},
      {3, "testt1", {{kn, "XXXD"}, {"notes/", ""}, {"docs/notes.txt", "n"}, {"docs\\a.txt", "n"}}, "", knOut},
      {3, "testt1", {{"./", ""}, {"./" + kn, "XXXD"}, {"./docs/", ""}, {"./docs/notes.txt", "n"}}, "", knOut},
      {8, "testa1", {{"a/sounding.edt", "result"}}, "", "arm/result/2403/24030112.edt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + std::string(" ") + c.named);
    Reinstall();
    Sample(c.base, c.entries);
    const std::string top(SystemByCodeOrBlank(c.code).OutputFolder);
    const std::string earlier = top + "/earlier.txt";
    // Kept only by a refusal: the fake deletion takes nothing, and a run that goes on would say so.
    if (!c.named.empty()) Write("praktikon/" + earlier, "earlier output");
    if (c.named.empty()) {
      EXPECT_TRUE(Run(c.code)) << ::testing::PrintToString(rec.Messages());
      EXPECT_EQ(ReadFileBytes(Out(c.written)), c.code == 8 ? "result" : "0112");
      continue;
    }
    EXPECT_FALSE(Run(c.code));
    EXPECT_EQ(rec.log.back(), "message Файл \"" + c.named +
                                  "\" лежит в папке архива.\rФайлы примера должны лежать в корне архива, без папок: "
                                  "упакуйте сами файлы, а не папку с ними.");
    EXPECT_EQ(test::CallsOf(rec.log, "ask").size(), 0u) << "the clearing was offered";
    EXPECT_EQ(ReadFileBytes(Out(earlier)), "earlier output");
    EXPECT_FALSE(DirExists(Out("cnf." + std::string(SystemByCodeOrBlank(c.code).ConfigSuffix)))) << "staged";
  }
}

// An archive replaced, after it was judged, by one packed with its folder is still refused before
// the pass writes anything.
TEST_F(SampleRunTest, AnArchiveReplacedByAFolderPackedOneIsRefusedBeforeThePass) {
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
  rec.sys.onDelete = [this] { Sample("testt1", {{"Моя станция/XX.XX.XXXX-XX.XX.kn", "XXXD"}}); };
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(rec.Messages().back().rfind("Файл \"Моя станция", 0), 0u) << rec.Messages().back();
  EXPECT_FALSE(DirExists(Out("apmarl/2024")));
}

// A spanned archive whose disk the user does not insert: before the clearing the run ends
// changing nothing; once the passes began, each such pass fails the run's last word, and no pass
// counts as an archive with nothing in it.
TEST_F(SampleRunTest, ACancelledDiskPromptIsNoEmptyArchive) {
  const auto spanned = [this] {
    Write("praktikon/data/testt1.zip", std::string(100, 'd'));  // a first disk: no end record
    rec.sys.driveType = kDriveRemovable;
    rec.sys.label = "PKBACK# 002";
  };
  const std::string cancelled = "Это [ Диск 2 ] многотомного архива Zip.";
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
  Write("praktikon/apmarl/earlier.txt", "earlier output");
  spanned();
  rec.ui.answers = {MsgAnswer::Cancel};
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(rec.Messages().back(), "Пример 1\rОглавление архива testt1 не прочитано: запрос диска отменён.");
  const std::vector<std::string> asked = test::CallsOf(rec.log, "ask");
  ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
  EXPECT_NE(asked[0].find(cancelled), std::string::npos) << asked[0];
  EXPECT_EQ(Read("praktikon/apmarl/earlier.txt"), "earlier output");
  // The check, answered the same, foresees that stop and judges no entry of an unread directory.
  rec.ui.answers = {MsgAnswer::Cancel};
  const SampleCheckReport checked =
      CheckSample({3, 1, settings.workRoot, settings.templateDir, settings.coderBinDir, rec.sys.now}, rec.ui, rec.sys);
  EXPECT_EQ(checked.verdict, RunVerdict::Stops);
  EXPECT_EQ(checked.failure, "Оглавление архива testt1 не прочитано: запрос диска отменён.");

  Reinstall();
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
  rec.sys.onDelete = spanned;
  rec.ui.otherwise = MsgAnswer::Cancel;
  rec.ui.answers = {MsgAnswer::Yes};  // the clearing
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(rec.Messages().back(),
            "Пример №1\rФайлы подготовлены не полностью!\rОглавление архива testt1 не прочитано (запрос диска "
            "отменён) в проходах: 1, 2, 3");
  EXPECT_TRUE(rec.statusEnabled);

  // Pass 1's prompt cancelled, and the whole archive back before pass 2: only pass 1 is unread.
  Reinstall();
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
  const std::string whole = Read("praktikon/data/testt1.zip");
  rec.sys.onDelete = spanned;
  rec.ui.onAsk = [&](const test::AskRecord& prompt) {
    if (prompt.text.find(cancelled) == std::string::npos) return;
    Write("praktikon/data/testt1.zip", whole);
    rec.sys.driveType = kDriveFixed;
  };
  rec.ui.answers = {MsgAnswer::Yes};  // the clearing
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(rec.Messages().back(),
            "Пример №1\rФайлы подготовлены не полностью!\rОглавление архива testt1 не прочитано (запрос диска "
            "отменён) в проходах: 1");
}

TEST_F(SampleRunTest, EmptyArchiveStillMakesThePassFolders) {
  // Folders belong to the pass and not to an entry. System 0 writes the month without a leading
  // zero, 2024/3, where system 1 uses 2024/03.
  Sample("teste1", {});
  EXPECT_TRUE(Run(0)) << ::testing::PrintToString(rec.Messages());
  EXPECT_TRUE(DirExists(Out("eol/2024/3")));
  EXPECT_TRUE(DirExists(Out("eol/2024/2")));
}

TEST_F(SampleRunTest, SystemWithoutTemplatesIsRefusedAlone) {
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.info", "x"}});
  rec.hiRes = false;
  // The refusal comes before the first status line, so the message is the whole log and the
  // window's flags are left as they were.
  EXPECT_FALSE(Run(10));
  EXPECT_EQ(rec.log, std::vector<std::string>{"message Функция не реализована"});
  EXPECT_FALSE(rec.busy);
  EXPECT_FALSE(rec.statusVisible);
  EXPECT_FALSE(rec.statusEnabled);

  // A host that is already busy gets false with no message. The flag must stay set, because it
  // belongs to the run still in progress and clearing it would let a third one start.
  rec.log.clear();
  rec.busy = true;
  EXPECT_FALSE(Run(1));
  EXPECT_TRUE(rec.log.empty());
  EXPECT_TRUE(rec.busy);
}

// Each failure: what the log ends with, and that the run ended without its success message.
TEST_F(SampleRunTest, FailuresEndTheRunInTheSystemsOwnWords) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    SystemCode code;
    std::string last;  // the last log entry
  };
  const auto telegram = [this] { Sample("testt1", {{"XX.XX.XXXX-XX.XX.info", "x"}}); };
  // A row with an empty last text checks only that the log ends in a message or a status. The
  // height must be a number with a decimal point: 151,0 is rejected for its comma and 3000 for its
  // range, both with the same message.
  const Case cases[] = {
      {"no archive", [this] { Write("praktikon/data/testt1.grh", "151"); }, 1,
       "message Пример 1\rНет исходных данных!"},
      {"no height file",
       [this, &telegram] {
         telegram();
         std::filesystem::remove(FsPath(settings.templateDir + "testt1.grh"));
       },
       1, "message Пример 1\rНет исходных данных!"},
      {"height no number", [this] { Sample("testt1", {}, "151,0"); }, 1, "message Пример 1\rОшибка GrH!"},
      {"height out of range", [this] { Sample("testt1", {}, "3000"); }, 1, "message Пример 1\rОшибка GrH!"},
      {"empty bufrcodes.crc",
       [this, &telegram] {
         // The file exists but is empty, which counts as a failed copy. That failure is shown as a
         // status line, with no dialog after it.
         telegram();
         Write("bin/bufrcodes.crc", "");
       },
       1, "status Пример №1\rINI Ошибка копирования!"},
      {"station not set up",
       [this, &telegram] {
         // Index 9999 counts as a station not set up, and the run ends just as it does for a
         // failed copy.
         telegram();
         Write("bin/station.cnf", "[Station]\r\nStationInd=9999\r\nStationLat=1\r\nStationLon=1\r\n");
       },
       1, "status Пример №1\rINI Ошибка копирования!"},
      {"damaged archive",
       [this] {
         // Sample writes a valid height file first, then the archive alone is overwritten, so the
         // height check cannot be what fails.
         Sample("testt1", {});
         Write("praktikon/data/testt1.zip", "PK\x03\x04 this is no archive at all");
       },
       1, ""},
      {"unknown raw header",
       [this] {
         // 170 bytes match no known header layout, and the parser's own text becomes the message.
         Sample("testa1", {{"x.stg", Stg(170, 0)}});
       },
       8, "message Зонд не опознан"},
      {"entry larger than any template",
       [this] {
         // Only the declared size is large: 64 << 20 is 67108864, and one more is over the limit.
         // The data is four bytes, so the refusal rests on the size the archive states.
         test::ZipEntryRow bomb;
         bomb.name = "XX.XX.XXXX-XX.XX.kn";
         bomb.data = "XXXD";
         bomb.uncompressedSizeOverride = (int64_t{64} << 20) + 1;
         SampleOf("testt1", {bomb});
       },
       1, "message \"XX.XX.XXXX-XX.XX.kn\" слишком велик: 67108865 байт, допускается не более 67108864 байт."},
      {"output folder not writable",
       [this, &telegram] {
         // A plain file at the path of the year folder makes it impossible to create the pass's
         // folder.
         telegram();
         Write("praktikon/eol/2024", "a file where the year folder belongs");
       },
       1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reinstall();
    // Starting from false shows that the run restores the earlier value: a cleanup that simply
    // enabled the control would fail the check below.
    rec.hiRes = false;
    c.arrange();
    EXPECT_FALSE(Run(c.code));
    ASSERT_FALSE(rec.log.empty());
    if (!c.last.empty()) {
      EXPECT_EQ(rec.log.back(), c.last);
    }
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(rec.log.back().rfind("message ", 0) == 0 || rec.log.back().rfind("status ", 0) == 0, true);
    for (const auto& m : rec.Messages()) EXPECT_EQ(m.find("готовы"), std::string::npos) << m;
    EXPECT_FALSE(rec.busy);
    // After a failure the status line stays visible and enabled so that its text can be read; a
    // successful run hides it.
    EXPECT_TRUE(rec.statusVisible);
    EXPECT_TRUE(rec.statusEnabled);
    EXPECT_FALSE(rec.hiRes);
    EXPECT_EQ(ReadFileBytes(settings.coderBinDir + "aspd.cnf"), "[SPOOLING]\r\nTLG=0\r\n");
  }
}

// A pass that finds no archive is told at once, and the run's last word names every such pass
// instead of the success message; the archive is never made again.
TEST_F(SampleRunTest, ArchiveGoneAfterTheChecksSkipsEachPassAndIsNamedLast) {
  struct Moving : Recorder {
    std::string goneAt;  // the status after which the archive is moved away
    std::string archive;
    void SetStatus(const std::string& text) override {
      Recorder::SetStatus(text);
      if (text == goneAt) std::filesystem::rename(FsPath(archive), FsPath(archive + ".moved"));
    }
  };
  struct Case {
    std::string goneAt;
    std::vector<std::string> messages;
  };
  std::vector<Case> cases = {
      {"status Пример №3\rУдаление временных файлов",
       {"Пример №1/3\rНе найден архив testt3", "Пример №2/3\rНе найден архив testt3",
        "Пример №3/3\rНе найден архив testt3",
        "Пример №3\rФайлы подготовлены не полностью!\rНе найден архив testt3 в проходах: 1, 2, 3"}},
  };
#ifndef _WIN32
  // Moved away while pass 1 takes its entry: that entry is left out as well. (Windows opens the
  // archive again for the extraction, and the run ends with that open's message.)
  cases.push_back(
      {"status Пример №1/3\rXX.XX.XXXX-XX.XX.kn",
       {"Пример №2/3\rНе найден архив testt3", "Пример №3/3\rНе найден архив testt3",
        "Пример №3\rФайлы подготовлены не полностью!\rПропущено записей архива testt3: 1\rXX.XX.XXXX-XX.XX.kn: "
        "архив не прочитан\rНе найден архив testt3 в проходах: 2, 3"}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goneAt);
    Reinstall();
    Sample("testt3", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
    Moving moving;
    moving.sampleIndex = 2;
    moving.goneAt = c.goneAt.substr(std::string("status ").size());
    moving.archive = settings.templateDir + "testt3.zip";
    settings.systemCode = 5;
    EXPECT_FALSE(PrepareSample(settings, moving, moving.ui, moving.sys));
    EXPECT_EQ(moving.Messages(), c.messages);
    EXPECT_FALSE(std::filesystem::exists(FsPath(moving.archive))) << "the run made an archive";
    EXPECT_TRUE(moving.statusEnabled);
  }
  // Gone between the pass's look and the archive's open: the open fails, nothing is made.
  Reinstall();
  Sample("testt3", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
  const std::string archive = settings.templateDir + "testt3.zip";
  rec.sys.onVolume = [&] {
    std::error_code ignored;
    std::filesystem::rename(FsPath(archive), FsPath(archive + ".moved"), ignored);
  };
  rec.sampleIndex = 2;
  EXPECT_FALSE(Run(5));
  EXPECT_FALSE(std::filesystem::exists(FsPath(archive))) << "the run made an archive";
  EXPECT_EQ(rec.log.back().rfind("message Невозможно открыть файл \"" + archive + "\"", 0), 0u) << rec.log.back();
  // The check alike: gone the same way, the archive is not made, and the check says the run stops.
  std::filesystem::rename(FsPath(archive + ".moved"), FsPath(archive));
  const SampleCheckReport checked =
      CheckSample({5, 3, settings.workRoot, settings.templateDir, settings.coderBinDir, rec.sys.now}, rec.ui, rec.sys);
  EXPECT_FALSE(std::filesystem::exists(FsPath(archive))) << "the check made an archive";
  EXPECT_EQ(checked.verdict, RunVerdict::Stops);
  EXPECT_EQ(checked.failure.value_or("").rfind("Невозможно открыть файл \"" + archive + "\"", 0), 0u)
      << checked.failure.value_or("");
}

TEST_F(SampleRunTest, DeclinedDeletionKeepsOldFilesAndOverwritesByName) {
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "new XXXD"}});
  Write("praktikon/eol/old.txt", "old");
  // This is the very name pass 1 produces, so the file is overwritten even though the deletion was
  // declined. The file old.txt matches no output name and survives.
  Write("praktikon/eol/2024/03/1.3.2024-11.30.KN", "stale");
  rec.ui.otherwise = MsgAnswer::No;
  EXPECT_TRUE(Run(1)) << ::testing::PrintToString(rec.Messages());
  // Two status lines precede the question, so it stands at index 2. Index 3 is already the copying
  // of settings, which proves that no deletion came between.
  EXPECT_EQ(rec.log[2], "ask Запрос|" + root + "eol" + d + "\rУдалить временные данные?");
  EXPECT_EQ(rec.log[3], "status Пример №1\rКопирование настроек");
  EXPECT_EQ(Read("praktikon/eol/old.txt"), "old");
  EXPECT_EQ(ReadFileBytes(Out("eol/2024/03/1.3.2024-11.30.KN")), "new 0112");
}

// What a clearing could not delete (read-only, held open) stays among the new files: the run goes
// on and its last word counts the earlier files left and names the first of them. Kept by the
// user's answer, they are no failure.
TEST_F(SampleRunTest, EarlierFilesAClearingLeftAreToldLast) {
  struct Case {
    const char* what;
    MsgAnswer answer;
    std::vector<std::string> deleted;  // what the deletion takes
    size_t left;
  };
  const std::vector<std::string> earlier = {"old.txt", "2023/12/a.KN", "2023/12/b.KN", "2023/11/c.KN"};
  const Case cases[] = {
      {"all deleted", MsgAnswer::Yes, earlier, 0},
      {"one left", MsgAnswer::Yes, {"old.txt", "2023/12/a.KN", "2023/11/c.KN"}, 1},
      {"more left than named", MsgAnswer::Yes, {}, 4},
      {"kept by the answer", MsgAnswer::No, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reinstall();
    Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
    for (const std::string& f : earlier) Write("praktikon/eol/" + f, "earlier");
    rec.ui.otherwise = c.answer;
    rec.sys.onDelete = [&] {
      for (const std::string& f : c.deleted) std::filesystem::remove(FsPath(Out("eol/" + f)));
    };
    EXPECT_EQ(Run(1), c.left == 0);
    EXPECT_EQ(ReadFileBytes(Out("eol/2024/03/1.3.2024-11.30.KN")), "0112") << "the run went on";
    const std::string last = rec.Messages().back();
    if (c.left == 0) {
      EXPECT_EQ(last, "Файлы с данными для примера №1 готовы!");
      continue;
    }
    const std::string head =
        "Пример №1\rФайлы подготовлены, но среди них остались прежние!\rНе удалены прежние файлы в " + root + "eol" +
        d + ": " + std::to_string(c.left) + "\r";
    ASSERT_EQ(last.substr(0, head.size()), head);
    const std::string names = last.substr(head.size());
    size_t named = 0;
    for (const std::string& f : earlier)
      if (names.find(test::Native(f)) != std::string::npos) ++named;
    EXPECT_EQ(named, std::min<size_t>(c.left, 3)) << names;
    EXPECT_EQ(names.find("…") != std::string::npos, c.left > 3) << names;
    EXPECT_TRUE(rec.statusEnabled);
  }
}

TEST_F(SampleRunTest, ExceptionBeforeThePassesLeavesAfterTheCleanup) {
  Sample("testt1", {});
  // A file at the folder's path makes staging throw. Unlike a failure inside a pass, this
  // FileError leaves PrepareSample, but only after the flags are reset, and no message is logged.
  Write("praktikon/cnf.ahi", "a file where the configuration folder belongs");
  rec.hiRes = true;
  EXPECT_THROW(Run(1), FileError);
  EXPECT_FALSE(rec.busy);
  EXPECT_TRUE(rec.statusEnabled);
  EXPECT_TRUE(rec.hiRes);
  EXPECT_EQ(rec.log.back(), "status Пример №1\rКопирование настроек");
}

TEST_F(SampleRunTest, ReadOnlyCoderFilesAreOnlyRead) {
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.info", "STIND"}});
  // With the write permission gone, a run that opened an original for writing would normally fail.
  const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read;
  for (const auto& e : std::filesystem::directory_iterator(FsPath(settings.coderBinDir)))
    std::filesystem::permissions(e.path(), readOnly);
  const std::string before = ReadFileBytes(settings.coderBinDir + "station.cnf");
  EXPECT_TRUE(Run(2)) << ::testing::PrintToString(rec.Messages());
  EXPECT_EQ(ReadFileBytes(settings.coderBinDir + "station.cnf"), before);
  EXPECT_EQ(ReadFileBytes(Out("eol/2024/03/1.3.2024-11.30.INFO")), "27612");
  // The permissions are given back so that the temporary folder can be removed on platforms that
  // refuse to delete read-only files.
  for (const auto& e : std::filesystem::directory_iterator(FsPath(settings.coderBinDir)))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all);
}

// Keeps the trailing delimiter, so a folder name can be appended directly. Without any delimiter,
// npos + 1 wraps to 0 and the result is empty.
std::string ExeFolder() {
  const std::string exe = ExecutablePath();
  return exe.substr(0, exe.find_last_of(kPathDelim) + 1);
}

// Entries that did not become files: the run goes on with the others and ends with a failure
// naming the sample and what is missing, never with the success message.
TEST_F(SampleRunTest, EntriesLeftOutEndTheRunNamingThem) {
  const auto row = [](const std::string& name, const std::string& data) {
    test::ZipEntryRow r;
    r.name = name;
    r.data = data;
    return r;
  };
  const auto damaged = [&](const std::string& name) {
    test::ZipEntryRow r = row(name, "XXXD XXXM");
    r.rawBody = std::string("\xff\xff\xff\xff this is no deflate stream");
    return r;
  };
  const auto encrypted = [&](const std::string& name) {
    test::ZipEntryRow r = row(name, "XXXD XXXM");
    r.password = "secret";
    return r;
  };
  const auto badCrc = [&](const std::string& name) {
    test::ZipEntryRow r = row(name, "XXXD XXXM");
    r.corruptCrc = true;
    return r;
  };
  const std::string kn = "XX.XX.XXXX-XX.XX.kn";
  const auto packed = [&](const std::string& name, uint16_t method) {
    test::ZipEntryRow r = row(name, "XXXD XXXM");
    r.method = method;
    r.rawBody = "compressed by a method the library lacks";
    return r;
  };
  const std::string head = "Пример №1\rФайлы подготовлены не полностью!\rПропущено записей архива testt1: ";
  const std::string damagedKn = kn + ": данные повреждены", noPassword = kn + ": пароль не введён или неверен";
  const std::string advice =
      "Программа распаковывает только записи без сжатия и со сжатием Deflate: упакуйте пример заново методом "
      "Deflate (в 7-Zip: формат zip, метод сжатия Deflate).";
  struct Case {
    const char* what;
    std::vector<test::ZipEntryRow> rows;
    std::deque<MsgAnswer> answers;  // the user's answers, in order; then No
    std::string message;            // the last message; empty: the success message
  };
  const Case cases[] = {
      {"damaged data", {damaged(kn)}, {}, head + "3\r" + damagedKn},
      // Counted on the passes that write its kind alone: pass 2 writes no raw data.
      {"damaged data of a kind a pass drops",
       {damaged("XX.XX.XXXX-XX.XX.raw")},
       {},
       head + "2\rXX.XX.XXXX-XX.XX.raw: данные повреждены"},
      {"no password given",
       {encrypted(kn)},
       {MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes},
       head + "3\r" + noPassword},
      {"no password, extraction stopped", {encrypted(kn)}, {}, head + "3\r" + kn + ": извлечение отменено"},
      {"CRC question answered no", {badCrc(kn)}, {}, head + "3\r" + kn + ": ошибка CRC, данные не взяты"},
      {"CRC question cancelled",
       {badCrc(kn)},
       {MsgAnswer::Cancel, MsgAnswer::Cancel, MsgAnswer::Cancel},
       head + "3\r" + kn + ": извлечение отменено"},
      {"CRC question answered yes", {badCrc(kn)}, {MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes}, ""},
      {"methods the library lacks",
       {packed(kn, 9), packed("XX.XX.XXXX-XX.XX.tu", 12), packed("XX.XX.XXXX-XX.XX.sp", 14)},
       {},
       head + "9\r" + kn + ": метод сжатия Deflate64 не поддерживается\rXX.XX.XXXX-XX.XX.tu: метод сжатия BZip2 не " +
           "поддерживается\rXX.XX.XXXX-XX.XX.sp: метод сжатия LZMA не поддерживается\r" + advice},
      // Nothing of an empty entry or a folder of the archive is lost.
      {"empty entry and folder entry", {row(kn, ""), row("XX.XX.XXXX-XX.XX.kn/", "")}, {}, ""},
      // A name with a folder part is refused before the pass (EntryInAFolderIsRefusedBeforeAnythingChanges).
      {"name leaving the output folder",
       {row("C:" + kn, "XXXD")},
       {},
       head + "3\rC:" + kn + ": имя ведёт за папку прохода"},
      {"an empty entry whose name leaves the output folder",
       {row("C:" + kn, "")},
       {},
       head + "3\rC:" + kn + ": имя ведёт за папку прохода"},
      {"many entries, a few named",
       {damaged("a.kn"), damaged("b.kn"), damaged("c.kn"), damaged("d.kn")},
       {},
       head + "12\ra.kn: данные повреждены\rb.kn: данные повреждены\rc.kn: данные повреждены\r…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reinstall();
    rec.ui.answers = c.answers;
    rec.ui.otherwise = MsgAnswer::No;
    rec.statusEnabled = false;
    std::vector<test::ZipEntryRow> rows = c.rows;
    rows.push_back(row("XX.XX.XXXX-XX.XX.info", "STIND"));
    SampleOf("testt1", rows);
    EXPECT_EQ(Run(1), c.message.empty());
    ASSERT_FALSE(rec.Messages().empty());
    EXPECT_EQ(rec.Messages().back(), c.message.empty() ? "Файлы с данными для примера №1 готовы!" : c.message);
    EXPECT_EQ(rec.log.back().rfind("message ", 0), 0u);
    EXPECT_EQ(rec.statusVisible, !c.message.empty());
    EXPECT_EQ(rec.statusEnabled, !c.message.empty());
    EXPECT_FALSE(rec.busy);
    // The entries that could be used were written all the same.
    EXPECT_EQ(ReadFileBytes(Out("eol/2024/02/29.2.2024-23.30.INFO")), "27612");
  }
}

// An entry whose kind no handler takes, a folder of the archive and an empty file are no failure;
// the host hears each name once.
TEST_F(SampleRunTest, EntriesOfNoKnownKindAreNamedOnce) {
  struct NamingRecorder : Recorder {
    std::vector<std::string> unused, empty;
    void NoteUnusedEntry(const std::string& name) override { unused.push_back(name); }
    void NoteEmptyEntry(const std::string& name) override { empty.push_back(name); }
  } naming;
  naming.sys.now = rec.sys.now;
  Sample("testa1", {{"sounding.edt", "result"},
                    {"readme.txt", "notes"},
                    {"notes/", ""},
                    {"x.stg/", ""},
                    {"empty.stg", ""},
                    {"empty.txt", ""}});
  settings.systemCode = 8;
  EXPECT_TRUE(PrepareSample(settings, naming, naming.ui, naming.sys)) << ::testing::PrintToString(naming.Messages());
  EXPECT_EQ(naming.unused,
            (std::vector<std::string>{"readme.txt", std::string("notes") + d, std::string("x.stg") + d, "empty.txt"}));
  EXPECT_EQ(naming.empty, std::vector<std::string>{"empty.stg"});
  EXPECT_EQ(naming.Messages().back(), "Файлы с данными для примера №1 готовы!");
}

// A run that could never extract anything stops before the clearing's question: the previous
// output and the staged configuration stay as they were.
TEST_F(SampleRunTest, MissingOrOldLibraryStopsBeforeAnythingIsDeleted) {
  struct Case {
    std::string folder;
    std::string message;
  };
  // The first folder does not exist, so loading fails. The second lies beside the test program and
  // holds a library whose version is rejected.
  const Case cases[] = {
      {Path() + "nolibrary", "Невозможно загрузить \"UnzDll.dll\"."},
      {ExeFolder() + "fake159", "Ошибка версии ZipDll.dll или UnzDll.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    rec.log.clear();
    // The installation is not rebuilt between rows, so the sample and the earlier files are
    // written anew each time.
    Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
    Write("praktikon/eol/earlier.KN", "earlier output");
    Write("praktikon/cnf.ahi/station.cnf", "earlier staging");
    settings.libraryFolder = c.folder;
    EXPECT_FALSE(Run(1));
    // The whole log is compared: one status and one message, with no question or deletion between
    // them.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"status Пример №1\rПодготовка файлов", "message " + c.message}));
    EXPECT_EQ(Read("praktikon/eol/earlier.KN"), "earlier output");
    EXPECT_EQ(Read("praktikon/cnf.ahi/station.cnf"), "earlier staging");
    // The installation has this file to copy, so its absence shows that staging never began.
    EXPECT_FALSE(FileExists(root + "cnf.ahi" + d + "aspd.cnf"));
    EXPECT_TRUE(rec.statusEnabled);
    EXPECT_FALSE(rec.busy);
  }
}

// While one run holds the tree, another refuses at once and changes nothing; once it is free the
// run goes ahead.
TEST_F(SampleRunTest, ASecondRunIsRefusedWhileOneHoldsTheTree) {
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
  Write("praktikon/bin/Praktikon.cnf", "[ARVK]\r\nARVK=1\r\n");  // the window's own settings file
  Write("praktikon/eol/earlier.KN", "earlier output");
  {
    ConfinedTree first(root);
    ASSERT_TRUE(first.LockForRun());
    // The lock hinders nobody's reading or writing: the window saves its choice meanwhile.
    TMyIniFile choice(root + "bin" + d + "Praktikon.cnf");
    choice.WriteInteger("ARVK", "ARVK", 2);
    EXPECT_EQ(choice.ReadInteger("ARVK", "ARVK", -1), 2);
    ExpectRefusedBeforeAnything("Пример 1\rВ папке " + root +
                                "\rуже идёт подготовка примера другим запуском программы.\rДождитесь её окончания и "
                                "повторите.");
  }
  rec.log.clear();
  rec.ui.otherwise = MsgAnswer::No;  // the fake deletes nothing: the earlier output is kept by choice
  EXPECT_TRUE(Run(1)) << ::testing::PrintToString(rec.Messages());
  // The run's own lock ended with it.
  ConfinedTree after(root);
  EXPECT_TRUE(after.LockForRun());
}

#ifdef _WIN32
// A lock the system will not make (its name leads into no object folder) is no free tree: the
// run stops before anything is done, naming the system's reason.
TEST_F(SampleRunTest, ARunThatCannotTakeTheLockChangesNothing) {
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
  Write("praktikon/eol/earlier.KN", "earlier output");
  const test::RunLockBroken broken(root);
  ASSERT_NE(broken.Error(), 0);
  ExpectRefusedBeforeAnything("Пример 1\rНе удаётся заблокировать папку \"" + root + "\". " +
                              SystemErrorText(broken.Error()) +
                              "\rПодготовка примера не начата: без блокировки её мог бы вести в той же папке другой "
                              "запуск программы.");
}
#endif

// The temporaries of a run killed half-way, wherever the tree wrote them, go with the next run;
// nothing else of that look does.
TEST_F(SampleRunTest, TheNextRunRemovesTheTemporariesOfAKilledOne) {
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
  // A temporary is named .~pk followed by exactly 16 lower-case hexadecimal digits. The four
  // places are the staged configuration, the tool's bin folder, a pass's output folder and the
  // root itself.
  const std::string stale[] = {"praktikon/cnf.ahi/.~pk0123456789abcdef", "praktikon/bin/.~pkfedcba9876543210",
                               "praktikon/eol/2024/03/.~pk00000000deadbeef", "praktikon/.~pk1111111111111111"};
  // Each name breaks one condition: too few digits, capital letters, the mark not at the start, 17
  // digits, and a correct name outside the tool's folder.
  const std::string kept[] = {"praktikon/eol/.~pk0123", "praktikon/eol/.~pk0123456789ABCDEF", "praktikon/eol/x.~pk",
                              "praktikon/cnf.ahi/.~pk0123456789abcdef0", "bin/.~pk0123456789abcdef"};
  for (const auto& f : stale) Write(f, "left by a killed run");
  for (const auto& f : kept) Write(f, "not a temporary of this tree");
  // The name fits the pattern but belongs to a folder, and the sweep removes files only.
  std::filesystem::create_directories(FsPath(Path() + "praktikon/eol/.~pk2222222222222222"));
  rec.ui.otherwise = MsgAnswer::No;  // the output stays: only the sweep may remove anything there
  EXPECT_TRUE(Run(1)) << ::testing::PrintToString(rec.Messages());
  for (const auto& f : stale) EXPECT_FALSE(std::filesystem::exists(FsPath(Path() + f))) << f;
  for (const auto& f : kept) EXPECT_EQ(Read(f), "not a temporary of this tree") << f;
  EXPECT_TRUE(DirExists(Path() + "praktikon/eol/.~pk2222222222222222"));
}

// The run's tree protects the coder's folder wherever it lies: one inside the tool's folder keeps
// what looks like a temporary of the tree, and its files.
TEST_F(SampleRunTest, TheCodersFolderInsideTheToolsIsNeitherSweptNorWritten) {
  Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
  // Moves the coder's folder below the root, where the sweep would otherwise reach it. It needs
  // its own set of configuration files, since SetUp filled the folder outside.
  settings.coderBinDir = root + "coder" + d + "bin" + d;
  test::WriteCoderFolder(settings.coderBinDir);
  // The name fits the pattern of a temporary exactly, so only its place in the coder's folder can
  // save it.
  const std::string lookalike = "praktikon/coder/bin/.~pk0123456789abcdef";
  Write(lookalike, "the coder's own");
  const std::string station = ReadFileBytes(settings.coderBinDir + "station.cnf");
  EXPECT_TRUE(Run(1)) << ::testing::PrintToString(rec.Messages());
  EXPECT_EQ(Read(lookalike), "the coder's own");
  EXPECT_EQ(ReadFileBytes(settings.coderBinDir + "station.cnf"), station);
}

// Memory running out at any step, before the passes or in them, ends the run with its message;
// the cleanup runs and nothing escapes the run.
TEST_F(SampleRunTest, MemoryRunningOutEndsTheRunWithItsMessage) {
  // Throws bad_alloc from the host's own callback, so the shortage strikes at a chosen step
  // without exhausting any memory. The base method runs first, so the status is in the log before
  // the throw.
  struct Starved : Recorder {
    std::string failAt;  // the status whose showing runs out of memory
    bool busyThen = false;
    void SetStatus(const std::string& text) override {
      Recorder::SetStatus(text);
      if (text != failAt) return;
      // Without this value, a busy flag that was never set would look the same at the end as one
      // properly cleared.
      busyThen = busy;
      throw std::bad_alloc();
    }
  };
  // The first text is shown while settings are copied, before the passes; the second in pass 2,
  // after pass 1 has finished. Both must end in the same message, which names the sample and not
  // the pass.
  for (const char* at : {"Пример №1\rКопирование настроек", "Пример №2/1\rXX.XX.XXXX-XX.XX.kn"}) {
    SCOPED_TRACE(at);
    Starved starved;
    starved.sys.now = rec.sys.now;
    starved.failAt = at;
    Sample("testt1", {{"XX.XX.XXXX-XX.XX.kn", "XXXD"}});
    settings.systemCode = 1;
    EXPECT_FALSE(PrepareSample(settings, starved, starved.ui, starved.sys));
    EXPECT_EQ(starved.log.back(), "message Пример №1\rНедостаточно памяти для подготовки примера.");
    EXPECT_TRUE(starved.busyThen);
    EXPECT_FALSE(starved.busy);
    EXPECT_TRUE(starved.statusEnabled);
  }
}

}  // namespace
}  // namespace pk
