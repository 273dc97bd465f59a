// praktikon-cli prepare on a copy of the demo installation: every system and sample, the
// output contract and the usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "util/CodePage.h"
#include "util/Helpers.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace pk {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
};

Result Cli(const std::string& args) {
  Result r;
  const std::string command = std::string("\"") + PK_CLI + "\" " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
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
    const char* top;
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
      {0, march, "eol", TextFiles(eolDates, true)},
      {1, newYear, "eol", TextFiles(ahiDates, false)},
      {2, newYear, "eol", TextFiles(ahiDates, false)},
      {3, march, "apmarl", TextFiles(marlDates, false)},
      {4, march, "apmarl", TextFiles(marlDates, false)},
      {5, newYear, "vector", TextFiles(vectorDates, false)},
      {6, newYear, "vector", TextFiles(vectorDates, false)},
      {7, newYear, "vector", TextFiles(vectorDates, true)},
      {8, march, "arm", arm},
      {9, newYear, "arm", armNewYear},
  };
  for (const Case& c : cases) {
    for (int sample = 1; sample <= 3; ++sample) {
      SCOPED_TRACE("system " + std::to_string(c.code) + " sample " + std::to_string(sample));
      const Result r = Cli("-C \"" + bin + "\" prepare --system " + std::to_string(c.code) + " --sample " +
                           std::to_string(sample) + " --now " + c.now + " --yes");
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(LastLine(r.out), "Файлы с данными для примера №" + std::to_string(sample) + " готовы!");
      EXPECT_EQ(Produced(c.top), c.files);
      for (const auto& f : Produced(c.top)) {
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
      {c + "--system 1 --sample 1 --now 2024-03-01", 2, ""},
      {c + "--system 1 --sample 1 --now 2024-03-01T10:00:00z", 2, ""},
      {c + "--system 1 --sample 1 --now \"2024-03-01 10:00:00Z\"", 2, ""},
      {c + "--system 1 --sample 1 --now 2024-03-01T24:00:00Z", 2, ""},
      {c + "--system 1 --sample 1 --now +024-03-01T10:00:00Z", 2, ""},
      {c + "--system 1 --sample 1 --now 2024-03-01T10:00:00.000Z", 2, ""},
      {c + "--system 11 --sample 1", 2, ""},
      {c + "--system -1 --sample 1", 2, ""},
      {c + "--system 1 --sample 4", 2, ""},
      {c + "--system 1 --sample 0", 2, ""},
      {c + "--sample 1", 2, ""},
      {c + "--system 1", 2, ""},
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

}  // namespace
}  // namespace pk
