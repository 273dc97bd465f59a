// Extraction through the real unzip library, loaded at run time, and the callback's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "FakePlatform.h"
#include "TestSupport.h"
#include "unzdll/UnzDllApi.h"
#include "archive/Zip.h"
#include "archive/ZipDlls.h"
#include "util/CodePage.h"
#include "util/Paths.h"

namespace pk {
namespace {

using test::BuildZip;
using test::FakeSystem;
using test::FakeUi;
using test::ZipEntryRow;
using test::ZipLayout;

std::string ExeFolder() {
  const std::string exe = ExecutablePath();
  return exe.substr(0, exe.find_last_of(kPathDelim) + 1);
}

// The trace goes beside the program, named after it without its extension.
std::string TracePath() { return ExeFolder() + "archive_tests.trace"; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ZipExtractTest : public test::TempDirTest {
 protected:
  void Open(const ZipLayout& layout) { zip.OpenArchive(Write("a.zip", BuildZip(layout))); }
  bool Extract(const std::string& name) {
    zip.EntryNames = {name};
    return zip.ExtractToMemory(buffer);
  }
  static unzdll::CallbackMessage Message(int32_t type, int32_t number = 0, const std::string& text = {},
                                         int32_t flag = 0) {
    unzdll::CallbackMessage m{};
    m.MessageType = type;
    m.Number = number;
    m.Flag = flag;
    std::memcpy(m.Text, text.data(), std::min(text.size(), sizeof m.Text - 1));
    return m;
  }

  // Every question, also one that a test has looked at and cleared, carries the program's title.
  void TearDown() override {
    EXPECT_EQ(test::QuestionsCaptionedOtherThan(ui.Log(), kApplicationTitle), std::vector<std::string>{});
    TempDirTest::TearDown();
  }

  FakeUi ui;
  FakeSystem sys;
  TZip zip{ui, sys};
  MemoryBuffer buffer;
};

TEST_F(ZipExtractTest, ExtractsByNameIgnoringCase) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + "\r\n";
  ZipEntryRow oem{std::string("\x8F\xE0\xA8\xAC\xA5\xE0/\xE4\xA0\xA9\xAB.txt", 15), "OEM named"};
  oem.versionMadeBy = 0x0014;
  const std::string sep(1, kPathDelim);
  const struct {
    const char* what;
    ZipEntryRow entry;
    std::string ask;
  } cases[] = {
      {"stored", {"Stored.TXT", "stored bytes", 0}, "stored.txt"},
      {"deflated, larger than the progress step", {"dir/big.log", big, 8}, "DIR" + sep + "BIG.LOG"},
      {"Cyrillic in 1251", {Utf8ToCp1251("Данные/Ёлка.txt"), "ANSI named", 8, 0x0B3F}, "данные" + sep + "ёЛКА.TXT"},
      {"Cyrillic in 866", oem, "ПРИМЕР" + sep + "Файл.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first entry's host decides how names are read.
    ZipEntryRow first{"first.txt", "first"};
    first.versionMadeBy = c.entry.versionMadeBy;
    Open({{first, c.entry}});
    ASSERT_TRUE(Extract(c.ask));
    EXPECT_EQ(buffer.view(), c.entry.data);
    EXPECT_TRUE(zip.EntryNames.empty());
    EXPECT_GT(ui.pumped, 0);
    EXPECT_TRUE(ui.asked.empty());
  }
}

// An entry above the bound is refused before its buffer is taken; one at the bound is extracted.
TEST_F(ZipExtractTest, AnEntryAboveTheBoundIsRefusedBeforeItsBuffer) {
  Open({{{"at.txt", std::string(100, 'a')}, {"above.txt", std::string(101, 'b')}}});
  zip.MaxEntrySize = 100;
  ASSERT_TRUE(Extract("at.txt"));
  EXPECT_EQ(buffer.size(), 100u);
  buffer.Clear();
  try {
    Extract("above.txt");
    ADD_FAILURE() << "not refused";
  } catch (const ZipException& e) {
    EXPECT_STREQ(e.what(), "\"above.txt\" слишком велик: 101 байт, допускается не более 100 байт.");
  }
  EXPECT_EQ(buffer.size(), 0u);
}

TEST_F(ZipExtractTest, RefusesWithoutCallingTheLibrary) {
  Open({{{"a.txt", "alpha"}, {"folder/", ""}}});
  const std::vector<std::vector<std::string>> cases = {
      {}, {"a.txt", "a.txt"}, {"missing.txt"}, {"folder" + std::string(1, kPathDelim)}};
  for (const auto& names : cases) {
    SCOPED_TRACE(names.size());
    zip.EntryNames = names;
    EXPECT_FALSE(zip.ExtractToMemory(buffer));
    EXPECT_EQ(zip.EntryNames, names);
    EXPECT_EQ(ui.pumped, 0);
  }
  zip.OpenArchive(Write("e.zip", BuildZip({})));
  zip.EntryNames = {"a.txt"};
  EXPECT_FALSE(zip.ExtractToMemory(buffer));
}

TEST_F(ZipExtractTest, SizesTheBufferFromTheFirstOfTwoNamesThatDifferInCase) {
  Open({{{"NAME.TXT", "first"}, {"name.txt", "the second, longer"}}});
  ASSERT_TRUE(Extract("name.txt"));
  EXPECT_EQ(buffer.view(), "first");
}

TEST_F(ZipExtractTest, ReusesTheBufferAndReadsAnArchiveThatChanged) {
  Open({{{"a.txt", std::string(100000, 'a')}, {"b.txt", "bb"}}});
  ASSERT_TRUE(Extract("a.txt"));
  ASSERT_TRUE(Extract("b.txt"));
  EXPECT_EQ(buffer.view(), "bb");
  // Same path, new content: the library must not answer from what it read before.
  Open({{{"b.txt", "changed content"}}});
  ASSERT_TRUE(Extract("b.txt"));
  EXPECT_EQ(buffer.view(), "changed content");
}

TEST_F(ZipExtractTest, ReadsAReplacedArchiveOfTheSameSizeAndTime) {
  // Two archives of one size whose entries lie in the other order; the second takes over the
  // first one's path and modification time.
  const std::string first = BuildZip({{{"x.txt", std::string(300, 'x'), 0}, {"y.txt", std::string(300, 'y'), 0}}});
  const std::string second = BuildZip({{{"y.txt", std::string(300, 'Y'), 0}, {"x.txt", std::string(300, 'X'), 0}}});
  ASSERT_EQ(first.size(), second.size());
  const std::string path = Write("a.zip", first);
  const auto time = std::filesystem::last_write_time(FsPath(path));
  zip.OpenArchive(path);
  ASSERT_TRUE(Extract("x.txt"));
  EXPECT_EQ(buffer.view(), std::string(300, 'x'));
  Write("a.zip", second);
  std::filesystem::last_write_time(FsPath(path), time);
  zip.OpenArchive(path);
  ASSERT_TRUE(Extract("x.txt"));
  EXPECT_EQ(buffer.view(), std::string(300, 'X'));
  // A name the first archive did not have.
  Write("a.zip", BuildZip({{{"z.txt", std::string(300, 'z'), 0}, {"x.txt", std::string(300, 'X'), 0}}}));
  std::filesystem::last_write_time(FsPath(path), time);
  zip.OpenArchive(path);
  ASSERT_TRUE(Extract("z.txt"));
  EXPECT_EQ(buffer.view(), std::string(300, 'z'));
  EXPECT_TRUE(ui.asked.empty());
}

TEST_F(ZipExtractTest, ReadsArchivesBehindAStub) {
  for (const bool counted : {true, false}) {
    SCOPED_TRACE(counted);
    ZipLayout layout{{{"a.txt", "alpha"}, {"b.txt", "beta beta"}}};
    layout.prefix = std::string(1000, 'M');
    layout.offsetsCountPrefix = counted;
    Open(layout);
    ASSERT_TRUE(Extract("b.txt"));
    EXPECT_EQ(buffer.view(), "beta beta");
  }
}

TEST_F(ZipExtractTest, PasswordFromTheComponentOrTheUser) {
  ZipEntryRow locked{"locked.txt", "the secret text"};
  locked.password = "Пароль";  // UTF-8 bytes as the writer takes them
  ZipEntryRow ansi{"ansi.txt", "ansi secret", 0};
  ansi.password = Utf8ToCp1251("Пароль");

  Open({{locked, ansi}});
  zip.ArchivePassword = "Пароль";
  ASSERT_TRUE(Extract("locked.txt"));
  EXPECT_EQ(buffer.view(), "the secret text");
  ASSERT_TRUE(Extract("ansi.txt"));  // the same password in code page 1251
  EXPECT_EQ(buffer.view(), "ansi secret");
  EXPECT_TRUE(ui.passwordPrompts.empty());

  // No password: the user is asked; a wrong answer brings the second prompt.
  Open({{locked}});
  ui.passwords = {"wrong", "Пароль"};
  ASSERT_TRUE(Extract("locked.txt"));
  EXPECT_EQ(buffer.view(), "the secret text");
  EXPECT_EQ(ui.passwordPrompts, (std::vector<std::string>{"Для \"locked.txt\" требуется новый пароль",
                                                          "Неверный пароль, поробуйте еще ..."}));

  // An empty answer skips the entry after asking whether to go on.
  ui.passwordPrompts.clear();
  ui.answers = {MsgAnswer::No};
  EXPECT_FALSE(Extract("locked.txt"));
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text,
            "Поскольку пароль не был введен, файл не будет извлечен...\nПродолжить извлечение других файлов?");
  EXPECT_EQ(ui.asked[0].buttons, MsgButtons::YesNo);
  EXPECT_TRUE(zip.Cancelled());

  // Going on after declining: the entry is skipped and reported so.
  ui.asked.clear();
  ui.answers = {MsgAnswer::Yes};
  EXPECT_FALSE(Extract("locked.txt"));
  EXPECT_FALSE(zip.Cancelled());
  EXPECT_EQ(zip.SkippedCount(), 1);
  // The library's last word stays for the caller to show, until the next extraction.
  EXPECT_EQ(zip.LastLibraryMessage(), "UnzDll: locked.txt: no valid password given");
  ui.passwords = {"Пароль"};
  ASSERT_TRUE(Extract("locked.txt"));
  EXPECT_EQ(zip.LastLibraryMessage(), "");
}

TEST_F(ZipExtractTest, AsksAboutDamagedData) {
  ZipEntryRow bad{"bad.txt", "damaged content"};
  bad.corruptCrc = true;
  const struct {
    MsgAnswer answer;
    bool result;
  } cases[] = {{MsgAnswer::Yes, true}, {MsgAnswer::No, false}, {MsgAnswer::Cancel, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    Open({{bad}});
    ui.asked.clear();
    ui.answers = {c.answer};
    EXPECT_EQ(Extract("bad.txt"), c.result);
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].text, "\"bad.txt\" может быть поврежден (ошибка CRC).\nИзвлечь его? ...");
    EXPECT_EQ(ui.asked[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(ui.asked[0].icon, MsgIcon::Question);
    EXPECT_EQ(ui.asked[0].defaultButton, 1);
    if (c.result) {
      EXPECT_EQ(buffer.view(), "damaged content");
    }
  }
}

TEST_F(ZipExtractTest, RaisesEventsAndKeepsBatchCounters) {
  const std::string data(5 << 20, 'z');
  Open({{{"z.bin", data}}});
  std::vector<std::string> events;
  int64_t progress = 0;
  zip.OnZEDBeginFileEvent = [&](TZip& s, const std::string& name, int32_t size, int32_t count, int32_t total) {
    EXPECT_EQ(&s, &zip);
    events.push_back("begin " + name + " " + std::to_string(size) + " " + std::to_string(count) + " " +
                     std::to_string(total));
  };
  zip.OnZEDProgressEvent = [&](TZip&, const std::string& name, int32_t done, int32_t total) {
    EXPECT_EQ(name, "z.bin");
    EXPECT_EQ(total, static_cast<int32_t>(data.size()));
    progress += done;
  };
  zip.OnZEDEndBatchEvent = [&](TZip&, int32_t skipped, int32_t count, int32_t total) {
    events.push_back("end " + std::to_string(skipped) + " " + std::to_string(count) + " " + std::to_string(total));
  };
  ASSERT_TRUE(Extract("z.bin"));
  const std::string size = std::to_string(data.size());
  EXPECT_EQ(events, (std::vector<std::string>{"begin z.bin " + size + " 1 " + size, "end 0 1 " + size}));
  EXPECT_EQ(progress, static_cast<int64_t>(data.size()));
  EXPECT_EQ(zip.BatchBytesDone(), static_cast<int32_t>(data.size()));
  EXPECT_EQ(zip.CurrentFileName(), "z.bin");
}

TEST_F(ZipExtractTest, ContainsAFailingEventHandler) {
  Open({{{"a.txt", "alpha"}}});
  zip.OnZEDBeginFileEvent = [](TZip&, const std::string&, int32_t, int32_t, int32_t) {
    throw Exception("handler failed");
  };
  zip.EntryNames = {"a.txt"};
  EXPECT_THROW(zip.ExtractToMemory(buffer), Exception);
  EXPECT_TRUE(zip.EntryNames.empty());
  zip.OnZEDBeginFileEvent = nullptr;
  EXPECT_TRUE(Extract("a.txt"));
}

TEST_F(ZipExtractTest, RefusesSpannedArchives) {
  ZipLayout layout{{{"a.txt", "alpha"}}};
  layout.thisDisk = 1;
  layout.directoryStartDisk = 1;
  Open(layout);
  ASSERT_EQ(zip.EntryCount(), 1);
  EXPECT_FALSE(Extract("a.txt"));
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(
      ui.asked[0].text,
      "Нельзя Добавить, Удалить или Извлечь из многотомного архива Zip...\nСлейте предварительно этот архив Zip на "
      "жестком диске.");
  EXPECT_EQ(ui.asked[0].buttons, MsgButtons::Ok);
}

TEST_F(ZipExtractTest, LoadsOnlyALibraryOfVersion160OrLater) {
  Open({{{"a.txt", "alpha"}}});
  TZip::UnloadLibraries();
  zip.LibraryFolder = Path();  // no library there
  zip.EntryNames = {"a.txt"};
  try {
    zip.ExtractToMemory(buffer);
    ADD_FAILURE();
  } catch (const ZipException& e) {
    EXPECT_STREQ(e.what(), "Невозможно загрузить \"UnzDll.dll\".");
  }
  zip.LibraryFolder = ExeFolder() + "fake159";
  try {
    zip.ExtractToMemory(buffer);
    ADD_FAILURE();
  } catch (const ZipException& e) {
    EXPECT_STREQ(e.what(), "Ошибка версии ZipDll.dll или UnzDll.dll");
  }
  TZip::UnloadLibraries();
  // Version 160 is accepted; its extraction answers 2, which is no success.
  zip.LibraryFolder = ExeFolder() + "fake160";
  EXPECT_FALSE(zip.ExtractToMemory(buffer));
  EXPECT_TRUE(zip.EntryNames.empty());
  EXPECT_EQ(buffer.size(), 5u);
  // Loaded once per process: another folder changes nothing until the library is unloaded.
  zip.LibraryFolder = Path();
  EXPECT_TRUE(zip.LoadUnzipLibrary());
  TZip::UnloadLibraries();
  zip.LibraryFolder.clear();
  EXPECT_TRUE(Extract("a.txt"));
  // A component that goes away takes the library with it.
  {
    TZip other(ui, sys);
    EXPECT_TRUE(other.LoadUnzipLibrary());
    EXPECT_TRUE(unzdll::loaded::UnzipLoaded());
  }
  EXPECT_FALSE(unzdll::loaded::UnzipLoaded());
}

#if defined(_WIN32) && defined(__i386__)
// Calls a one-argument entry point and returns how many bytes of arguments it removed from the
// stack: 4 under the Windows API convention that the classic callers use, 0 under the C one.
// Measured around the call itself, because code compiled for one convention hides a mismatch.
int32_t ArgumentBytesRemovedBy(void* entry, void* argument) {
  uint32_t gap;
  asm volatile(
      "movl %%esp, %%esi\n\t"
      "andl $-16, %%esp\n\t"
      "subl $12, %%esp\n\t"
      "movl %%esp, %%edi\n\t"
      "pushl %%edx\n\t"
      "call *%%ecx\n\t"
      "movl %%esp, %%ecx\n\t"
      "movl %%esi, %%esp\n\t"
      "subl %%ecx, %%edi\n\t"
      : "=D"(gap), "+c"(entry), "+d"(argument)
      :
      : "eax", "esi", "memory", "cc");
  return 4 - static_cast<int32_t>(gap);
}
#endif

TEST_F(ZipExtractTest, EveryBuildOfTheLibraryHasTheClassicEntryPoints) {
  for (const std::string folder : {"", "fake159", "fake160"}) {
    SCOPED_TRACE(folder);
    const std::string path = ExeFolder() + (folder.empty() ? "" : folder + kPathDelim) + "UnzDll.dll";
    LibraryHandle library = LoadDynamicLibrary(path);
    ASSERT_NE(library, nullptr) << path;
    void* exec = LibrarySymbol(library, "UnzDllExec");
    EXPECT_NE(exec, nullptr);
    EXPECT_NE(LibrarySymbol(library, "GetUnzDllVersion"), nullptr);
    // Undecorated names only: a caller asks for exactly these.
    for (const char* decorated : {"UnzDllExec@4", "_UnzDllExec@4", "GetUnzDllVersion@0", "_GetUnzDllVersion@0"}) {
      EXPECT_EQ(LibrarySymbol(library, decorated), nullptr) << decorated;
    }
#if defined(_WIN32) && defined(__i386__)
    // A null record is refused (0) or, by the stand-ins, answered 2; either way without touching it.
    if (exec) {
      EXPECT_EQ(ArgumentBytesRemovedBy(exec, nullptr), 4);
    }
#endif
    FreeDynamicLibrary(library);
  }
}

TEST_F(ZipExtractTest, FillsTheParameterRecordFromTheOverwriteMode) {
  // Callers set the mode as a byte of these bits; a fresh component has bit 0 alone.
  static_assert(TZip::kOverwriteOlder == 1 && TZip::kOverwriteOlderNoAsk == 2 && TZip::kOverwriteAlways == 4 &&
                TZip::kOverwriteAsk == 8);
  EXPECT_EQ(zip.OverwriteMode, 1);
  const struct {
    uint8_t mode;
    int32_t at28, at48, at52, at60;
  } cases[] = {{TZip::kOverwriteOlder, 0, -1, 0, 0},
               {TZip::kOverwriteOlderNoAsk, 0, 0, -1, 0},
               {TZip::kOverwriteOlder | TZip::kOverwriteOlderNoAsk, 0, -1, 0, 0},
               {TZip::kOverwriteAlways, -1, 0, 0, 0},
               {TZip::kOverwriteOlderNoAsk | TZip::kOverwriteAlways, 0, 0, -1, 0},
               {0, 0, 0, 0, -1},
               {TZip::kOverwriteAsk, 0, 0, 0, -1},
               {0xF0, 0, 0, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    unzdll::ExtractParams p{};
    zip.OverwriteMode = c.mode;
    zip.FillExtractParams(p);
    EXPECT_EQ(p.Caller, &zip);
    EXPECT_EQ(p.Version, 160);
    EXPECT_NE(p.Callback, nullptr);
    EXPECT_EQ(p.OverwriteAlways, c.at28);
    EXPECT_EQ(p.OverwriteOlder, c.at48);
    EXPECT_EQ(p.OverwriteOlderNoAsk, c.at52);
    EXPECT_EQ(p.OverwriteAll, c.at60);
    EXPECT_EQ(p.Reserved40, -1);
    EXPECT_EQ(p.Reserved104, 3);
    EXPECT_EQ(p.Reserved144, 7);
  }
  // The entry point answers a message without its caller -1, and touches nothing.
  unzdll::ExtractParams p{};
  zip.FillExtractParams(p);
  EXPECT_EQ(p.Callback(nullptr), -1);
  auto orphan = Message(unzdll::kMsgFileCount, 9);
  EXPECT_EQ(p.Callback(&orphan), -1);
  EXPECT_EQ(zip.BatchCount(), 0);
  orphan.Caller = &zip;
  EXPECT_EQ(p.Callback(&orphan), 0);
  EXPECT_EQ(zip.BatchCount(), 9);
}

TEST_F(ZipExtractTest, AnswersOverwriteQueriesByMode) {
  const struct {
    uint8_t mode;
    int32_t olderFlag;
    MsgAnswer answer;
    int32_t number;
    size_t asked;
  } cases[] = {
      {TZip::kOverwriteOlder, 1, MsgAnswer::Cancel, 1, 0},
      {TZip::kOverwriteOlder, 0, MsgAnswer::Cancel, 0, 0},
      {0, 0, MsgAnswer::Cancel, 1, 0},
      {TZip::kOverwriteAlways, 0, MsgAnswer::Cancel, 1, 0},
      {TZip::kOverwriteOlderNoAsk, 1, MsgAnswer::Cancel, 1, 0},
      {TZip::kOverwriteOlderNoAsk | TZip::kOverwriteAsk, 0, MsgAnswer::Cancel, 0, 0},
      {TZip::kOverwriteAsk, 1, MsgAnswer::Yes, 1, 1},
      {TZip::kOverwriteAsk, 0, MsgAnswer::No, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.olderFlag);
    ui.asked.clear();
    ui.answers = {c.answer};
    zip.OverwriteMode = c.mode;
    auto m = Message(unzdll::kMsgOverwrite, -5, "f.txt", c.olderFlag);
    EXPECT_EQ(zip.ExtractCallback(m), 0);
    EXPECT_EQ(m.Number, c.number);
    ASSERT_EQ(ui.asked.size(), c.asked);
    if (c.asked) {
      EXPECT_EQ(ui.asked[0].text, c.olderFlag ? "\"f.txt\" старее упакованного файла.\nПерезаписать этот файл? ..."
                                              : "\"f.txt\" новее или такой же как упакованный файл.\nВы действительно "
                                                "хотите перезаписать его? ...");
      EXPECT_EQ(ui.asked[0].icon, c.olderFlag ? MsgIcon::Information : MsgIcon::Stop);
      EXPECT_EQ(ui.asked[0].defaultButton, c.olderFlag ? 0 : 1);
    }
  }
  ui.answers = {MsgAnswer::Cancel};
  auto m = Message(unzdll::kMsgOverwrite, 1, "f.txt", 1);
  EXPECT_EQ(zip.ExtractCallback(m), -1);
  EXPECT_EQ(m.Number, 0);
}

TEST_F(ZipExtractTest, CallbackMessages) {
  auto m6 = Message(unzdll::kMsgTotalBytes, 0);
  auto m2 = Message(unzdll::kMsgProgress, 100);
  EXPECT_EQ(zip.ExtractCallback(m6), 0);
  EXPECT_EQ(zip.ExtractCallback(m2), 0);
  EXPECT_EQ(zip.BatchBytesDone(), 100);
  auto m5 = Message(unzdll::kMsgFileCount, 4);
  zip.ExtractCallback(m5);
  EXPECT_EQ(zip.BatchCount(), 4);
  auto m11 = Message(unzdll::kMsgSkipped, 3);
  zip.ExtractCallback(m11);
  EXPECT_EQ(zip.SkippedCount(), 1);
  // Progress beyond 2^31 - 1 bytes stays at the largest count instead of wrapping.
  auto huge = Message(unzdll::kMsgProgress, 0x7FFFFFFF);
  zip.ExtractCallback(huge);
  EXPECT_EQ(zip.BatchBytesDone(), 0x7FFFFFFF);
  for (const int32_t type : {0, 7, 12}) {
    auto m = Message(type, 55, "x");
    EXPECT_EQ(zip.ExtractCallback(m), 0);
    EXPECT_EQ(m.Number, 55);
  }

  // Password requests: the first names the entry, later ones say the password was wrong.
  ui.passwords = {"pw", "pw2"};
  auto p3 = Message(unzdll::kMsgPassword, 3, "e.txt");
  EXPECT_EQ(zip.ExtractCallback(p3), 0);
  EXPECT_STREQ(p3.Text, "pw");
  EXPECT_EQ(p3.Flag, 1);
  EXPECT_EQ(p3.Number, 2);
  auto p2 = Message(unzdll::kMsgPassword, 2, "e.txt");
  zip.ExtractCallback(p2);
  EXPECT_EQ(ui.passwordPrompts,
            (std::vector<std::string>{"Для \"e.txt\" требуется новый пароль", "Неверный пароль, поробуйте еще ..."}));
  EXPECT_EQ(p2.Number, 1);
  // A password longer than the field is cut to 511 bytes.
  ui.passwords = {std::string(600, 'p')};
  auto p1 = Message(unzdll::kMsgPassword, 1, "e.txt");
  zip.ExtractCallback(p1);
  EXPECT_EQ(std::strlen(p1.Text), 511u);
  EXPECT_EQ(p1.Number, 0);
  // A request with no tries left is still answered, and its count stays at zero.
  ui.passwords = {"pw"};
  auto p0 = Message(unzdll::kMsgPassword, 0, "e.txt");
  zip.ExtractCallback(p0);
  EXPECT_STREQ(p0.Text, "pw");
  EXPECT_EQ(p0.Flag, 1);
  EXPECT_EQ(p0.Number, 0);

  // Once cancelled, every message is answered -1 and left alone.
  ui.answers = {MsgAnswer::Cancel};
  auto crc = Message(unzdll::kMsgCrcError, 0, "c.txt", 7);
  EXPECT_EQ(zip.ExtractCallback(crc), -1);
  EXPECT_EQ(crc.Flag, 7);
  auto later = Message(unzdll::kMsgFileCount, 9);
  EXPECT_EQ(zip.ExtractCallback(later), -1);
  EXPECT_EQ(zip.BatchCount(), 4);
}

TEST_F(ZipExtractTest, TraceHoldsTheDiagnosticLines) {
  Open({{{"a.txt", "alpha"}}});
  zip.TraceEnabled = true;
  // The component opens the trace only around the library call; drive the callback from a
  // handler that runs inside it.
  zip.OnZEDBeginFileEvent = [&](TZip& z, const std::string&, int32_t, int32_t, int32_t) {
    auto a = Message(unzdll::kMsgDiagnostic, 0, "a");
    auto b = Message(unzdll::kMsgDiagnostic, 0, "b");
    auto empty = Message(unzdll::kMsgDiagnostic, 0, "");
    z.ExtractCallback(a);
    z.ExtractCallback(empty);
    z.ExtractCallback(b);
    z.ExtractCallback(empty);
  };
  ASSERT_TRUE(Extract("a.txt"));
  const std::string trace = ReadAll(TracePath());
  EXPECT_EQ(trace, "a\r\nb\r\n");
  EXPECT_EQ(zip.LastLibraryMessage(), "b");  // an empty line is no message
  zip.TraceEnabled = false;
  ASSERT_TRUE(Extract("a.txt"));
  EXPECT_EQ(ReadAll(TracePath()), trace);

  // A password answered at the prompt never reaches the trace. This is the only case that turns
  // the trace on: its file is beside the test program, shared by cases that run at once.
  zip.OnZEDBeginFileEvent = nullptr;
  ZipEntryRow locked{"locked.txt", "the secret text"};
  locked.password = "Пароль";
  Open({{locked}});
  ui.passwords = {"wrong", "Пароль"};
  zip.TraceEnabled = true;
  ASSERT_TRUE(Extract("locked.txt"));
  EXPECT_EQ(ui.passwordPrompts.size(), 2u);
  const std::string withPassword = ReadAll(TracePath());
  EXPECT_EQ(withPassword.find("Пароль"), std::string::npos);
  EXPECT_EQ(withPassword.find("wrong"), std::string::npos);
  zip.TraceEnabled = false;
}

TEST_F(ZipExtractTest, RaisesARangeErrorForEntriesOf2GiB) {
  const struct {
    int64_t declared;
    const char* says;
  } cases[] = {
      {0x80000000LL, "Ошибка проверки диапазона"},
      {0xFFFFFFFELL, "Ошибка проверки диапазона"},
      // One byte less is in range, and is refused only because the data cannot give it.
      {0x7FFFFFFFLL, "\"big.bin\" поврежден: размер 2147483647 байт"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declared);
    ZipEntryRow big{"big.bin", "x"};
    big.uncompressedSizeOverride = c.declared;
    Open({{big}});
    zip.EntryNames = {"big.bin"};
    try {
      zip.ExtractToMemory(buffer);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.says, 0), 0u) << e.what();
    }
  }
}

// Deflate codes a match of at most 258 bytes in no fewer than two bits, one for its length and one
// for its distance, so n bytes of data give at most 1032 n bytes. A long run of one byte comes
// close to that bound: a real entry of it must be extracted whole, and a declared size beyond the
// bound is refused before a buffer of that size is allocated.
TEST_F(ZipExtractTest, RefusesASizeTheDataCannotGiveBeforeAllocatingIt) {
  constexpr int64_t kMostBytesPerByte = 258 * 8 / 2;
  const std::string run(size_t{4} << 20, '\0');
  const std::string deflated = test::Deflate(run);
  const auto most = static_cast<int64_t>(deflated.size()) * kMostBytesPerByte;
  ASSERT_GT(run.size(), 1000 * deflated.size());  // close enough to the bound to test it

  const std::string data(5000, 'd');
  auto entry = [&](auto change) {
    ZipEntryRow e{"e.bin", data};
    change(e);
    return e;
  };
  const struct {
    const char* what;
    ZipEntryRow e;
    std::string sizes;  // declared, then compressed
  } cases[] = {
      {"stored, larger than its data", entry([](ZipEntryRow& e) {
         e.method = 0;
         e.uncompressedSizeOverride = 5001;
       }),
       "5001 байт не может быть получен из 5000"},
      {"stored, smaller than its data", entry([](ZipEntryRow& e) {
         e.method = 0;
         e.uncompressedSizeOverride = 10;
       }),
       "10 байт не может быть получен из 5000"},
      {"deflated, one byte beyond the bound", entry([&](ZipEntryRow& e) {
         e.rawBody = deflated;
         e.uncompressedSizeOverride = most + 1;
       }),
       std::to_string(most + 1) + " байт не может быть получен из " + std::to_string(deflated.size())},
      {"Zip64, two gigabytes less a little from a few bytes", entry([](ZipEntryRow& e) {
         e.zip64 = true;
         e.zip64UncompressedSize = 0x7FFFFFF0;
       }),
       "2147483632 байт не может быть получен из"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZipLayout layout{{c.e}};
    layout.zip64End = c.e.zip64;
    Open(layout);
    MemoryBuffer fresh;
    zip.EntryNames = {"e.bin"};
    try {
      zip.ExtractToMemory(fresh);
      ADD_FAILURE() << "not refused";
    } catch (const ZipException& e) {
      EXPECT_EQ(std::string(e.what()).rfind("\"e.bin\" поврежден: размер ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.sizes), std::string::npos) << e.what();
    }
    EXPECT_EQ(fresh.size(), 0u);
    EXPECT_EQ(ui.pumped, 0);  // the library was not called
  }
  // At the bound the entry goes to the library, which finds the data damaged.
  Open({{entry([&](ZipEntryRow& e) {
    e.rawBody = deflated;
    e.uncompressedSizeOverride = most;
  })}});
  EXPECT_FALSE(Extract("e.bin"));
  EXPECT_GT(ui.pumped, 0);

  // Below it, the real entry comes out whole.
  Open({{{"run.bin", run}}});
  ASSERT_TRUE(Extract("run.bin"));
  EXPECT_EQ(buffer.size(), run.size());
  EXPECT_TRUE(buffer.view() == run);
}

TEST_F(ZipExtractTest, ReadsZip64RecordsAndRefusesAnOffsetBeyondTheFile) {
  const std::string data = "zip64 sized entry " + std::string(3000, 'z');
  ZipEntryRow plain{"plain.txt", data};
  plain.zip64 = true;
  ZipEntryRow stored{"stored.txt", data, 0};
  stored.zip64 = true;
  ZipEntryRow far{"far.txt", data};
  far.zip64 = true;
  far.zip64LocalOffset = 0x7FFFFFFFFFFFFFFFull;  // overflowed a signed sum with the stub's size
  ZipLayout layout{{plain, stored, far}};
  layout.zip64End = true;
  layout.prefix = std::string(1000, 'M');
  layout.offsetsCountPrefix = false;
  Open(layout);
  ASSERT_EQ(zip.EntryCount(), 3);
  ASSERT_TRUE(Extract("plain.txt"));
  EXPECT_EQ(buffer.view(), data);
  ASSERT_TRUE(Extract("stored.txt"));
  EXPECT_EQ(buffer.view(), data);
  for (const uint64_t offset : {0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull}) {
    SCOPED_TRACE(offset);
    far.zip64LocalOffset = offset;
    layout.entries = {plain, far};
    Open(layout);
    EXPECT_FALSE(Extract("far.txt"));
    EXPECT_EQ(zip.SkippedCount(), 1);
    ASSERT_TRUE(Extract("plain.txt"));
  }
}

#ifndef _WIN32
// An address space too small for the entry: the component's own message, not "std::bad_alloc".
TEST_F(ZipExtractTest, SaysSoWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer ends the process when an allocation fails instead of raising std::bad_alloc";
#endif
  // 1.5 GB declared from enough data to make it possible: the allocation itself has to fail.
  constexpr int64_t kDeclared = 1500000000;
  ZipEntryRow big{"big.bin", "x"};
  big.rawBody = std::string(kDeclared / 1032 + 1, 'r');
  big.uncompressedSizeOverride = kDeclared;
  Open({{big}});
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  std::string message;
  zip.EntryNames = {"big.bin"};
  try {
    zip.ExtractToMemory(buffer);
  } catch (const std::exception& e) {
    message = e.what();
  }
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_EQ(message, "Недостаточно памяти для извлечения \"big.bin\" (1500000000 байт).");
}
#endif

}  // namespace
}  // namespace pk
