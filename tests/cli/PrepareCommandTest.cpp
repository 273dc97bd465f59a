// praktikon-cli prepare on a copy of the demo installation: every system and sample, the
// output contract and the usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>

#include "CliRunner.h"
#include "TestSupport.h"
#include "catalogue/SystemCatalogue.h"
#include "util/CodePage.h"
#include "util/Helpers.h"
#include "util/uMyIni.h"

#ifndef _WIN32
#include <sys/statvfs.h>
#endif

namespace pk {
namespace {

namespace fs = std::filesystem;

using Result = test::CliResult;

Result Cli(const std::string& args, bool withErrors = false) {
  return test::RunCli(args, withErrors ? test::CliOutput::StdoutAndStderr : test::CliOutput::Stdout);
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
    const fs::path demo = PK_DEMO_DIR;
    fs::copy(demo / "bin", FsPath(Path() + "bin"), fs::copy_options::recursive);
    fs::create_directories(FsPath(Path() + "praktikon/bin"));
    fs::copy(demo / "praktikon" / "data", FsPath(Path() + "praktikon/data"), fs::copy_options::recursive);
    bin = Path() + "praktikon/bin";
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
  EXPECT_NE(LastLine(r.out).find("Cannot create file"), std::string::npos) << r.out;
  EXPECT_EQ(Read("praktikon/eol/keep.txt"), "earlier output");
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
#endif

}  // namespace
}  // namespace pk
