// praktikon-cli list and extract: the console contract on archives built in the test.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#ifdef _WIN32
#include <io.h>
// The Windows C runtime spells these POSIX descriptor calls with a leading underscore; both
// branches define the same names so that the redirection below is written once.
#define PK_DUP _dup
#define PK_DUP2 _dup2
#define PK_OPEN _open
#define PK_CLOSE _close
#define PK_FILENO _fileno
#define PK_O_BINARY _O_BINARY
#else
#include <sys/stat.h>
#include <unistd.h>
#define PK_DUP dup
#define PK_DUP2 dup2
#define PK_OPEN open
#define PK_CLOSE close
#define PK_FILENO fileno
// POSIX has no text mode, so this is 0 and changes nothing when combined with the other open
// flags.
#define PK_O_BINARY 0
#endif

#include "TestSupport.h"
#include "cli/Commands.h"
#include "util/CodePage.h"
#include "util/Paths.h"

namespace pk {
namespace {

using test::BuildZip;
using test::ZipEntryRow;

// Formats the checksum as eight lower-case hex digits with leading zeros, the form the listing's
// fourth column is compared with. The value has 32 bits, so eight digits and the terminator always
// fit the nine bytes.
std::string Crc(const std::string& data) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  return buf;
}

using Verb = int (*)(const std::vector<std::string>&);

// Runs the verbs inside the test process with descriptor 1 pointed elsewhere for the length of the
// call. The fields out and err hold the results of the last run only, so a test must check them
// before it runs the next verb.
class ArchiveCommandsTest : public test::TempDirTest {
 protected:
  // Runs a verb and returns its exit status; standard output and error land in out/err.
  // Standard output goes to a file read back as bytes (a text-mode capture would stop at ^Z).
  int Run(Verb verb, const std::vector<std::string>& args) {
    const std::string file = Path() + "stdout.bin";
    // Truncation matters because a test reuses this file: a shorter output would otherwise keep
    // the tail of a longer one before it.
    const int fd = PK_OPEN(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | PK_O_BINARY, 0600);
    const int rc = RunWithStdout(fd, verb, args);
    PK_CLOSE(fd);
    // Read only after RunWithStdout, which flushes the stream into the file and also empties out.
    out = Read("stdout.bin");
    return rc;
  }
  // The same with standard output on the given descriptor, which the caller keeps.
  int RunWithStdout(int fd, Verb verb, const std::vector<std::string>& args) {
    // Text already buffered by the test runner has to leave before the switch, or it would end up
    // in the verb's output.
    std::fflush(stdout);
    const int saved = PK_DUP(PK_FILENO(stdout));
    PK_DUP2(fd, PK_FILENO(stdout));
    testing::internal::CaptureStderr();
    const int rc = verb(args);
    // This flush must come before the descriptor is restored: what the verb left in the buffer
    // still belongs to fd, and a failing write may show only here.
    std::fflush(stdout);
    // The stream's error flag is sticky. Without clearing it, a verb run after a failed write
    // could be blamed for the failure of its predecessor.
    std::clearerr(stdout);
    err = testing::internal::GetCapturedStderr();
    PK_DUP2(saved, PK_FILENO(stdout));
    PK_CLOSE(saved);
#ifdef _WIN32
    // Text mode is set again whatever mode the redirection or the verb left behind, so the
    // runner's own output is translated as before.
    _setmode(_fileno(stdout), _O_TEXT);
#endif
    // A test calling RunWithStdout directly gets an empty out instead of the text of an earlier
    // Run.
    out.clear();
    return rc;
  }
  // Drops one trailing CR per line, so the expected rows hold for both LF and CRLF line ends.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream s(out);
    for (std::string line; std::getline(s, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  std::string out, err;
};

TEST_F(ArchiveCommandsTest, ListsEveryEntryInDirectoryOrder) {
  ZipEntryRow first{"a.txt", "alpha", 0, 0x0B3F};
  ZipEntryRow locked{"b/secret.txt", std::string(100, 'h')};
  locked.password = "pw";
  // Stored in code page 1251 with a forward slash, but expected back in UTF-8 with the platform's
  // path delimiter.
  ZipEntryRow cyr{Utf8ToCp1251("Папка/Файл.txt"), "x", 0};
  const std::string path = Write("l.zip", BuildZip({{first, locked, cyr}}));
  ASSERT_EQ(Run(cli::RunList, {path}), 0);
  const std::vector<std::string> lines = Lines();
  const std::string sep(1, kPathDelim);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a.txt\t5\t5\t" + Crc("alpha") + "\t0\t-");
  // The 17 characters are 1 for "b", 1 for the delimiter, 10 for "secret.txt", a TAB, 3 for "100"
  // and a TAB. The packed size that follows is left unchecked.
  EXPECT_EQ(lines[1].substr(0, 17), "b" + sep + "secret.txt\t100\t");
  // The last 12 characters are the 8 checksum digits plus TAB, "8", TAB and "E", the mark of an
  // encrypted entry.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 12), Crc(locked.data) + "\t8\tE");
  EXPECT_EQ(lines[2], "Папка" + sep + "Файл.txt\t1\t1\t" + Crc("x") + "\t0\t-");
}

TEST_F(ArchiveCommandsTest, ExtractWritesExactlyTheBytes) {
  std::string binary;
  // Since 7 is odd, i * 7 runs through all 256 byte values in every 256 steps, so ^Z is covered as
  // well.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7) & 0xFF);  // CR, LF, NUL included
  ZipEntryRow locked{"locked.bin", "secret"};
  locked.password = "pw";
  ZipEntryRow bad{"bad.txt", "damaged"};
  bad.corruptCrc = true;
  const std::string path = Write("x.zip", BuildZip({{{"Data.BIN", binary}, locked, bad, {"empty.txt", ""}}}));

  // Asked for in lower case although stored as "Data.BIN": entry names match without regard to
  // case.
  EXPECT_EQ(Run(cli::RunExtract, {path, "data.bin"}), 0);
  EXPECT_EQ(out, binary);
  EXPECT_EQ(Run(cli::RunExtract, {path, "locked.bin", "--password", "pw"}), 0);
  EXPECT_EQ(out, "secret");
  EXPECT_EQ(Run(cli::RunExtract, {path, "empty.txt"}), 1);  // refused: nothing to extract
  EXPECT_EQ(out, "");

  // Refusals: nothing on standard output, the reason on standard error.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } refused[] = {
      {{path, "locked.bin"}, "extract: \"locked.bin\" не извлечен\n"},
      {{path, "locked.bin", "--password", "wrong"}, "extract: \"locked.bin\" не извлечен\n"},
      {{path, "bad.txt"}, "extract: \"bad.txt\" не извлечен: UnzDll: bad.txt: skipped after the CRC error\n"},
      {{path, "missing"}, "extract: \"missing\" нет в архиве\n"},
  };
  // The damaged entry matters most here: its bytes must not reach standard output before the
  // checksum has been compared. A missing and a wrong password give the same message.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(Run(cli::RunExtract, c.args), 1);
    EXPECT_EQ(out, "");
    err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  // Usage errors, a "--password" without its value among them.
  const std::vector<std::vector<std::string>> usage = {
      {path}, {path, "data.bin", "--password"}, {path, "data.bin", "extra"}, {"--password", "pw", path}};
  for (const auto& args : usage) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(Run(cli::RunExtract, args), 2);
    EXPECT_EQ(out, "");
    // Searching backwards from position 0 can match only at the start, so the usage text must be
    // the first thing printed.
    EXPECT_EQ(err.rfind("usage: praktikon-cli list ARCHIVE", 0), 0u) << err;
  }
  EXPECT_EQ(Run(cli::RunList, {}), 2);
}

TEST_F(ArchiveCommandsTest, FailuresPrintTheComponentsMessage) {
  // A hundred equal bytes contain no ZIP record at all. The status is 1, as the command line
  // itself is sound; 2 is kept for usage errors.
  const std::string path = Write("junk.zip", std::string(100, 'j'));
  EXPECT_EQ(Run(cli::RunList, {path}), 1);
  EXPECT_NE(err.find("не является нормальным Zip архивом."), std::string::npos);
  EXPECT_EQ(Run(cli::RunExtract, {path, "a"}), 1);
  EXPECT_EQ(out, "");
}

// A listing has one entry per line and TAB between columns, so a raw control character in a name
// could forge a row or drive the terminal. Such bytes are shown as \x and two lower-case hex
// digits.
TEST_F(ArchiveCommandsTest, ListShowsControlCharactersInNamesEscaped) {
  const struct {
    const char* what;
    std::string stored, shown;
  } cases[] = {
      {"line feed and TABs faking a second entry", "a.txt\nfake.txt\t1\t1\t00000000\t0\t-",
       "a.txt\\x0afake.txt\\x091\\x091\\x0900000000\\x090\\x09-"},
      {"carriage return", "cr\r.txt", "cr\\x0d.txt"},
      {"terminal escape sequence", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"DEL and unit separator", "del\x7fus\x1f.txt", "del\\x7fus\\x1f.txt"},
      {"backslash, space and Cyrillic as they are", Utf8ToCp1251("x\\y Пример.txt"), "x\\y Пример.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The second entry shows that the odd name neither ends the listing nor shifts the row after
    // it.
    const std::string path = Write("c.zip", BuildZip({{{c.stored, "data", 0, 0x0B3F}, {"next.txt", "n", 0}}}));
    ASSERT_EQ(Run(cli::RunList, {path}), 0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.shown + "\t4\t4\t" + Crc("data") + "\t0\t-");
    EXPECT_EQ(lines[1], "next.txt\t1\t1\t" + Crc("n") + "\t0\t-");
  }
}

// Nothing but an existing regular file is read as an archive, and nothing is ever created.
TEST_F(ArchiveCommandsTest, RefusesWhatIsNotARegularFile) {
  // The folder carries the .zip extension, so only its kind can give it away.
  const std::string folder = Path() + "folder.zip";
  ASSERT_TRUE(std::filesystem::create_directory(FsPath(folder)));
  struct Case {
    const char* what;
    std::string path;
    const char* says;
  };
  std::vector<Case> cases = {
      {"missing", Path() + "missing.zip", "не найден"},
      {"missing in a missing folder", Path() + "none" + kPathDelim + "missing.zip", "не найден"},
      {"a folder", folder, "это папка"},
  };
#ifdef _WIN32
  cases.push_back({"a device", "NUL", "не является обычным файлом"});
#else
  const std::string fifo = Path() + "fifo.zip";
  // Opening a FIFO for reading waits for a writer, so a verb that opened it before looking at its
  // kind would hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({"a FIFO, which would block a reader", fifo, "не является обычным файлом"});
  cases.push_back({"a device", "/dev/null", "не является обычным файлом"});
#endif
  for (const auto& c : cases) {
    for (const Verb verb : {cli::RunList, cli::RunExtract}) {
      SCOPED_TRACE(std::string(c.what) + (verb == cli::RunList ? ", list" : ", extract"));
      std::vector<std::string> args = {c.path};
      // Without an entry name extract would stop at a usage error with status 2 and never look at
      // the archive path.
      if (verb == cli::RunExtract) args.push_back("a.txt");
      EXPECT_EQ(Run(verb, args), 1);
      EXPECT_EQ(out, "");
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
      EXPECT_NE(err.find(c.path), std::string::npos) << err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(FsPath(Path() + "missing.zip")));
  EXPECT_FALSE(std::filesystem::exists(FsPath(Path() + "none")));
  EXPECT_TRUE(std::filesystem::is_empty(FsPath(folder)));
}

// A full disk or a reader that went away: exit 1 with a message, as for any other failure.
TEST_F(ArchiveCommandsTest, ReportsAFailedWriteOfTheOutput) {
  // The large entry makes extract write far more than a pipe or a usual stream buffer holds, while
  // the short output of the other verbs may fail only when it is flushed.
  const std::string path = Write("w.zip", BuildZip({{{"a.txt", std::string(200000, 'a')}, {"b.txt", "b"}}}));
  struct Target {
    const char* what;
    std::function<int()> open;  // a descriptor whose writes fail
  };
  std::vector<Target> targets = {{"a pipe whose reader has gone", [] {
                                    int ends[2];
#ifdef _WIN32
                                    if (_pipe(ends, 4096, _O_BINARY) != 0) return -1;
#else
                                    if (pipe(ends) != 0) return -1;
#endif
                                    // With the reading end closed at once, each write to the other
                                    // end fails; on POSIX it also raises SIGPIPE, which by default
                                    // ends the process.
                                    PK_CLOSE(ends[0]);
                                    return ends[1];
                                  }}};
#ifndef _WIN32
  // This device opens normally but answers every write with "no space left".
  targets.push_back({"a full disk", [] { return PK_OPEN("/dev/full", O_WRONLY); }});
#endif
  // The catalogue's verb goes first: each verb must keep the broken pipe from ending the process
  // by itself, not rely on one that ran before it.
  const struct {
    const char* name;
    Verb verb;
    std::vector<std::string> args;
  } verbs[] = {
      {"systems", cli::RunSystems, {}}, {"list", cli::RunList, {path}}, {"extract", cli::RunExtract, {path, "a.txt"}}};
  for (const auto& t : targets) {
    for (const auto& v : verbs) {
      SCOPED_TRACE(std::string(t.what) + ", " + v.name);
      // Each verb gets a fresh descriptor, and an opener that fails returns -1, which the
      // assertion below catches.
      const int fd = t.open();
      ASSERT_GE(fd, 0);
      EXPECT_EQ(RunWithStdout(fd, v.verb, v.args), 1);
      PK_CLOSE(fd);
      EXPECT_NE(err.find(std::string(v.name) + ": ошибка записи в стандартный вывод"), std::string::npos) << err;
    }
  }
}

}  // namespace
}  // namespace pk
