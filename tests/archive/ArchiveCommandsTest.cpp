// praktikon-cli list and extract: the console contract on archives built in the test.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>

#include <cstdio>
#include <sstream>

#ifdef _WIN32
#include <io.h>
// Calls the list and extract verbs in the test process, on archives written to a temporary folder,
// and checks exit status, exact output bytes and error text. Each test builds its archive, passes
// the path to Run and compares what Run leaves in out and err. The next Run overwrites both, so
// they must be checked before it. The macros give the descriptor calls one spelling on both
// platforms, with PK_O_BINARY as 0 where files have no text mode.
#define PK_DUP _dup
#define PK_DUP2 _dup2
#define PK_OPEN _open
#define PK_CLOSE _close
#define PK_FILENO _fileno
#define PK_O_BINARY _O_BINARY
#else
#include <unistd.h>
#define PK_DUP dup
#define PK_DUP2 dup2
#define PK_OPEN open
#define PK_CLOSE close
#define PK_FILENO fileno
#define PK_O_BINARY 0
#endif

#include "TestSupport.h"
#include "cli/Commands.h"
#include "util/CodePage.h"
#include "util/Helpers.h"

namespace pk {
namespace {

using test::BuildZip;
using test::ZipEntrySpec;

std::string Crc(const std::string& data) {
  // Eight hex digits and the terminating NUL: a CRC-32 fits in 32 bits, so %08lx never needs more.
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  return buf;
}

class ArchiveCommandsTest : public test::TempDirTest {
 protected:
  // Runs a verb and returns its exit status; standard output and error land in out/err.
  // Standard output goes to a file read back as bytes (a text-mode capture would stop at ^Z).
  int Run(int (*verb)(const std::vector<std::string>&), const std::vector<std::string>& args) {
    const std::string file = Path() + "stdout.bin";
    // Text already buffered must leave through the real standard output first, or it would end up
    // in the file and be read back as the verb's.
    std::fflush(stdout);
    const int saved = PK_DUP(PK_FILENO(stdout));
    const int fd = PK_OPEN(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | PK_O_BINARY, 0600);
    PK_DUP2(fd, PK_FILENO(stdout));
    testing::internal::CaptureStderr();
    const int rc = verb(args);
    // Flushes while the descriptor still points at the file; after it is switched back, buffered
    // output would go to the console and be missing from out.
    std::fflush(stdout);
    err = testing::internal::GetCapturedStderr();
    PK_DUP2(saved, PK_FILENO(stdout));
    PK_CLOSE(fd);
    PK_CLOSE(saved);
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_TEXT);
#endif
    out = Read("stdout.bin");
    return rc;
  }
  std::string out, err;
};

TEST_F(ArchiveCommandsTest, ListsEveryEntryInDirectoryOrder) {
  ZipEntrySpec first{"a.txt", "alpha", 0, 0x0B3F};
  ZipEntrySpec locked{"b/secret.txt", std::string(100, 'h')};
  locked.password = "pw";
  ZipEntrySpec cyr{Utf8ToCp1251("Папка/Файл.txt"), "x", 0};
  const std::string path = Write("l.zip", BuildZip({{first, locked, cyr}}));
  ASSERT_EQ(Run(cli::RunList, {path}), 0);
  std::vector<std::string> lines;
  std::istringstream s(out);
  for (std::string line; std::getline(s, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  const std::string sep(1, kPathDelim);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a.txt\t5\t5\t" + Crc("alpha") + "\t0\t-");
  // The 17 characters end at the tab after the size 100. The compressed size that follows is left
  // unchecked, since it depends on the deflater and the encryption.
  EXPECT_EQ(lines[1].substr(0, 17), "b" + sep + "secret.txt\t100\t");
  // Twelve characters from the end: eight CRC digits, then tab, 8, tab, E.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 12), Crc(locked.data) + "\t8\tE");
  EXPECT_EQ(lines[2], "Папка" + sep + "Файл.txt\t1\t1\t" + Crc("x") + "\t0\t-");
}

TEST_F(ArchiveCommandsTest, ExtractWritesExactlyTheBytes) {
  std::string binary;
  // Since 7 is odd, i * 7 runs through all 256 byte values in every 256 steps, ^Z among them.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7) & 0xFF);  // CR, LF, NUL included
  ZipEntrySpec locked{"locked.bin", "secret"};
  locked.password = "pw";
  ZipEntrySpec bad{"bad.txt", "damaged"};
  bad.corruptCrc = true;
  const std::string path = Write("x.zip", BuildZip({{{"Data.BIN", binary}, locked, bad, {"empty.txt", ""}}}));

  // The entry is stored as Data.BIN, so this also checks that names match without regard to case.
  EXPECT_EQ(Run(cli::RunExtract, {path, "data.bin"}), 0);
  EXPECT_EQ(out, binary);
  EXPECT_EQ(Run(cli::RunExtract, {path, "locked.bin", "--password", "pw"}), 0);
  EXPECT_EQ(out, "secret");
  EXPECT_EQ(Run(cli::RunExtract, {path, "empty.txt"}), 1);  // refused: nothing to extract
  EXPECT_EQ(out, "");

  // Refusals: nothing on standard output, a reason on standard error.
  const std::vector<std::vector<std::string>> refused = {
      {path, "locked.bin"}, {path, "locked.bin", "--password", "wrong"}, {path, "bad.txt"}, {path, "missing"}};
  for (const auto& args : refused) {
    SCOPED_TRACE(args[1]);
    EXPECT_EQ(Run(cli::RunExtract, args), 1);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(err.empty());
  }
  // Missing arguments give status 2, as distinct from the 1 of a refused entry or archive.
  EXPECT_EQ(Run(cli::RunExtract, {path}), 2);
  EXPECT_EQ(Run(cli::RunList, {}), 2);
}

TEST_F(ArchiveCommandsTest, FailuresPrintTheComponentsMessage) {
  // A hundred letters hold no Zip record, so both verbs have to fail on opening.
  const std::string path = Write("junk.zip", std::string(100, 'j'));
  EXPECT_EQ(Run(cli::RunList, {path}), 1);
  EXPECT_NE(err.find("не является нормальным Zip архивом."), std::string::npos);
  EXPECT_EQ(Run(cli::RunExtract, {path, "a"}), 1);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace pk
