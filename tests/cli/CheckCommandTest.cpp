// praktikon-cli check on a copy of the demo installation: each mistake of an instructor's sample
// named alone, the demo samples passing, and the check's view of a sample against what a run then
// writes from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "CliRunner.h"
#include "TestSupport.h"
#include "catalogue/SystemCatalogue.h"
#include "util/CodePage.h"
#include "files/Files.h"
#include "util/Paths.h"

namespace pk {
namespace {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::string>>;  // stored name (UTF-8), content

// The files of a demo sample's source folder, in name order.
Entries DemoEntries(const std::string& base) {
  Entries out;
  std::set<fs::path> names;
  for (const auto& e : fs::directory_iterator(fs::path(PK_SAMPLES_DIR) / base)) names.insert(e.path());
  for (const auto& p : names) out.emplace_back(p.filename().string(), ReadFileBytes(p.string()));
  return out;
}

std::string& Content(Entries& entries, const std::string& name) {
  for (auto& [n, c] : entries)
    if (n == name) return c;
  ADD_FAILURE() << "no entry " << name;
  static std::string none;
  return none;
}

void Drop(Entries& entries, const std::string& name) {
  std::erase_if(entries, [&name](const auto& e) { return e.first == name; });
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  size_t from = 0;
  for (size_t at = line.find('\t'); at != std::string::npos; at = line.find('\t', from)) {
    f.push_back(line.substr(from, at - from));
    from = at + 1;
  }
  f.push_back(line.substr(from));
  return f;
}

class CheckCommandTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    bin = test::CopyDemoInstallation(Path());
  }

  void Sample(const std::string& base, const Entries& entries, const std::string& grh = "151.0") {
    test::ZipLayout layout;
    for (const auto& [name, data] : entries) {
      layout.entries.emplace_back();
      layout.entries.back().name = name;
      layout.entries.back().data = data;
      layout.entries.back().flags = 1 << 11;  // the names are UTF-8
    }
    Write("praktikon/data/" + base + ".zip", test::BuildZip(layout));
    Write("praktikon/data/" + base + ".grh", grh);
  }

  test::CliResult Check(int code, int sample, const std::string& more = "") {
    return test::RunCli("-C \"" + bin + "\" check --system " + std::to_string(code) + " --sample " +
                        std::to_string(sample) + " --now 2024-03-05T10:00:00Z" + more);
  }

  std::string bin;
};

std::vector<std::string> Warnings(const std::string& out) {
  std::vector<std::string> w;
  for (const auto& line : Lines(out))
    if (line.rfind("Предупреждение: ", 0) == 0) w.push_back(line);
  return w;
}

// Each mistake, made alone in an otherwise sound demo sample, is the one warning of the check.
TEST_F(CheckCommandTest, EachMistakeIsNamedAlone) {
  struct Case {
    const char* what;
    int code;
    const char* base;
    std::function<void(Entries&, std::string&)> spoil;  // the entries and the height file's text
    std::string warning;                                // the start of the one warning
  };
  const std::string tu = "XX.XX.XXXX-XX.XX.tu", info = "XX.XX.XXXX-XX.XX.info", kn = "XX.XX.XXXX-XX.XX.kn";
  const Case cases[] = {
      {"entry in a folder", 1, "testt1",
       [&](Entries& e, std::string&) {
         const std::string bytes = Content(e, tu);
         Drop(e, tu);
         e.emplace_back("Моя станция/" + tu, bytes);
       },
       "Предупреждение: Моя станция/" + tu + ": лежит в папке архива"},
      {"unknown kind", 1, "testt1", [](Entries& e, std::string&) { e.emplace_back("XX.XX.XXXX-XX.XX.txt", "x"); },
       "Предупреждение: XX.XX.XXXX-XX.XX.txt: имя не опознано семейством Телеграмма"},
      {"placeholder in lower case", 3, "testt1", [&](Entries& e, std::string&) { Content(e, kn) = "TTAA XXXD1 stind"; },
       "Предупреждение: " + kn + ": \"stind\" похоже на метку STIND"},
      {"placeholder misspelt", 5, "testt2",
       [&](Entries& e, std::string&) {
         // Beside it, what is no mistake: a placeholder with a digit after it, and one inside a word.
         Content(e, kn) = "TTAA XXXD1 STlND STIND1 XSTIND\r\n";
         Content(e, "XX.XX.XXXX-XX.XX.tae1") += "YYMMDDHHNN1\r\n";
       },
       "Предупреждение: " + kn + ": \"STlND\" похоже на метку STIND"},
      {"Cyrillic look-alike in a placeholder", 0, "teste1",
       [&](Entries& e, std::string&) { Content(e, kn) = "TTAA XXXD1 " + Utf8ToCp1251("SТIND") + "\r\n"; },
       "Предупреждение: " + kn + ": \"SТIND\" похоже на метку STIND"},
      {"text in UTF-8", 1, "testt1",
       [&](Entries& e, std::string&) { Content(e, tu) = "Тип радиозонда — МРЗ-3МК №1\r\n"; },
       "Предупреждение: " + tu + ": текст в кодировке UTF-8"},
      // A four-byte character beside the Cyrillic, and the first and last letter of the Cyrillic block.
      {"text in UTF-8 with a four-byte character", 1, "testt1",
       [&](Entries& e, std::string&) { Content(e, tu) = "Зонд МРЗ-3МК \xF0\x9F\x8E\x88\r\n"; },
       "Предупреждение: " + tu + ": текст в кодировке UTF-8"},
      {"text in UTF-8 whose Cyrillic is U+0400", 1, "testt1",
       [&](Entries& e, std::string&) { Content(e, tu) = "MRZ-3MK \xD0\x80\r\n"; },
       "Предупреждение: " + tu + ": текст в кодировке UTF-8"},
      {"text in UTF-8 whose Cyrillic is U+04FF", 1, "testt1",
       [&](Entries& e, std::string&) { Content(e, tu) = "MRZ-3MK \xD3\xBF\r\n"; },
       "Предупреждение: " + tu + ": текст в кодировке UTF-8"},
      {"placeholder its kind does not replace", 0, "teste2",
       [&](Entries& e, std::string&) { Content(e, "XX.XX.XXXX-XX.XX.layer") += "XXXM\r\n"; },
       "Предупреждение: XX.XX.XXXX-XX.XX.layer: метка XXXM в файле вида .LAYER не заменяется"},
      {"name without the name placeholder", 1, "testt3",
       [&](Entries& e, std::string&) {
         const std::string bytes = Content(e, info);
         Drop(e, info);
         e.emplace_back("station.info", bytes);
       },
       "Предупреждение: station.info: в имени нет метки XX.XX.XXXX-XX.XX"},
      {"kind missing", 1, "testt1", [&](Entries& e, std::string&) { Drop(e, kn); },
       "Предупреждение: в архиве нет файлов вида .KN. Чтобы закодировать телеграмму"},
      {"ARM entry of neither part", 8, "testa2", [](Entries& e, std::string&) { e.emplace_back("notes.txt", "x"); },
       "Предупреждение: notes.txt: имя не опознано семейством АРМ Аэролога, файл не будет записан. Семейство знает "
       "виды: "
       ".EDT, .STG."},
      {"raw header of no known sonde", 8, "testa1",
       [](Entries& e, std::string&) { Content(e, "sounding.stg").resize(170); },
       "Предупреждение: sounding.stg: заголовок сырого файла нельзя переписать (Зонд не опознан, размер 170 байт"},
      {"raw header shorter than its size says", 9, "testa2",
       [](Entries& e, std::string&) { Content(e, "sounding.stg").resize(154); },
       "Предупреждение: sounding.stg: заголовок сырого файла нельзя переписать"},
      {"height with a comma", 1, "testt1", [](Entries&, std::string& grh) { grh = "151,0"; },
       "Предупреждение: testt1.grh: первое значение не число"},
      {"height out of range", 8, "testa1", [](Entries&, std::string& grh) { grh = "3000"; },
       "Предупреждение: testa1.grh: высота 3000.00 м вне пределов"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Entries entries = DemoEntries(c.base);
    std::string grh = "151.0";
    c.spoil(entries, grh);
    Sample(c.base, entries, grh);
    const test::CliResult r = Check(c.code, c.base[5] - '0');
    EXPECT_EQ(r.status, 1) << r.out;
    const auto w = Warnings(r.out);
    ASSERT_EQ(w.size(), 1u) << r.out;
    EXPECT_EQ(w[0].rfind(c.warning, 0), 0u) << w[0];
    EXPECT_EQ(Lines(r.out).back(), "Предупреждений: 1");
  }
  // An archive of another family: its names are not the system's, and the check says whose they are,
  // also where they end in a number (any digit after the kind's name part, 0 and 9 included).
  for (const char* suffix : {"", "0", "9"}) {
    SCOPED_TRACE(std::string("names ending in \"") + suffix + "\"");
    Entries entries = DemoEntries("teste1");
    for (auto& [name, content] : entries) name += suffix;
    Sample("testt1", entries);
    const test::CliResult other = Check(1, 1);
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(
        other.out.find("Предупреждение: архив похож на пример семейства АП \"ЭОЛ\" (архивы testeN.zip), а система 1 "
                       "берёт примеры семейства Телеграмма (testtN.zip)."),
        std::string::npos)
        << other.out;
  }
  EXPECT_TRUE(fs::is_empty(FsPath(Path() + "praktikon/bin"))) << "the check writes nothing";
  std::set<std::string> top;
  for (const auto& e : fs::directory_iterator(FsPath(Path() + "praktikon"))) top.insert(e.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"bin", "data"})) << "the check writes nothing";
}

// Text that is not UTF-8, though it holds UTF-8 Cyrillic, is not taken for UTF-8: a sample saved
// in code page 1251 (ANSI) is what the coding program reads, and the check has nothing to say.
TEST_F(CheckCommandTest, TextThatIsNoUtf8IsNotCalledUtf8) {
  const std::string utf8 = "Тип радиозонда — МРЗ-3МК\r\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a continuation byte where a character begins", "\x80" + utf8},
      {"a byte that begins no UTF-8 character (\"я\" in code page 1251)", Utf8ToCp1251("яблоко\r\n") + utf8},
      {"a character cut at the end", utf8 + "\xD0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Entries entries = DemoEntries("testt1");
    Content(entries, "XX.XX.XXXX-XX.XX.tu") = c.text;
    Sample("testt1", entries);
    const test::CliResult r = Check(1, 1);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Warnings(r.out), std::vector<std::string>{}) << r.out;
  }
}

TEST_F(CheckCommandTest, DemoSamplesPassAndMistakesOfUseAreRefused) {
  for (const SystemEntry& e : AllSystems()) {
    if (e.TemplateFamily == TemplateFamily::None) continue;
    for (int sample = 1; sample <= 3; ++sample) {
      SCOPED_TRACE("system " + std::to_string(e.SystemCode) + " sample " + std::to_string(sample));
      const test::CliResult r = Check(e.SystemCode, sample);
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(Lines(r.out).back(), "Замечаний нет: прогон запишет все файлы примера.");
    }
  }
  const std::string arm = Check(8, 1).out;
  EXPECT_NE(arm.find("\nsounding.edt\tрезультат .EDT: копируется\t-\t"), std::string::npos) << arm;
  EXPECT_NE(arm.find("\nsounding.stg\tсырой файл .STG: переписывается заголовок\t-\t"), std::string::npos) << arm;
  const test::CliResult unimplemented = Check(10, 1);
  EXPECT_EQ(Lines(unimplemented.out).back(), "Функция не реализована");
  EXPECT_EQ(unimplemented.status, 1);
  fs::remove(FsPath(Path() + "praktikon/data/testt2.grh"));
  const test::CliResult noHeight = Check(1, 2);
  EXPECT_EQ(noHeight.status, 1);
  EXPECT_NE(noHeight.out.find("Нет исходных данных!"), std::string::npos) << noHeight.out;
  // A link in a sample archive's place is no sample, for the check as for the run.
  const std::string data = test::Native(Path() + "praktikon/data/");
  fs::remove(FsPath(data + "testt3.zip"));
  if (const std::string why = test::MakeSymlink(data + "testt3.zip", data + "testt1.zip", false); why.empty()) {
    const test::CliResult linked = Check(1, 3);
    EXPECT_EQ(linked.status, 1);
    EXPECT_NE(linked.out.find("Нет исходных данных!"), std::string::npos) << linked.out;
    EXPECT_NE(linked.out.find("Нет файла " + data + "testt3.zip"), std::string::npos) << linked.out;
    EXPECT_EQ(linked.out.find("Нет файла " + data + "testt3.grh"), std::string::npos) << linked.out;
  }
  for (const char* args : {"check --system 1", "check --sample 1", "check --system 11 --sample 1",
                           "check --system 1 --sample 4", "check --system 1 --sample 1 --yes"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(test::RunCli("-C \"" + bin + "\" " + args).status, 2);
  }
}

// What the check says of each entry is what the run does: the same files at the paths the check
// names, each kept out of the passes the check names, and the placeholders the check counts gone
// from the written text while those it does not count stay.
TEST_F(CheckCommandTest, CheckedViewIsWhatTheRunWrites) {
  struct Case {
    int code;
    const char* base;
    const char* top;
    const char* firstStem;  // in the name of every file pass 1 writes
    Entries extra;
  };
  const Case cases[] = {
      {1, "testt1", "eol", "5.3.2024-11.30", {{"readme.txt", "STIND"}, {"station.info", "STIND stind"}}},
      {0,
       "teste2",
       "eol",
       "5.3.2024-11.30",
       {{"XX.XX.XXXX-XX.XX.prof", "DDMMYYYY"}, {"xx.xx.xxxx-xx.xx.kn2", "XXXD XXXM YYYY-S"}}},
      {6, "testt3", "vector", "20240305-1130", {{"XX.XX.XXXX-XX.XX.rawdata", "YYMMDDHHNN LONLO"}}},
      {9, "testa3", "arm", "24030512", {{"notes.txt", "x"}}},
  };
  const std::vector<std::string> vocabulary = {"STIND",  "LONLO", "LATLO",      "LONHI",    "LATHI",
                                               "YYYY-S", "M-S",   "D-S",        "H-S",      "N-S",
                                               "XXXD",   "XXXM",  "YYMMDDHHNN", "DDMMYYYY", "HH:NN"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    Entries entries = DemoEntries(c.base);
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    Sample(c.base, entries);
    const int sample = c.base[5] - '0';
    const test::CliResult check = Check(c.code, sample);
    ASSERT_NE(check.status, 2) << check.out;

    std::set<std::string> firstPass;
    size_t expectedFiles = 0;
    std::map<std::string, std::string> placeholdersOf, pathOf;
    for (const auto& line : Lines(check.out)) {
      const auto f = Fields(line);
      if (f.size() != 4) continue;
      if (f[3] == "-") {
        EXPECT_EQ(f[1].rfind("не используется", 0), 0u) << line;
        continue;
      }
      EXPECT_NE(f[3].find(c.firstStem), std::string::npos) << line;
      firstPass.insert(f[3]);
      pathOf[f[0]] = f[3];
      placeholdersOf[f[0]] = f[2];
      size_t passes = 3;
      for (const char* dropped : {"в проходе 2 не пишется", "в проходе 3 не пишется"})
        if (f[1].find(dropped) != std::string::npos) --passes;
      expectedFiles += passes;
    }
    ASSERT_FALSE(firstPass.empty()) << check.out;

    const test::CliResult run =
        test::RunCli("-C \"" + bin + "\" prepare --system " + std::to_string(c.code) + " --sample " +
                     std::to_string(sample) + " --now 2024-03-05T10:00:00Z --yes");
    ASSERT_EQ(run.status, 0) << run.out;
    std::set<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(FsPath(Path() + "praktikon/" + c.top)))
      if (e.is_regular_file()) written.insert(PathText(e.path()));
    EXPECT_EQ(written.size(), expectedFiles);
    for (const auto& p : firstPass) EXPECT_TRUE(written.count(p)) << p;

    for (const auto& [name, content] : entries) {
      if (!pathOf.count(name) || c.code == 9) continue;
      SCOPED_TRACE(name);
      const std::string out = ReadFileBytes(pathOf[name]);
      for (const auto& p : vocabulary) {
        const bool counted = (", " + placeholdersOf[name]).find(", " + p + " ") != std::string::npos;
        const auto occurrences = [&p](const std::string& s) {
          size_t n = 0;
          for (size_t at = s.find(p); at != std::string::npos; at = s.find(p, at + p.size())) ++n;
          return n;
        };
        if (counted) {
          EXPECT_GT(occurrences(content), 0u) << p;
          EXPECT_EQ(occurrences(out), 0u) << p;
        } else {
          EXPECT_EQ(occurrences(out), occurrences(content)) << p;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pk
