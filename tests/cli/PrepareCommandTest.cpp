// praktikon-cli prepare on a copy of the demo installation: every system and sample, the
// output contract and the usage errors.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "CliRunner.h"
#include "TestSupport.h"
#include "catalogue/SystemCatalogue.h"
#include "util/CodePage.h"
#include "files/ConfinedTree.h"
#include "files/Files.h"
#include "files/Links.h"
#include "util/Paths.h"
#include "settings/IniFile.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>
#endif

namespace pk {
namespace {

namespace fs = std::filesystem;

using Result = test::CliResult;

Result Cli(const std::string& args, bool withErrors = false, const std::string& shellBefore = "") {
  return test::RunCli(args, withErrors ? test::CliOutput::StdoutAndStderr : test::CliOutput::Stdout, shellBefore);
}

std::string LastLine(const std::string& out) {
  std::string s = out;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s.substr(s.find_last_of('\n') + 1);
}

class PrepareCommandTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    bin = test::CopyDemoInstallation(Path());
  }

  // Every file below the tool's tree that a run wrote, relative to it, sorted.
  std::set<std::string> Produced(const std::string& top) {
    std::set<std::string> out;
    const fs::path base = FsPath(Path() + "praktikon");
    if (!fs::exists(base / top)) return out;
    for (const auto& e : fs::recursive_directory_iterator(base / top))
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), base).generic_string());
    return out;
  }

  std::string bin;
};

std::set<std::string> TextFiles(const std::vector<std::string>& bases, bool eol) {
  std::set<std::string> out;
  for (size_t pass = 0; pass < bases.size(); ++pass) {
    std::vector<std::string> kinds =
        eol ? std::vector<std::string>{".TU", ".CRD", ".INFO", ".TAE1", ".TAE2", ".TAE3", ".KN", ".SPOINTS", ".LAYER"}
            : std::vector<std::string>{".TU",   ".CRD", ".INFO", ".TAE1",   ".TAE2",
                                       ".TAE3", ".KN",  ".SP",   ".LAYERS", ".PROF"};
    if (pass != 1) kinds.push_back(eol ? ".RAWDATA" : ".RAW");
    if (pass != 2) kinds.push_back(eol ? ".GLAYER" : ".GROUND");
    for (const auto& k : kinds) out.insert(bases[pass] + k);
  }
  return out;
}

TEST_F(PrepareCommandTest, EverySystemAndSampleGivesItsFiles) {
  struct Case {
    int code;
    const char* now;
    std::set<std::string> files;
  };
  const auto eolDates =
      std::vector<std::string>{"eol/2024/3/1.3.2024-11.30", "eol/2024/2/29.2.2024-11.30", "eol/2024/2/29.2.2024-23.30"};
  const auto ahiDates = std::vector<std::string>{"eol/2025/01/1.1.2025-11.30", "eol/2024/12/31.12.2024-11.30",
                                                 "eol/2024/12/31.12.2024-23.30"};
  const auto marlDates = std::vector<std::string>{"apmarl/2024/03/1.3.2024-11.30", "apmarl/2024/02/29.2.2024-11.30",
                                                  "apmarl/2024/02/29.2.2024-23.30"};
  const auto vectorDates = std::vector<std::string>{"vector/archive/20250101-1130", "vector/archive/20241231-1130",
                                                    "vector/archive/20241231-2330"};
  const std::set<std::string> arm = {"arm/result/2403/24030112.edt", "arm/result/2402/24022912.edt",
                                     "arm/result/2403/24030100.edt", "arm/raw/2403/24030112.stg",
                                     "arm/raw/2402/24022912.stg",    "arm/raw/2403/24030100.stg"};
  const std::set<std::string> armNewYear = {"arm/result/2501/25010112.edt", "arm/result/2412/24123112.edt",
                                            "arm/result/2501/25010100.edt", "arm/raw/2501/25010112.stg",
                                            "arm/raw/2412/24123112.stg",    "arm/raw/2501/25010100.stg"};
  const char* march = "2024-03-01T04:10:00Z";
  const char* newYear = "2025-01-01T00:00:01Z";
  const Case cases[] = {
      {0, march, TextFiles(eolDates, true)},
      {1, newYear, TextFiles(ahiDates, false)},
      {2, newYear, TextFiles(ahiDates, false)},
      {3, march, TextFiles(marlDates, false)},
      {4, march, TextFiles(marlDates, false)},
      {5, newYear, TextFiles(vectorDates, false)},
      {6, newYear, TextFiles(vectorDates, false)},
      {7, newYear, TextFiles(vectorDates, true)},
      {8, march, arm},
      {9, newYear, armNewYear},
  };
  std::set<int> covered;
  for (const Case& c : cases) covered.insert(c.code);
  for (const SystemEntry& e : AllSystems()) {
    if (e.TemplateFamily != TemplateFamily::None) {
      EXPECT_TRUE(covered.count(e.SystemCode)) << "no case for code " << int(e.SystemCode);
    }
  }
  for (const Case& c : cases) {
    const std::string top(SystemByCode(c.code)->OutputFolder);
    for (int sample = 1; sample <= 3; ++sample) {
      SCOPED_TRACE("system " + std::to_string(c.code) + " sample " + std::to_string(sample));
      const Result r = Cli("-C \"" + bin + "\" prepare --system " + std::to_string(c.code) + " --sample " +
                           std::to_string(sample) + " --now " + c.now + " --yes");
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(LastLine(r.out), "Файлы с данными для примера №" + std::to_string(sample) + " готовы!");
      EXPECT_EQ(Produced(top), c.files);
      for (const auto& f : Produced(top)) {
        const std::string bytes = ReadFileBytes(Path() + "praktikon/" + f);
        for (const char* p :
             {"STIND", "LATHI", "LONHI", "LATLO", "LONLO", "YYMMDDHHNN", "XXXD", "XXXM", "YYYY-S", "DDMMYYYY", "HH:NN"})
          EXPECT_EQ(bytes.find(p), std::string::npos) << f << " keeps " << p;
        if (c.code == 7 && f.ends_with(".INFO")) {
          EXPECT_TRUE(bytes.ends_with("RadioZondType:\t89\r\n")) << f;
        }
      }
    }
  }
  // The coding program's originals are as the demo installation has them.
  for (const auto& e : fs::directory_iterator(fs::path(PK_DEMO_DIR) / "bin"))
    if (e.path().extension() != ".exe") {
      EXPECT_EQ(ReadFileBytes(Path() + "bin/" + e.path().filename().string()), ReadFileBytes(e.path().string()))
          << e.path();
    }
}

TEST_F(PrepareCommandTest, OutputOfOneRun) {
  const Result r = Cli("-C \"" + bin + "\" prepare --system 8 --sample 2 --now 2024-05-07T09:00:00Z --no");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Пример №2\nПодготовка файлов\n"
            "Пример №2\nУдаление временных файлов\n"
            "Пример №2\nКопирование настроек\n"
            "Пример №2\nКопирование данных\n"
            "Пример №1/2\nsounding.edt\nПример №1/2\nsounding.stg\n"
            "Пример №2/2\nsounding.edt\nПример №2/2\nsounding.stg\n"
            "Пример №3/2\nsounding.edt\nПример №3/2\nsounding.stg\n"
            "Файлы с данными для примера №2 готовы!\n");
  const std::string stg = ReadFileBytes(Path() + "praktikon/arm/raw/2405/24050712.stg");
  EXPECT_EQ(stg.size(), 166u);  // sample 2 holds the short layout
  // The staged station file of the demo station.
  const std::string station = Cp1251ToUtf8(ReadFileBytes(Path() + "praktikon/cnf.arm/station.cnf"));
  EXPECT_NE(station.find("StationBarometerHeight=147.5\r\n"), std::string::npos);
  EXPECT_NE(station.find("ARVK=8\r\n"), std::string::npos);

  // Asked again with the output present, and answered no: the question, then the run.
  const Result again = Cli("-C \"" + bin + "\" prepare --system 8 --sample 2 --now 2024-05-07T09:00:00Z --no");
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("Удаление временных файлов\n" + Path() +
                           "praktikon/arm/\nУдалить временные данные?\nПример №2\nКопирование настроек\n"),
            std::string::npos)
      << again.out;
}

TEST_F(PrepareCommandTest, FailuresAndUsage) {
  struct Case {
    std::string args;
    int status;
    std::string last;  // empty: not checked
  };
  const std::string c = "-C \"" + bin + "\" prepare ";
  fs::create_directories(FsPath(Path() + "elsewhere/tool/bin"));
  const Case cases[] = {
      {c + "--system 10 --sample 1", 1, "Функция не реализована"},
      {c + "--system 1 --sample 1 --now 2024-02-30T00:00:00Z", 2, ""},
      {c + "--system 1 --sample 1 --now 2025-02-29T00:00:00Z", 2, ""},
      {c + "--system 1 --sample 1 --now 2024-03-01", 2, ""},
      {c + "--system 1 --sample 1 --now 2024-03-01T10:00:00z", 2, ""},
      {c + "--system 1 --sample 1 --now \"2024-03-01 10:00:00Z\"", 2, ""},
      {c + "--system 1 --sample 1 --now 2024-03-01T24:00:00Z", 2, ""},
      {c + "--system 1 --sample 1 --now +024-03-01T10:00:00Z", 2, ""},
      {c + "--system 1 --sample 1 --now 2024-03-01T10:00:00.000Z", 2, ""},
      {c + "--system " + std::to_string(kMaxSystemCode + 1) + " --sample 1", 2, ""},
      {c + "--system -1 --sample 1", 2, ""},
      {c + "--system 1 --sample 4", 2, ""},
      {c + "--system 1 --sample 0", 2, ""},
      {c + "--sample 1", 2, ""},
      {c + "--system 1", 2, ""},
      {c + "--sample 1 --system", 2, ""},
      {c + "--system 1 --sample", 2, ""},
      {c + "--system 1 --sample 1 --now", 2, ""},
      {c + "--system 1 --sample 1 --yes --no", 2, ""},
      {c + "--system 1 --sample 1 --bogus", 2, ""},
      {"-C \"" + Path() + "elsewhere/tool/bin\" prepare --system 1 --sample 1", 1,
       "Аварийная остановка :Не найдена папка программы кодирования!"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    const Result r = Cli(k.args);
    EXPECT_EQ(r.status, k.status) << r.out;
    if (!k.last.empty()) {
      EXPECT_EQ(LastLine(r.out), k.last);
    }
  }
  const Result beyond = Cli(c + "--system " + std::to_string(kMaxSystemCode + 1) + " --sample 1", true);
  EXPECT_EQ(beyond.out.rfind("prepare: --system takes a code 0..10\nusage: praktikon-cli [-C DIR] prepare", 0), 0u)
      << beyond.out;
  fs::remove_all(FsPath(Path() + "praktikon/data"));
  EXPECT_EQ(LastLine(Cli(c + "--system 1 --sample 1").out),
            "Аварийная остановка :Не найдена папка с заготовками для примеров!");
  fs::create_directories(FsPath(Path() + "praktikon/data"));
  fs::remove(FsPath(Path() + "bin/sondix.exe"));
  EXPECT_EQ(LastLine(Cli(c + "--system 1 --sample 1").out), "Аварийная остановка :Не найдена программа кодирования!");
}

// The tool's folder known by what it is: the coder's folder itself (bin/bin as -C), inside it
// or around it (shown so by a link) stops the start with nothing created or deleted there.
TEST_F(PrepareCommandTest, ToolFolderOverlappingTheCodersIsRefusedAtStart) {
  const std::string refusal =
      "Аварийная остановка :Папка программы совпадает с папкой программы кодирования, лежит в ней или содержит её!";
  Write("bin/eol/coders.txt", "the coder's own");
  fs::copy(FsPath(Path() + "praktikon/data"), FsPath(Path() + "bin/data"), fs::copy_options::recursive);
  fs::create_directories(FsPath(Path() + "bin/bin"));
  fs::create_directories(FsPath(Path() + "bin/tool/bin"));
  fs::copy(FsPath(Path() + "praktikon/data"), FsPath(Path() + "bin/tool/data"), fs::copy_options::recursive);
  struct Case {
    const char* bin;   // -C
    const char* link;  // made first: a link to the coder's folder, or "" for none
    const char* linkTarget;
  };
  const Case cases[] = {
      {"bin/bin", "", ""},                          // the tool's folder is the coder's
      {"bin/tool/bin", "bin/bin", "bin"},           // inside it: bin/tool/../bin leads back to the coder's folder
      {"praktikon/bin", "bin", "praktikon/coder"},  // around it: the coder's folder lies in the tool's
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bin);
    if (*k.link) {
      fs::rename(FsPath(Path() + k.link), FsPath(Path() + k.link + ".kept"));
      if (std::string(k.linkTarget) == "praktikon/coder")
        fs::copy(FsPath(Path() + "bin.kept"), FsPath(Path() + k.linkTarget), fs::copy_options::recursive);
      const std::string why = test::MakeSymlink(Path() + k.link, Path() + k.linkTarget, true);
      if (!why.empty()) {
        fs::rename(FsPath(Path() + k.link + ".kept"), FsPath(Path() + k.link));
        GTEST_SKIP() << why;
      }
    }
    const Result r = Cli("-C \"" + Path() + k.bin + "\" prepare --system 2 --sample 1 --yes");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(LastLine(r.out), refusal);
    if (*k.link) {
      test::DropLink(Path() + k.link);
      fs::rename(FsPath(Path() + k.link + ".kept"), FsPath(Path() + k.link));
    }
    EXPECT_EQ(Read("bin/eol/coders.txt"), "the coder's own");
    EXPECT_FALSE(fs::exists(FsPath(Path() + "bin/cnf.alo")));
    EXPECT_FALSE(fs::exists(FsPath(Path() + "bin/tool/cnf.alo")));
    EXPECT_FALSE(fs::exists(FsPath(Path() + "praktikon/cnf.alo")));
  }
}

#ifndef _WIN32
// A pipe where the run reads a file (the sample's height file or archive, the coder's
// ascvar.cnf, the tool's own) is refused at once with a message: nothing waits for a writer.
TEST_F(PrepareCommandTest, APipeWhereAFileIsReadEndsTheRunAtOnce) {
  const std::string run = "-C \"" + bin + "\" prepare --system 2 --sample 1 --now 2024-03-05T10:00:00Z --yes";
  struct Case {
    const char* place;
    const char* last;  // the run's last line, or its start after the path when it names the pipe
  };
  const Case cases[] = {
      {"praktikon/data/testt1.grh", "Нет исходных данных!"},
      {"praktikon/data/testt1.zip", "Нет исходных данных!"},
      {"bin/ascvar.cnf", "не является обычным файлом (это канал, устройство или сокет) и не читается."},
      {"praktikon/bin/ascvar.cnf", "Не удаётся создать файл"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.place);
    const fs::path place = FsPath(Path() + k.place);
    const fs::path kept = FsPath(Path() + k.place + ".kept");
    if (fs::exists(place)) fs::rename(place, kept);
    ASSERT_EQ(mkfifo(place.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const Result r = Cli(run);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(LastLine(r.out).find(k.last), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("готовы!"), std::string::npos) << r.out;
    fs::remove(place);
    if (fs::exists(kept)) fs::rename(kept, place);
  }
}
#endif

#ifndef _WIN32
// The folder above the tool's tree bound at its output folder (in a private mount namespace) is
// not cleared: the run stops naming the mount, and nothing beside the tree or of the tool goes.
TEST_F(PrepareCommandTest, AMountAtTheOutputFolderIsNotCleared) {
  Write("beside.txt", "not the tool's");
  fs::create_directories(FsPath(Path() + "praktikon/eol"));
  enum : int { kNotPermitted = 77 };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(Path().c_str(), (Path() + "praktikon/eol").c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(kNotPermitted);
    const Result r = Cli("-C \"" + bin + "\" prepare --system 0 --sample 1 --now 2024-03-05T10:00:00Z --yes");
    const bool named =
        r.out.find("praktikon/eol\nявляется точкой монтирования") != std::string::npos &&
        r.out.find("\nПопросите администратора компьютера отключить её и повторите.") != std::string::npos;
    _exit((r.status == 1 ? 0 : 1) | (named ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNotPermitted) GTEST_SKIP() << "no private mount namespace here (needs root)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the run did not fail; 2: its message names no mount or no administrator";
  EXPECT_EQ(Read("beside.txt"), "not the tool's");
  EXPECT_TRUE(fs::exists(FsPath(Path() + "praktikon/data/teste1.zip")));
  EXPECT_TRUE(fs::exists(FsPath(Path() + "bin/sondix.exe")));
}
#endif

TEST_F(PrepareCommandTest, AnswerDecidesTheDeletionOfPreviousOutput) {
  const std::string run = "-C \"" + bin + "\" prepare --system 2 --sample 3 --now 2024-03-05T10:00:00Z ";
  Write("praktikon/eol/old/earlier.txt", "earlier output");
  EXPECT_EQ(Cli(run + "--no").status, 0);
  EXPECT_EQ(Read("praktikon/eol/old/earlier.txt"), "earlier output");
  EXPECT_EQ(Cli(run + "--yes").status, 0);
  EXPECT_FALSE(fs::exists(FsPath(Path() + "praktikon/eol/old")));
  EXPECT_TRUE(FileExists(Path() + "praktikon/eol/2024/03/5.3.2024-11.30.KN"));
  // Without a terminal and without an answer the question is answered no.
  Write("praktikon/eol/old/earlier.txt", "earlier output");
  EXPECT_EQ(Cli(run + "< /dev/null").status, 0);
  EXPECT_EQ(Read("praktikon/eol/old/earlier.txt"), "earlier output");
}

TEST_F(PrepareCommandTest, ReadOnlyOutputFolderEndsTheRunWithoutLosingFiles) {
  Write("praktikon/eol/keep.txt", "earlier output");
  Write("praktikon/eol/2024", "a file where the year folder belongs");
  const Result r = Cli("-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --no");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(LastLine(r.out).find("Не удаётся создать файл"), std::string::npos) << r.out;
  EXPECT_EQ(Read("praktikon/eol/keep.txt"), "earlier output");
}

// The program's own words are Russian; the system's reason after them follows the user's message
// language, which changes nothing else (numbers written into the files included).
TEST_F(PrepareCommandTest, TheSystemsReasonIsInTheUsersLanguage) {
  Write("praktikon/eol/2024", "a file where the year folder belongs");
  const std::string run = "-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --no";
  const Result c = Cli(run, false, "LC_ALL= LANGUAGE= LC_MESSAGES=C ");
  EXPECT_TRUE(LastLine(c.out).ends_with("2024/03/5.3.2024-11.30.CRD\". Not a directory")) << c.out;
  if (!std::setlocale(LC_MESSAGES, "ru_RU.UTF-8")) GTEST_SKIP() << "no Russian locale on this system";
  std::setlocale(LC_MESSAGES, "C");
  const Result ru = Cli(run, false, "LC_ALL= LANGUAGE= LANG=ru_RU.UTF-8 LC_NUMERIC=ru_RU.UTF-8 ");
  EXPECT_EQ(ru.status, 1);
  EXPECT_TRUE(LastLine(ru.out).ends_with("2024/03/5.3.2024-11.30.CRD\". Это не каталог")) << ru.out;
  EXPECT_TRUE(LastLine(ru.out).starts_with("Не удаётся создать файл \"")) << ru.out;
  EXPECT_NE(Read("praktikon/cnf.ahi/station.cnf").find("StationBarometerHeight=156.0\r\n"), std::string::npos);
}

// An entry that did not become a file fails the run with exit 1 and a message naming it; an entry
// of no known kind is named and fails nothing.
TEST_F(PrepareCommandTest, EveryEntryIsAccountedFor) {
  test::ZipEntryRow damaged, info, readme;
  damaged.name = "XX.XX.XXXX-XX.XX.kn";
  damaged.data = "XXXD XXXM";
  damaged.rawBody = "\xff\xff\xff\xff no deflate stream";
  info.name = "XX.XX.XXXX-XX.XX.info";
  info.data = "STIND";
  readme.name = "readme.txt";
  readme.data = "notes";
  struct Case {
    std::vector<test::ZipEntryRow> rows;
    int status;
    std::string last;
  };
  const Case cases[] = {
      {{damaged, info, readme},
       1,
       "Пример №1\nФайлы подготовлены не полностью!\nПропущено записей архива testt1: 3\nXX.XX.XXXX-XX.XX.kn: данные "
       "повреждены\n"},
      {{info, readme}, 0, "Файлы с данными для примера №1 готовы!\n"},
  };
  for (const Case& c : cases) {
    test::ZipLayout layout;
    layout.entries = c.rows;
    Write("praktikon/data/testt1.zip", test::BuildZip(layout));
    const Result r = Cli("-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --yes");
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(r.out.ends_with("Файл архива не используется: readme.txt\n" + c.last)) << r.out;
    EXPECT_EQ(Read("praktikon/eol/2024/03/5.3.2024-11.30.INFO"), "27713");
  }
}

// A run of another process holds the tree: the command line refuses at once with exit 1.
TEST_F(PrepareCommandTest, SecondRunOnOneTreeIsRefused) {
  Write("praktikon/eol/earlier.KN", "earlier output");
  ConfinedTree other(Path() + "praktikon");
  ASSERT_TRUE(other.LockForRun());
  const Result r = Cli("-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --yes");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("уже идёт подготовка примера другим запуском программы."), std::string::npos) << r.out;
  EXPECT_EQ(Read("praktikon/eol/earlier.KN"), "earlier output");
  EXPECT_FALSE(fs::exists(FsPath(Path() + "praktikon/cnf.ahi")));
}

// The command line run with every `call` failing with `error` (strace's fault injection), the
// system's reasons in English; nullopt where strace is missing or cannot trace here. The leak
// checker of a sanitizer build refuses to run under a tracer, and is left out.
std::optional<Result> CliFailing(const std::string& call, const std::string& error, const std::string& args) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) return std::nullopt;
  const Result r =
      Cli(args, false,
          "LC_ALL= LANGUAGE= LC_MESSAGES=C ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=" + call +
              " -e inject=" + call + ":error=" + error + " ");
  if (r.out.empty()) return std::nullopt;
  return r;
}

// A lock the system refuses (flock failing with ENOLCK, as on a file system that keeps no locks)
// is no free tree: the run does not start, names the system's reason and exits 1.
TEST_F(PrepareCommandTest, ALockTheSystemRefusesEndsTheRunUnstarted) {
  Write("praktikon/eol/earlier.KN", "earlier output");
  const auto r = CliFailing("flock", "ENOLCK",
                            "-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --yes");
  if (!r) GTEST_SKIP() << "no strace that can trace here";
  EXPECT_EQ(r->status, 1) << r->out;
  EXPECT_NE(r->out.find("Не удаётся заблокировать папку \"" + Path() +
                        "praktikon/\". No locks available\n"
                        "Подготовка примера не начата"),
            std::string::npos)
      << r->out;
  EXPECT_EQ(Read("praktikon/eol/earlier.KN"), "earlier output");
  EXPECT_FALSE(fs::exists(FsPath(Path() + "praktikon/cnf.ahi")));
}

// A replacement that cannot give the new file the replaced one's rights (fchmod failing) is no
// replacement: the earlier run's staged files stay as they were, no temporary is left, and the run
// fails saying why.
TEST_F(PrepareCommandTest, AStagedFileWhoseRightsCannotBeKeptIsNotReplaced) {
  const std::string run = "-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --yes";
  ASSERT_EQ(Cli(run).status, 0);
  const fs::path staged = FsPath(Path() + "praktikon/cnf.ahi");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(staged)) {
    names.push_back(PathText(e.path().filename()));
    test::WriteFileBytes(PathText(e.path()), "[earlier run]\r\n");
  }
  ASSERT_FALSE(names.empty());
  const std::string before = ReadFileBytes(Path() + "praktikon/bin/ascvar.cnf");
  const auto r = CliFailing("fchmod", "EPERM", run);
  if (!r) GTEST_SKIP() << "no strace that can trace here";
  EXPECT_EQ(r->status, 1) << r->out;
  // The staging makes every file beside its place, rights and all, before it renames any: the
  // first refusal is that of the first file made, the tool's bin/ascvar.cnf.
  const std::string ascvar = Path() + "praktikon/bin/ascvar.cnf";
  EXPECT_NE(r->out.find("Не удаётся записать файл \"" + ascvar + "\". Operation not permitted\n"), std::string::npos)
      << r->out;
  EXPECT_EQ(ReadFileBytes(ascvar), before) << "bin's file was replaced";
  for (const std::string& name : names) EXPECT_EQ(Read("praktikon/cnf.ahi/" + name), "[earlier run]\r\n") << name;
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(staged), {})), names.size());
}

// Every accepted --now gives three soundings of their own at the schedule's times; a time whose
// passes would fall before the date-time origin is a usage error that names the accepted range.
TEST_F(PrepareCommandTest, NowFromItsFirstToItsLastAcceptedSecond) {
  struct Case {
    const char* now;
    std::set<std::string> stems;  // the three passes' output names, extensions left off
  };
  const Case accepted[] = {
      {"1900-01-01T00:00:00Z",
       {"eol/1900/01/1.1.1900-11.30", "eol/1899/12/31.12.1899-11.30", "eol/1899/12/31.12.1899-23.30"}},
      {"1900-03-01T23:59:59Z",
       {"eol/1900/03/1.3.1900-11.30", "eol/1900/02/28.2.1900-11.30", "eol/1900/02/28.2.1900-23.30"}},
      {"2000-03-01T12:00:00Z",
       {"eol/2000/03/1.3.2000-11.30", "eol/2000/02/29.2.2000-11.30", "eol/2000/02/29.2.2000-23.30"}},
      {"9999-12-31T23:59:59Z",
       {"eol/9999/12/31.12.9999-11.30", "eol/9999/12/30.12.9999-11.30", "eol/9999/12/30.12.9999-23.30"}},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.now);
    const Result r = Cli("-C \"" + bin + "\" prepare --system 1 --sample 1 --yes --now " + c.now);
    EXPECT_EQ(r.status, 0) << r.out;
    std::set<std::string> stems;
    for (const std::string& f : Produced("eol")) stems.insert(f.substr(0, f.find_last_of('.')));
    EXPECT_EQ(stems, c.stems);
  }
  for (const char* now : {"1899-12-31T23:59:59Z", "1899-12-30T00:00:00Z", "0001-01-01T00:00:00Z"}) {
    SCOPED_TRACE(now);
    const Result r = Cli("-C \"" + bin + "\" prepare --system 1 --sample 1 --yes --now " + now, true);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("--now takes YYYY-MM-DDTHH:MM:SSZ from 1900-01-01T00:00:00Z to 9999-12-31T23:59:59Z"),
              std::string::npos)
        << r.out;
  }
}

// -C through a link to the tool's bin folder is the same as -C to the folder itself.
TEST_F(PrepareCommandTest, FolderGivenThroughALink) {
  fs::create_directories(FsPath(Path() + "links/deeper"));
  const std::pair<std::string, std::string> links[] = {
      {Path() + "links/tool-bin", bin},
      {Path() + "links/deeper/relative", "../../praktikon/bin"},
      {Path() + "links/chain", Path() + "links/tool-bin"},
  };
  for (const auto& [link, target] : links) {
    SCOPED_TRACE(link);
    ASSERT_EQ(test::MakeSymlink(link, target, true), "");
    fs::remove_all(FsPath(Path() + "praktikon/eol"));
    const Result r = Cli("-C \"" + link + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --no");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(FileExists(Path() + "praktikon/eol/2024/03/5.3.2024-11.30.KN"));
    EXPECT_TRUE(FileExists(Path() + "praktikon/cnf.ahi/station.cnf"));
  }
}

// Links left in the tool's tree: the staged folder leading into the coding program's folder and
// the output folder leading to the station's real data. The run stages into a folder of its own,
// clears by removing the link alone, and leaves both folders behind the links as they were.
TEST_F(PrepareCommandTest, LinksInTheToolsTreeLeadNowhereElse) {
  std::map<std::string, std::string> coder;
  for (const auto& e : fs::directory_iterator(FsPath(Path() + "bin")))
    coder[PathText(e.path())] = ReadFileBytes(PathText(e.path()));
  const std::string data = Write("station-data/2024/03/real.KN", "the station's own sounding");
  ASSERT_EQ(test::MakeSymlink(Path() + "praktikon/cnf.ahi", Path() + "bin", true), "");
  ASSERT_EQ(test::MakeSymlink(Path() + "praktikon/eol", Path() + "station-data", true), "");

  const Result r = Cli("-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --yes");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(Path() + "praktikon/eol\nЭто ссылка на " + Path() +
                       "station-data\nУдалить ссылку? Файлы, на которые она указывает, не удаляются.\n"),
            std::string::npos)
      << r.out;
  for (const auto& [path, bytes] : coder) EXPECT_EQ(ReadFileBytes(path), bytes) << path;
  EXPECT_EQ(ReadFileBytes(data), "the station's own sounding");
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(FsPath(Path() + "station-data")), {}), 3);
  EXPECT_FALSE(IsLink(Path() + "praktikon/cnf.ahi"));
  EXPECT_FALSE(IsLink(Path() + "praktikon/eol"));
  EXPECT_NE(Read("praktikon/cnf.ahi/station.cnf").find("ARVK=1"), std::string::npos);
  EXPECT_TRUE(FileExists(Path() + "praktikon/eol/2024/03/5.3.2024-11.30.KN"));
}

#ifndef _WIN32
// A small file system of its own (tmpfs, size-limited), mounted by the test; needs root.
class FullDiskTest : public PrepareCommandTest {
 protected:
  void SetUp() override {
    PrepareCommandTest::SetUp();
    disk = Path() + "disk";
    fs::create_directories(FsPath(disk));
    mounted =
        std::system(("mount -t tmpfs -o size=512k,nr_inodes=4096 pktest '" + disk + "' 2>/dev/null").c_str()) == 0;
  }
  void TearDown() override {
    if (mounted) {
      EXPECT_EQ(std::system(("umount '" + disk + "'").c_str()), 0);
    }
    PrepareCommandTest::TearDown();
  }
  // Leaves `pages` blocks of the file system free by a filler file.
  void Fill(uint64_t pages) {
    struct statvfs st {};
    ASSERT_EQ(::statvfs(disk.c_str(), &st), 0);
    ASSERT_GE(st.f_bavail, pages);
    const uint64_t bytes = (st.f_bavail - pages) * st.f_bsize;
    test::WriteFileBytes(disk + "/filler", std::string(bytes, 'f'));
  }
  std::string disk;
  bool mounted = false;
};

// Every key of every section of `original` is still in `staged`: nothing of it was cut off.
bool KeepsEveryKey(const std::string& original, const std::string& stagedFile) {
  const TMyIniFile staged(stagedFile);
  std::string section;
  size_t at = 0;
  while (at < original.size()) {
    size_t end = original.find_first_of("\r\n", at);
    if (end == std::string::npos) end = original.size();
    const std::string line = original.substr(at, end - at);
    at = original.find_first_not_of("\r\n", end);
    if (at == std::string::npos) at = original.size();
    if (line.starts_with("[")) section = Cp1251ToUtf8(line.substr(1, line.find(']') - 1));
    else if (line.find('=') != std::string::npos && !section.empty() &&
             !staged.ValueExists(section, Cp1251ToUtf8(line.substr(0, line.find('=')))))
      return false;
  }
  return true;
}

// The disk fills up at every step of a run in turn: the run ends with its failure message, and
// no settings file, staged or the tool's own, is left cut short or empty.
TEST_F(FullDiskTest, ARunOnAFullDiskLeavesNoSettingsFileCutShort) {
  if (!mounted) GTEST_SKIP() << "cannot mount a small file system here (needs root and tmpfs)";
  const std::string tool = disk + "/praktikon";
  const std::string settings = "[ARVK]\r\nARVK=1\r\n";
  int failures = 0, successes = 0, stagingFailures = 0;
  for (uint64_t pages = 0; pages <= 48; ++pages) {
    SCOPED_TRACE("free pages " + std::to_string(pages));
    for (const auto& e : fs::directory_iterator(FsPath(disk))) fs::remove_all(e.path());
    // The coder's files without its program, which can outgrow the small disk (a sanitizer build).
    fs::create_directories(FsPath(disk + "/bin"));
    for (const auto& e : fs::directory_iterator(FsPath(Path() + "bin"))) {
      if (e.path().filename() != "sondix.exe") fs::copy(e.path(), FsPath(disk + "/bin") / e.path().filename());
    }
    test::WriteFileBytes(disk + "/bin/sondix.exe", "stand-in");  // only its presence is checked
    fs::copy(FsPath(Path() + "praktikon"), FsPath(tool), fs::copy_options::recursive);
    test::WriteFileBytes(tool + "/bin/Praktikon.cnf", settings);
    // An earlier run's staged copies, which a failed run must leave whole.
    if (pages % 2 == 1) {
      ASSERT_EQ(Cli("-C \"" + tool + "/bin\" prepare --system 1 --sample 1 --now 2024-03-04T10:00:00Z --no").status, 0);
    }
    Fill(pages);
    const Result r = Cli("-C \"" + tool + "/bin\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --no");
    if (r.status == 0) {
      ++successes;
      EXPECT_EQ(LastLine(r.out), "Файлы с данными для примера №1 готовы!");
    } else {
      ++failures;
      // Which step the disk stopped: the staging with its settings edits, or a pass.
      if (r.out.find("Копирование данных") == std::string::npos) ++stagingFailures;
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(LastLine(r.out).find("No space left on device"), std::string::npos) << r.out;
    }
    EXPECT_EQ(ReadFileBytes(tool + "/bin/Praktikon.cnf"), settings);
    for (const char* name : {"station.cnf", "aspd.cnf", "arvk2bfr.cnf", "bufrcodes.cnf", "bufrcodes.crc"}) {
      const std::string staged = tool + "/cnf.ahi/" + name;
      EXPECT_EQ(ReadFileBytes(disk + "/bin/" + name), ReadFileBytes(Path() + "bin/" + name)) << name;
      if (!FileExists(staged)) continue;
      EXPECT_TRUE(KeepsEveryKey(ReadFileBytes(Path() + "bin/" + name), staged)) << name << ":\n"
                                                                                << ReadFileBytes(staged);
    }
    if (FileExists(tool + "/bin/ascvar.cnf")) {
      EXPECT_EQ(ReadFileBytes(tool + "/bin/ascvar.cnf"), ReadFileBytes(Path() + "bin/ascvar.cnf"));
    }
    for (const auto& e : fs::recursive_directory_iterator(FsPath(tool)))
      EXPECT_EQ(PathText(e.path().filename()).find(".~"), std::string::npos) << e.path();
  }
  // The sweep reached both ends: runs that failed, and the run that fit.
  EXPECT_GT(stagingFailures, 0);
  EXPECT_GT(failures, stagingFailures);
  EXPECT_GT(successes, 0);
  std::cout << "[          ] " << stagingFailures << " runs stopped while staging, " << failures - stagingFailures
            << " in the passes, " << successes << " fitted\n";
}

// Starts praktikon-cli with `args`, its output dropped; the child's id, or -1.
pid_t StartCli(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = PK_CLI;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, PK_CLI, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A write beyond the process's file-size limit is a failed write with its message, exit 1, no
// temporary left; the limit is set in the child's shell.
TEST_F(PrepareCommandTest, AWriteBeyondTheFileSizeLimitIsReported) {
  const Result r =
      Cli("-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --yes", false, "ulimit -f 1; ");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(LastLine(r.out).find("File too large"), std::string::npos) << r.out;
  for (const auto& e : fs::recursive_directory_iterator(FsPath(Path() + "praktikon")))
    EXPECT_EQ(PathText(e.path().filename()).find(".~pk"), std::string::npos) << e.path();
}

// A run killed at any moment leaves each staged file either absent or with every edit of its
// kind: never the coder's copy alone, which the coding program would start on as if staged.
TEST_F(PrepareCommandTest, AKilledRunNeverLeavesACopyWithoutItsEdits) {
  const std::vector<std::string> args = {
      "-C", bin, "prepare", "--system", "1", "--sample", "1", "--now", "2024-03-05T10:00:00Z", "--yes"};
  const std::string cnf = Path() + "praktikon/cnf.ahi/";
  // What each staged file holds only once the run has edited it.
  const std::pair<const char*, std::vector<std::string>> edits[] = {
      {"station.cnf", {"StationBarometerHeight=156.0\r\n", "ARVK=1\r\n"}},
      {"aspd.cnf", {"TLG=1\r\n", "BUFR=0\r\n", "TLGSave=\r\n"}},
      {"arvk2bfr.cnf", {"61616=1\r\n", "InjectRaRa=1\r\n", "src=" + Path() + "praktikon/eol/{yyyy/mm}\r\n"}},
  };
  const auto started = std::chrono::steady_clock::now();
  const pid_t whole = StartCli(args);
  ASSERT_GT(whole, 0);
  int status = 0;
  ASSERT_EQ(waitpid(whole, &status, 0), whole);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

  std::mt19937 random(20261219);  // fixed: a failure replays
  std::uniform_int_distribution<long> moment(0, length.count() * 5 / 4);
  int killed = 0, partial = 0;
  for (int round = 0; round < 60; ++round) {
    fs::remove_all(FsPath(cnf));
    const long at = moment(random);
    SCOPED_TRACE("killed " + std::to_string(at) + " us after its start");
    const pid_t pid = StartCli(args);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    if (::kill(pid, SIGKILL) == 0) ++killed;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    size_t present = 0;
    for (const auto& [name, marks] : edits) {
      if (!FileExists(cnf + name)) continue;
      ++present;
      const std::string bytes = ReadFileBytes(cnf + name);
      for (const std::string& mark : marks) EXPECT_NE(bytes.find(mark), std::string::npos) << name << ":\n" << bytes;
    }
    if (present > 0 && present < std::size(edits)) ++partial;
  }
  std::cout << "[          ] " << killed << " of 60 runs killed, " << partial << " with a part of the files staged\n";
}

// A line the caller never got is no success: with standard output or standard error on a full
// disk, every verb that writes there ends non-zero, and says so on the other one where it can.
TEST_F(PrepareCommandTest, ALostLineIsNoSuccess) {
  const std::string prepare = "-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --yes";
  const std::string archive = "\"" + Path() + "praktikon/data/testt1.zip\"";
  struct Case {
    std::string args;
    int status;
  };
  const Case cases[] = {
      {"--version >/dev/full", 1},
      {"systems >/dev/full", 1},
      {prepare + " >/dev/full", 1},
      {"list " + archive + " >/dev/full", 1},
      {"prepare 2>/dev/full", 2},  // a usage error keeps its own status
      {"--bogus >/dev/full 2>&1", 2},
      {"--version 2>/dev/full", 0},  // nothing was written there
      {prepare + " >/dev/null", 0},
      {"extract " + archive + " XX.XX.XXXX-XX.XX.kn 2>/dev/full", 0},  // a success with nothing to say there
  };
  // Grouped, so that the runner's own redirection of standard error applies around them.
  const auto run = [](const std::string& args) {
    return test::RunCli(args + "; }", test::CliOutput::StdoutAndStderr, "{ ");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(run(c.args).status, c.status) << run(c.args).out;
  }
  const Result told = run("--version >/dev/full");
  EXPECT_EQ(told.out,
            "praktikon-cli: ошибка записи в стандартный вывод: " + std::generic_category().message(ENOSPC) + "\n");
}

#ifdef PK_FAULT_SHIM
constexpr const char* kFaultShim = PK_FAULT_SHIM;
#else
constexpr const char* kFaultShim = nullptr;  // a build with the sanitizers preloads nothing
#endif

// The shell's prefix that preloads the fault shim with `env` (NAME=value ...).
std::string WithShim(const std::string& env) { return "env LD_PRELOAD='" + std::string(kFaultShim) + "' " + env + " "; }

// A query the system could not answer is never taken for an absence: one failed stat of the
// sample's archive (EACCES, ENOMEM: a failing network drive does the same) used to make the
// archive component write an empty archive over the instructor's template and end "готовы!".
// Each failure now ends the run with its reason, and what was there stays.
TEST_F(PrepareCommandTest, AFailedQueryIsNeverAnAbsence) {
  if (!kFaultShim) GTEST_SKIP() << "no fault shim beside the sanitizers";
  const std::string run = "-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --yes";
  ASSERT_EQ(Cli(run).status, 0);  // an earlier run's output and staging
  const std::string tool = Path() + "praktikon/";
  std::map<std::string, std::string> kept = {
      {"data/testt1.zip", ReadFileBytes(tool + "data/testt1.zip")},
      {"bin/ascvar.cnf", ReadFileBytes(tool + "bin/ascvar.cnf")},
      {"cnf.ahi/station.cnf", ReadFileBytes(tool + "cnf.ahi/station.cnf")},
  };
  struct Case {
    const char* name;
    const char* calls;
    int error;
    bool beforeClearing;  // the earlier output stays too
  };
  const Case cases[] = {
      {"testt1.zip", "stat,lstat", ENOMEM, false},    // the archive component's own query
      {"testt1.zip", "statx,fstatat", EACCES, true},  // the run's look at its sample
      {"ascvar.cnf", "statx,fstatat", EIO, false},    // the coder's optional file
      {"eol", "statx,fstatat", EACCES, true},         // the output folder the clearing empties
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.calls);
    Write("praktikon/eol/earlier.txt", "earlier output");
    if (c.beforeClearing) kept["eol/earlier.txt"] = "earlier output";
    else kept.erase("eol/earlier.txt");
    const Result r = Cli(run, true,
                         WithShim("PK_FAIL_NAME=" + std::string(c.name) + " PK_FAIL_CALLS=" + c.calls +
                                  " PK_FAIL_ERRNO=" + std::to_string(c.error)));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("готовы"), std::string::npos) << r.out;
    EXPECT_NE(LastLine(r.out).find(c.name), std::string::npos) << r.out;
    for (const auto& [file, bytes] : kept) EXPECT_EQ(ReadFileBytes(tool + file), bytes) << file;
  }
  // The component alone: asked to list an archive it cannot tell about, it makes none.
  const Result listed =
      Cli("list \"" + tool + "data/testt1.zip\"", true, WithShim("PK_FAIL_NAME=testt1.zip PK_FAIL_CALLS=stat,lstat"));
  EXPECT_NE(listed.status, 0) << listed.out;
  EXPECT_EQ(ReadFileBytes(tool + "data/testt1.zip"), kept.at("data/testt1.zip"));
  EXPECT_EQ(Cli(run).status, 0) << "the next run recovers";
}

// A staging whose write fails (a full disk) changes no staged file: every file of the
// configuration folder is written beside its place before any takes its name, so whichever write
// fails, the earlier run's set stays as it was, and no temporary is left.
TEST_F(PrepareCommandTest, AStagingWhoseWriteFailsChangesNoStagedFile) {
  if (!kFaultShim) GTEST_SKIP() << "no fault shim beside the sanitizers";
  const std::string run = "-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --no";
  ASSERT_EQ(Cli(run).status, 0);
  const fs::path cnf = FsPath(Path() + "praktikon/cnf.ahi");
  std::map<std::string, std::string> earlier;
  for (const auto& e : fs::directory_iterator(cnf)) {
    earlier[e.path().filename().string()] = ReadFileBytes(PathText(e.path())) + "; an earlier run's\r\n";
    test::WriteFileBytes(PathText(e.path()), earlier[e.path().filename().string()]);
  }
  ASSERT_EQ(earlier.size(), 5u);
  for (int nth = 1; nth <= 5; ++nth) {
    SCOPED_TRACE(nth);
    const Result r = Cli(run, true, WithShim("PK_FULL_IN=/cnf.ahi/ PK_FULL_NTH=" + std::to_string(nth)));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(LastLine(r.out).find("cnf.ahi"), std::string::npos) << r.out;
    std::map<std::string, std::string> now;
    for (const auto& e : fs::directory_iterator(cnf))
      now[e.path().filename().string()] = ReadFileBytes(PathText(e.path()));
    EXPECT_EQ(now, earlier);
  }
}

// Where bin takes no new file (the installed layout: users rewrite bin's ascvar.cnf, never create
// beside it), the staged ascvar.cnf is rewritten in place. Killed before any write or cut of that
// rewrite, longer or shorter than before, it reads as the earlier text or the new one, never as
// the new text followed by the old one's tail; the next run finishes it.
TEST_F(PrepareCommandTest, AnInPlaceRewriteKilledAnywhereReadsWhole) {
  if (!kFaultShim) GTEST_SKIP() << "no fault shim beside the sanitizers";
  const std::string run = "-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --no";
  const std::string ascvar = Path() + "praktikon/bin/ascvar.cnf";
  const std::string now = ReadFileBytes(Path() + "bin/ascvar.cnf");
  const auto text = [](std::string bytes) {  // what a settings reader sees: trailing blanks aside
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    return bytes;
  };
  // Longer and shorter than the new text, and unlike it from the first byte, so that any mix shows.
  const std::string earlier[] = {"[Earlier]\r\nLong=" + std::string(300, 'x') + "\r\n", "[E]\r\nB=2\r\n"};
  size_t killed = 0;
  for (const std::string& before : earlier) {
    for (const char* call : {"pwrite", "ftruncate"}) {
      for (int nth = 1; nth <= 2; ++nth) {
        SCOPED_TRACE(std::to_string(before.size()) + " " + call + " " + std::to_string(nth));
        Write("praktikon/bin/ascvar.cnf", before);
        const Result r =
            Cli(run, true,
                WithShim("PK_REFUSE_IN=/praktikon/bin PK_KILL_FILE=ascvar.cnf PK_KILL_CALL=" + std::string(call) +
                         " PK_KILL_NTH=" + std::to_string(nth)));
        killed += r.status == -1 || r.status == 128 + SIGKILL ? 1 : 0;  // the shell tells the kill so
        const std::string after = ReadFileBytes(ascvar);
        EXPECT_TRUE(text(after) == text(before) || text(after) == text(now)) << after;
        if (r.status == 0) {
          EXPECT_EQ(after, now);
        }
        EXPECT_EQ(Cli(run, false, WithShim("PK_REFUSE_IN=/praktikon/bin")).status, 0);
        EXPECT_EQ(ReadFileBytes(ascvar), now);
      }
    }
  }
  EXPECT_GE(killed, 4u) << "the kills did not reach the rewrite";
  // Only a refusal to create there leads to the rewrite in place: a temporary that fails for
  // another reason (a failing medium, no inode left) fails the staging, and the file stays.
  for (const int error : {EIO, ENOSPC}) {
    SCOPED_TRACE(error);
    Write("praktikon/bin/ascvar.cnf", earlier[1]);
    const Result r = Cli(run, true, WithShim("PK_REFUSE_IN=/praktikon/bin PK_REFUSE_ERRNO=" + std::to_string(error)));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(LastLine(r.out).find("ascvar.cnf"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileBytes(ascvar), earlier[1]);
  }
}
#endif

}  // namespace
}  // namespace pk