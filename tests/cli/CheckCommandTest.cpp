// praktikon-cli check on a copy of the demo installation: each mistake of an instructor's sample
// named alone, the demo samples passing, and the check's view of a sample against what a run then
// writes from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
  // Directory iteration has no fixed order, so the paths pass through a sorted set first.
  Entries out;
  std::set<fs::path> names;
  for (const auto& e : fs::directory_iterator(fs::path(PK_SAMPLES_DIR) / base)) names.insert(e.path());
  for (const auto& p : names) out.emplace_back(p.filename().string(), ReadFileBytes(p.string()));
  return out;
}

// Returns the content for editing in place. The reference points into the vector, so it is good
// only until entries are added or removed. An unknown name fails the test, but the caller still
// gets a string it can write to.
std::string& Content(Entries& entries, const std::string& name) {
  for (auto& [n, c] : entries)
    if (n == name) return c;
  ADD_FAILURE() << "no entry " << name;
  static std::string none;
  return none;
}

// Removes each entry of that name and does nothing when there is none.
void Drop(Entries& entries, const std::string& name) {
  std::erase_if(entries, [&name](const auto& e) { return e.first == name; });
}

// A line end at the close of the output adds no empty element, so back() is the last line printed.
// That is what the tests use to read the check's verdict.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Splits at every TAB and keeps empty fields: "a", TAB, TAB, "b" gives three fields, and a line
// without a TAB gives one. The number of fields can therefore tell an entry's row from other
// lines.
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

// Gives each test its own copy of the demo installation, so samples may be overwritten or deleted
// freely. Sample puts an archive and its height file in place, and Check then runs the program on
// them.
class CheckCommandTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    bin = test::CopyDemoInstallation(Path());
  }

  // Replaces both files of a sample, the .zip and the .grh. The height is written as the text
  // given, which lets a case pass one that does not parse.
  void Sample(const std::string& base, const Entries& entries, const std::string& grh = "151.0") {
    test::ZipLayout layout;
    for (const auto& [name, data] : entries) {
      layout.entries.emplace_back();
      layout.entries.back().name = name;
      layout.entries.back().data = data;
      // Bit 11 is the ZIP format's own mark for UTF-8 names; without it a reader may take the
      // Cyrillic folder name for text in an old code page.
      layout.entries.back().flags = 1 << 11;  // the names are UTF-8
    }
    Write("praktikon/data/" + base + ".zip", test::BuildZip(layout));
    Write("praktikon/data/" + base + ".grh", grh);
  }

  test::CliResult Check(int code, int sample, const std::string& more = "") {
    // The fixed clock keeps the dates in the reported paths the same on every run. The extra
    // arguments are appended as they are, so they must begin with a space.
    return test::RunCli("-C \"" + bin + "\" check --system " + std::to_string(code) + " --sample " +
                        std::to_string(sample) + " --now 2024-03-05T10:00:00Z" + more);
  }

  // The installation's program folder, given to each command with -C.
  std::string bin;
};

// Picks the lines starting with the singular word and its colon. The closing count line begins
// with a different form of the word and is not taken for a warning.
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
       [&](Entries& e, std::string&) { Content(e, tu) = "TTAA\r\nТип радиозонда — МРЗ-3МК №1\r\n"; },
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
      {"ARM kind missing", 8, "testa3", [&](Entries& e, std::string&) { Drop(e, "sounding.stg"); },
       "Предупреждение: в архиве нет файлов вида .STG. Чтобы закодировать телеграмму, программе кодирования нужны "
       "файлы всех видов семейства АРМ Аэролога: .EDT, .STG."},
      {"byte-order mark", 1, "testt2", [&](Entries& e, std::string&) { Content(e, kn).insert(0, "\xEF\xBB\xBF"); },
       "Предупреждение: " + kn + ": файл начинается с метки порядка байтов UTF-8 (BOM)"},
      {"a line in UTF-8 among Windows-1251 ones", 1, "testt1",
       [&](Entries& e, std::string&) {
         Content(e, tu) = Utf8ToCp1251("Тип радиозонда\r\n") + "Тип радиозонда — МРЗ-3МК\r\n";
       },
       "Предупреждение: " + tu + ": строки 2 в кодировке UTF-8 среди строк в Windows-1251"},
      {"line ends without CR", 1, "testt1", [&](Entries& e, std::string&) { Content(e, tu) = "a\r\nb\nc\nd\ne\n"; },
       "Предупреждение: " + tu + ": строки 2, 3, 4, … кончаются одним переводом строки (LF)"},
      {"Cyrillic first letter of a four-letter placeholder", 3, "testt2",
       [&](Entries& e, std::string&) { Content(e, kn) = "TTAA " + Utf8ToCp1251("Х") + "XXD XXXM\r\n"; },
       "Предупреждение: " + kn + ": \"ХXXD\" похоже на метку XXXD"},
      {"Ukrainian last letter", 1, "testt3",
       [&](Entries& e, std::string&) { Content(e, info) += Utf8ToCp1251("LATHІ\r\n"); },
       "Предупреждение: " + info + ": \"LATHІ\" похоже на метку LATHI"},
      {"Explorer's copy", 1, "testt1",
       [&](Entries& e, std::string&) { e.emplace_back("XX.XX.XXXX-XX.XX - копия.kn", Content(e, kn)); },
       "Предупреждение: XX.XX.XXXX-XX.XX - копия.kn: похоже на копию или запасной файл: прогон запишет и этот файл, "
       "как "
       "/"},
      {"editor's backup", 0, "teste1",
       [&](Entries& e, std::string&) { e.emplace_back("XX.XX.XXXX-XX.XX.kn.bak", Content(e, kn)); },
       "Предупреждение: XX.XX.XXXX-XX.XX.kn.bak: похоже на копию"},
      {"empty template", 1, "testt1", [&](Entries& e, std::string&) { Content(e, tu).clear(); },
       "Предупреждение: " + tu + ": пустой файл: в архиве нет его данных, и прогон ничего для него не запишет."},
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
      {"empty height file", 1, "testt1", [](Entries&, std::string& grh) { grh = " \r\n"; },
       "Предупреждение: testt1.grh: файл пуст: прогон возьмёт высоту станции 0 м"},
      {"height file with a byte-order mark", 1, "testt1",
       [](Entries&, std::string& grh) {
         grh =
             "\xEF\xBB\xBF"
             "151.0";
       },
       "Предупреждение: testt1.grh: файл начинается с метки порядка байтов UTF-8 (BOM)"},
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
  // Notepad's "UTF-8 with BOM": the mark and the encoding, each named.
  Entries bom = DemoEntries("testt1");
  Content(bom, tu) = "\xEF\xBB\xBFTTAA\r\nТип радиозонда\r\n";
  Sample("testt1", bom);
  const auto both = Warnings(Check(1, 1).out);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_TRUE(both[0].starts_with("Предупреждение: " + tu + ": файл начинается с метки порядка байтов")) << both[0];
  EXPECT_TRUE(both[1].starts_with("Предупреждение: " + tu + ": текст в кодировке UTF-8")) << both[1];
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

// Notes and folders beside a sample's files are listed as not used and are no mistake: the run
// writes nothing of them and loses nothing.
// An entry of a kind the family writes that the library cannot extract is told with the library's
// reason and what the instructor does about it, and the run is foreseen to leave it out.
TEST_F(CheckCommandTest, AnEntryThatCannotBeExtractedIsToldWithItsReason) {
  const std::string kn = "XX.XX.XXXX-XX.XX.kn";
  test::ZipLayout layout;
  for (const auto& [name, data] : DemoEntries("testt1")) {
    test::ZipEntryRow& row = layout.entries.emplace_back();
    row.name = name;
    row.data = data;
    if (name == kn) row.method = 14;  // LZMA, which the library lacks
  }
  Write("praktikon/data/testt1.zip", test::BuildZip(layout));
  Write("praktikon/data/testt1.grh", "151.0");
  const test::CliResult check = Check(1, 1);
  EXPECT_EQ(check.status, 1) << check.out;
  const std::vector<std::string> want = {
      "Предупреждение: " + kn +
      ": не извлекается из архива (метод сжатия LZMA не поддерживается): прогон его пропустит и закончится "
      "сообщением «Файлы подготовлены не полностью!». Программа распаковывает только записи без сжатия и со сжатием "
      "Deflate: упакуйте пример заново методом Deflate (в 7-Zip: формат zip, метод сжатия Deflate)."};
  EXPECT_EQ(Warnings(check.out), want) << check.out;
  EXPECT_NE(check.out.find("Итог: прогон пропустит записи архива"), std::string::npos) << check.out;
}

// An entry whose output name would leave the pass's folder is shown with no path: the run refuses
// the sample and writes it nowhere.
TEST_F(CheckCommandTest, AnEntryNamedOutOfThePassFolderIsShownWithNoPath) {
  Entries entries = DemoEntries("testt1");
  const std::string copy = "Копия XX.XX.XXXX-XX.XX.kn";
  entries.emplace_back(copy, "TTAA XXXD1 STIND");
  Sample("testt1", entries);
  const test::CliResult check = Check(1, 1);
  EXPECT_EQ(check.status, 1) << check.out;
  size_t shown = 0;
  for (const auto& line : Lines(check.out)) {
    const auto f = Fields(line);
    if (f.size() != 4 || f[0] != copy) continue;
    ++shown;
    EXPECT_EQ(f[1], "прогон откажется: имя вне папки прохода");
    EXPECT_EQ(f[3], "-");
  }
  EXPECT_EQ(shown, 1u) << check.out;
}

TEST_F(CheckCommandTest, NotesAndFoldersAreNoMistake) {
  struct Case {
    int code;
    const char* base;
    Entries added;
  };
  const Case cases[] = {
      {1, "testt1", {{"readme.txt", "x"}, {"Пояснения.txt", "x"}, {"docs/", ""}, {"docs/notes.txt", "x"}}},
      {8, "testa2", {{"notes.txt", "x"}, {"docs/", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    Entries entries = DemoEntries(c.base);
    entries.insert(entries.end(), c.added.begin(), c.added.end());
    Sample(c.base, entries);
    const test::CliResult r = Check(c.code, c.base[5] - '0');
    EXPECT_EQ(r.status, 0) << r.out;
    for (const auto& [name, data] : c.added) {
      bool listed = false;
      for (const std::string& line : Lines(r.out))
        listed = listed || (Fields(line)[0] == name && Fields(line).size() == 4 &&
                            Fields(line)[1].starts_with("не используется: "));
      EXPECT_TRUE(listed) << name << "\n" << r.out;
    }
  }
}

#ifdef PK_FAULT_SHIM
// A verb of praktikon-cli with the fault shim preloaded, driven by `env` (NAME=value ...).
test::CliResult WithFaults(const std::string& env, const std::string& args) {
  return test::RunCli(args, test::CliOutput::StdoutAndStderr, "env LD_PRELOAD='" PK_FAULT_SHIM "' " + env + " ");
}

// A sample file the system cannot tell about (a failing network drive) is neither an absence nor
// a crash: the check shows the failure with its reason and says the run stops.
TEST_F(CheckCommandTest, AFailedQueryOfASampleFileIsToldAndStopsTheRun) {
  for (const std::string name : {"testt1.zip", "testt1.grh"}) {
    SCOPED_TRACE(name);
    const test::CliResult r = WithFaults("PK_FAIL_NAME=" + name + " PK_FAIL_CALLS=statx,fstatat",
                                         "-C \"" + bin + "\" check --system 1 --sample 1");
    EXPECT_EQ(r.status, 1) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_NE(lines[lines.size() - 2].find(name), std::string::npos) << r.out;
    EXPECT_EQ(lines.back(), "Итог: прогон остановится с сообщением об ошибке.") << r.out;
  }
}

// A height file that is there but cannot be read is told as such, with the system's reason, and
// the run then stops as the check says; no decimal point is blamed.
TEST_F(CheckCommandTest, AnUnreadableHeightFileIsToldWithItsReason) {
  const std::string faults = "PK_FAIL_NAME=testt1.grh PK_FAIL_CALLS=openat PK_FAIL_ERRNO=" + std::to_string(EIO);
  const test::CliResult r = WithFaults(faults, "-C \"" + bin + "\" check --system 1 --sample 1");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(Warnings(r.out), std::vector<std::string>{"Предупреждение: testt1.grh: файл не читается (" +
                                                      std::string("Не удаётся открыть файл \"") + Path() +
                                                      "praktikon/data/testt1.grh\". " + std::strerror(EIO) +
                                                      "): прогон остановится с \"Ошибка GrH!\"."})
      << r.out;
  const test::CliResult run =
      WithFaults(faults, "-C \"" + bin + "\" prepare --system 1 --sample 1 --now 2024-03-05T10:00:00Z --yes");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("Ошибка GrH!"), std::string::npos) << run.out;
}
#endif

// Text that is not UTF-8, though it holds UTF-8 Cyrillic, is not taken for UTF-8: a sample saved
// in code page 1251 (ANSI) is what the coding program reads, and the check has nothing to say.
TEST_F(CheckCommandTest, TextThatIsNoUtf8IsNotCalledUtf8) {
  // Each within one line: a whole line of UTF-8 in a code page 1251 file is a mistake of its own.
  const std::string utf8 = "Тип радиозонда — МРЗ-3МК";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a continuation byte where a character begins", "\x80" + utf8 + "\r\n"},
      {"a byte that begins no UTF-8 character (\"я\" in code page 1251)", Utf8ToCp1251("яблоко ") + utf8 + "\r\n"},
      {"a character cut at the end", utf8 + "\xD0\r\n"},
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
  const std::string telegram = Check(1, 1).out;
  EXPECT_NE(telegram.find("\nXX.XX.XXXX-XX.XX.tu\tвид .TU: копируется как есть\t-\t"), std::string::npos) << telegram;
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
  // Names a system and its demo sample, the output folder to scan after the run, and entries added
  // to the sample to try unknown names and placeholders that are not replaced.
  struct Case {
    int code;
    const char* base;
    const char* top;
    const char* firstStem;  // in the name of every file pass 1 writes
    Entries extra;
  };
  // The same clock, 10:00 UTC on 5 March 2024, appears in each folder's own form: "5.3.2024-11.30"
  // in eol, "20240305-1130" in vector and "24030512" in arm.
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
  // Every one of these is tested for each written text, whether the check counted it or not, so a
  // replacement the check failed to announce is found too.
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
    // Status 1 is accepted because the added entries bring warnings; only a usage error would make
    // the comparison pointless.
    ASSERT_NE(check.status, 2) << check.out;

    std::set<std::string> firstPass;
    size_t expectedFiles = 0;
    std::map<std::string, std::string> placeholdersOf, pathOf;
    for (const auto& line : Lines(check.out)) {
      const auto f = Fields(line);
      // An entry's row has four fields: name, treatment, placeholders and path. Lines with any
      // other number of fields are skipped.
      if (f.size() != 4) continue;
      // A "-" for the path means the file is not written, and the treatment must then say that it
      // is not used.
      if (f[3] == "-") {
        EXPECT_EQ(f[1].rfind("не используется", 0), 0u) << line;
        continue;
      }
      EXPECT_NE(f[3].find(c.firstStem), std::string::npos) << line;
      firstPass.insert(f[3]);
      pathOf[f[0]] = f[3];
      placeholdersOf[f[0]] = f[2];
      // A file is written in three passes unless its row says otherwise: one kept out of pass 2
      // adds 2 to the expected total, one kept out of both later passes adds 1.
      size_t passes = 3;
      for (const char* dropped : {"в проходе 2 не пишется", "в проходе 3 не пишется"})
        if (f[1].find(dropped) != std::string::npos) --passes;
      expectedFiles += passes;
    }
    // If no row were recognised, the loops below would have nothing to compare and would pass
    // without testing anything.
    ASSERT_FALSE(firstPass.empty()) << check.out;

    // Uses the same system, sample and clock as the check; another time would change the paths and
    // none of them would match.
    const test::CliResult run =
        test::RunCli("-C \"" + bin + "\" prepare --system " + std::to_string(c.code) + " --sample " +
                     std::to_string(sample) + " --now 2024-03-05T10:00:00Z --yes");
    ASSERT_EQ(run.status, 0) << run.out;
    std::set<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(FsPath(Path() + "praktikon/" + c.top)))
      if (e.is_regular_file()) written.insert(PathText(e.path()));
    // The check names only the paths of pass 1, so the later passes are compared by number.
    // Equality catches surplus files as well as missing ones.
    EXPECT_EQ(written.size(), expectedFiles);
    for (const auto& p : firstPass) EXPECT_TRUE(written.count(p)) << p;

    for (const auto& [name, content] : entries) {
      // Entries that are not written have no output to compare. System 9 is left out because its
      // family's files are copied or given a new header, with no placeholders replaced.
      if (!pathOf.count(name) || c.code == 9) continue;
      SCOPED_TRACE(name);
      const std::string out = ReadFileBytes(pathOf[name]);
      for (const auto& p : vocabulary) {
        // The column lists items as a name, a space and more, separated by ", ". Putting ", " in
        // front lets the first item match like the rest, and the closing space keeps a name from
        // matching the beginning of a longer one.
        const bool counted = (", " + placeholdersOf[name]).find(", " + p + " ") != std::string::npos;
        const auto occurrences = [&p](const std::string& s) {
          size_t n = 0;
          for (size_t at = s.find(p); at != std::string::npos; at = s.find(p, at + p.size())) ++n;
          return n;
        };
        if (counted) {
          // The placeholder must really be in the source, or its absence from the output would
          // prove nothing.
          EXPECT_GT(occurrences(content), 0u) << p;
          EXPECT_EQ(occurrences(out), 0u) << p;
        } else {
          // Comparing counts instead of asking for zero covers both cases: a placeholder that
          // never occurred and one that this kind of file leaves as it stands.
          EXPECT_EQ(occurrences(out), occurrences(content)) << p;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pk

namespace pk {
namespace {

// Every file below `root` with its bytes: what a refused run must leave as it was.
std::map<std::string, std::string> TreeBytes(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(FsPath(root)))
    if (e.is_regular_file()) files[e.path().string()] = ReadFileBytes(e.path().string());
  return files;
}

// How the check says a run will end, and so how the run must end.
enum class Verdict { Clean, Writes, LeavesOut, Refuses, Stops };

class CheckVerdictTest : public CheckCommandTest {
 protected:
  // The check's exit status and last word are `want`, and the run of the same sample ends so:
  // clean or writes, with success and every file the check names written; leaves out, saying
  // so; refuses, changing nothing; stops, with neither.
  void ExpectTheRunAsChecked(int code, int sample, Verdict want) {
    const test::CliResult check = Check(code, sample);
    EXPECT_EQ(check.status, want == Verdict::Clean ? 0 : 1) << check.out;
    const std::vector<std::string> lines = Lines(check.out);
    const char* word = want == Verdict::Clean ? "Замечаний нет: прогон запишет все файлы примера."
                       : want == Verdict::Writes ? "Итог: прогон запишет все файлы примера и закончится успешно"
                       : want == Verdict::LeavesOut ? "Итог: прогон пропустит записи архива"
                       : want == Verdict::Refuses ? "Итог: прогон откажется от примера"
                                                  : "Итог: прогон остановится";
    const bool said = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.starts_with(word); }) != lines.end();
    // A sample the check cannot read at all is told by the run's own message alone.
    EXPECT_TRUE(said || (want == Verdict::Stops && Warnings(check.out).empty())) << check.out;

    const auto before = TreeBytes(Path());
    const test::CliResult run =
        test::RunCli("-C \"" + bin + "\" prepare --system " + std::to_string(code) + " --sample " +
                     std::to_string(sample) + " --now 2024-03-05T10:00:00Z --yes");
    const bool success = run.out.find(" готовы!") != std::string::npos;
    const bool leftOut = run.out.find("Файлы подготовлены не полностью!") != std::string::npos;
    const bool refused = run.out.find("лежит в папке архива") != std::string::npos ||
                         run.out.find("получил бы имя вне папки прохода") != std::string::npos;
    EXPECT_EQ(run.status == 0 && success, want == Verdict::Clean || want == Verdict::Writes) << run.out;
    EXPECT_EQ(leftOut, want == Verdict::LeavesOut) << run.out;
    EXPECT_EQ(refused, want == Verdict::Refuses) << run.out;
    if (want != Verdict::Clean && want != Verdict::Writes) {
      EXPECT_EQ(run.status, 1) << run.out;
    }
    if (want == Verdict::Refuses) {
      EXPECT_TRUE(TreeBytes(Path()) == before) << "a refused run changed the tree";
    }
    if (want != Verdict::Clean && want != Verdict::Writes) return;
    for (const std::string& line : lines) {
      const std::vector<std::string> e = Fields(line);
      if (e.size() != 4 || e[3] == "-") continue;
      EXPECT_TRUE(fs::is_regular_file(FsPath(e[3]))) << e[0] << " -> " << e[3];
    }
  }
};

// One verdict over archives as real tools make them: the check's exit status and its last word
// foresee the run's.
TEST_F(CheckVerdictTest, TheChecksVerdictIsTheRunsOnTheToolsArchives) {
#ifndef PK_TOOL_CORPUS_DIR
  GTEST_SKIP() << "the corpus needs Python";
#else
  const std::map<std::string, Verdict> expected = {
      {"zip-r", Verdict::Clean},
      {"zip-D", Verdict::Clean},
      {"zip-0", Verdict::Clean},
      {"zip-folder", Verdict::Refuses},
      {"7z", Verdict::Clean},
      {"7z-mcu", Verdict::Clean},
      {"7z-deflate64", Verdict::LeavesOut},
      {"7z-bzip2", Verdict::LeavesOut},
      {"bsdtar", Verdict::Clean},
      {"bsdtar-zip64", Verdict::Clean},
      {"python-streamed", Verdict::Clean},
      {"explorer", Verdict::Clean},
      {"explorer-copy", Verdict::Writes},
      {"explorer-xp-copy", Verdict::Refuses},
      {"explorer-folder", Verdict::Refuses},
      {"powershell", Verdict::Clean},
      {"powershell-folder", Verdict::Refuses},
  };
  const std::string corpus = PK_TOOL_CORPUS_DIR;
  std::set<std::string> seen, missing;
  for (const std::string& row : Lines(ReadFileBytes(corpus + "/corpus.tsv"))) {
    const std::vector<std::string> f = Fields(row);
    SCOPED_TRACE(f[0] + ": " + f[1]);
    seen.insert(f[0]);
    if (f[1] == "-") {
      missing.insert(f[0] + " (" + f[2] + ")");
      continue;
    }
    ASSERT_EQ(expected.count(f[0]), 1u) << "an archive the table does not know";
    Write("praktikon/data/testt1.zip", ReadFileBytes(corpus + "/" + f[0] + ".zip"));
    ExpectTheRunAsChecked(1, 1, expected.at(f[0]));
  }
  for (const auto& [name, verdict] : expected) EXPECT_EQ(seen.count(name), 1u) << name << " was not made";
  if (!missing.empty()) {
    std::string list;
    for (const std::string& m : missing) list += " " + m;
    GTEST_SKIP() << "archives not made here:" << list;
  }
#endif
}

// The same verdict where an archive holds what no tool makes on purpose: damaged data, a name
// that leaves the pass's folder, a raw header of no known sonde, a height the run refuses.
TEST_F(CheckVerdictTest, TheChecksVerdictIsTheRunsOnDamagedSamples) {
  struct Case {
    const char* what;
    int code;
    const char* base;
    std::function<void(std::vector<test::ZipEntryRow>&, std::string&)> spoil;
    Verdict want;
    std::string line = {};  // the start of the check's line for the entry spoilt, when it says more
  };
  const auto damage = [](test::ZipEntryRow& r) { r.rawBody = "\xff\xff\xff\xff no deflate stream"; };
  const auto row = [](const std::string& name, const std::string& data) {
    test::ZipEntryRow r;
    r.name = name;
    r.data = data;
    return r;
  };
  const Case cases[] = {
      {"a damaged note", 1, "testt1",
       [&](auto& rows, std::string&) {
         rows.push_back(row("readme.txt", "notes"));
         damage(rows.back());
       },
       Verdict::Clean},
      {"a note too large for a template (a scanned manual)", 1, "testt1",
       [&](auto& rows, std::string&) { rows.push_back(row("docs/manual.pdf", std::string((64 << 20) + 1, ' '))); },
       Verdict::Clean},
      {"a damaged template", 1, "testt1", [&](auto& rows, std::string&) { damage(rows[3]); }, Verdict::LeavesOut,
       "XX.XX.XXXX-XX.XX.kn\tпропускается: данные повреждены\t-\t-"},
      {"a name leaving the pass's folder", 1, "testt1",
       [&](auto& rows, std::string&) { rows[3].name = "C:" + rows[3].name; }, Verdict::LeavesOut},
      {"an empty template", 1, "testt1", [&](auto& rows, std::string&) { rows[3].data.clear(); }, Verdict::Writes,
       "XX.XX.XXXX-XX.XX.kn\tпустой файл: не записывается\t-\t-"},
      {"a raw header of no known sonde", 8, "testa1", [&](auto& rows, std::string&) { rows[1].data.resize(170); },
       Verdict::Stops},
      {"a height out of range", 1, "testt1", [&](auto&, std::string& grh) { grh = "3000"; }, Verdict::Stops},
      {"no archive at all", 1, "testt1", [&](auto& rows, std::string&) { rows.clear(); }, Verdict::Stops},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<test::ZipEntryRow> rows;
    for (const auto& [name, data] : DemoEntries(c.base)) rows.push_back(row(name, data));
    std::string grh = "151.0";
    c.spoil(rows, grh);
    test::ZipLayout layout;
    layout.entries = rows;
    const std::string archive = "praktikon/data/" + std::string(c.base) + ".zip";
    if (rows.empty()) fs::remove(FsPath(Path() + archive));
    else Write(archive, test::BuildZip(layout));
    Write("praktikon/data/" + std::string(c.base) + ".grh", grh);
    if (!c.line.empty()) {
      const std::string out = Check(c.code, c.base[5] - '0').out;
      EXPECT_NE(out.find("\n" + c.line + "\n"), std::string::npos) << out;
    }
    ExpectTheRunAsChecked(c.code, c.base[5] - '0', c.want);
  }
}

}  // namespace
}  // namespace pk
