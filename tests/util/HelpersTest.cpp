// Tests of the file-system and text helpers.
#include "files/ConfinedTree.h"
#include "files/Files.h"
#include "util/NumberText.h"
#include "util/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "util/Errors.h"

namespace pk {
namespace {

using test::Native;

// The tests append names straight to Path(), so they rely on it ending in a separator.
class HelpersTest : public test::TempDirTest {};

TEST_F(HelpersTest, DirExists) {
  Write("file.txt", "x");
  EXPECT_TRUE(DirExists(Path()));
  // Dropping the last character removes the separator; the folder must be found either way.
  EXPECT_TRUE(DirExists(Path().substr(0, Path().size() - 1)));
  EXPECT_FALSE(DirExists(Path() + "file.txt"));
  EXPECT_FALSE(DirExists(Path() + "missing"));
  EXPECT_FALSE(DirExists(""));
  EXPECT_TRUE(FileExists(Path() + "file.txt"));
  EXPECT_FALSE(FileExists(Path()));
  EXPECT_FALSE(FileExists(Path() + "missing"));
}

// A result of -1 means nothing matched. Zero is ambiguous, as both an empty file and a folder give
// it.
TEST_F(HelpersTest, FileSizeOf) {
  Write("empty.cnf", "");
  Write("five.cnf", "12345");
  Write("noext", "123");
  test::ForceDirs(Path() + "folder");
  EXPECT_EQ(FileSizeOf(Path() + "missing.cnf"), -1);
  EXPECT_EQ(FileSizeOf(Path() + Native("missing/x.cnf")), -1);
  EXPECT_EQ(FileSizeOf(Path() + "empty.cnf"), 0);
  EXPECT_EQ(FileSizeOf(Path() + "five.cnf"), 5);
  EXPECT_EQ(FileSizeOf(Path() + "folder"), 0);
  // The name may hold wildcards. Each pattern here fits just one of the files written above, so
  // the expected size does not depend on the order in which the folder is listed.
  EXPECT_EQ(FileSizeOf(Path() + "fi?e.*"), 5);
  EXPECT_EQ(FileSizeOf(Path() + "noe*.*"), 3);  // "*.*" also matches a name without a dot
  EXPECT_EQ(FileSizeOf(Path() + "*.txt"), -1);
}

// Positions count from 1, and a text that is not found, or is empty, gives the length plus one: 4
// for "abc", 1 for "". What lies in front of the result is then the whole string. Matches may
// overlap, so "aa" is last found at 2 in "aaa".
TEST_F(HelpersTest, LastPosAndFileNameNoExt) {
  EXPECT_EQ(LastPos(".", "a.b.c"), 4);
  EXPECT_EQ(LastPos(".", "abc"), 4);
  EXPECT_EQ(LastPos("", "abc"), 4);
  EXPECT_EQ(LastPos("aa", "aaa"), 2);
  EXPECT_EQ(LastPos("abc", "abc"), 1);
  EXPECT_EQ(LastPos("x", ""), 1);
  // The dot in the folder "x.y" does not count, and of several dots in the name the last one
  // starts the extension. A name that is all extension leaves nothing.
  EXPECT_EQ(FileNameNoExt(Native("/x.y/name")), "name");
  EXPECT_EQ(FileNameNoExt(Native("/d/file.tar.gz")), "file.tar");
  EXPECT_EQ(FileNameNoExt(Native("/d/.cnf")), "");
  EXPECT_EQ(FileNameNoExt("testt1.zip"), "testt1");
  EXPECT_EQ(FileNameNoExt(Native("d/")), "");
#ifdef _WIN32
  EXPECT_EQ(FileNameNoExt("C:name.ext"), "name");
#endif
}

TEST_F(HelpersTest, RealToStrRoundsHalfAwayOnEighteenDigits) {
  // Ties go away from zero, so 2.5 gives 3 where rounding to even would give 2. 1013.25 is exact
  // in a double and a true tie, but the double nearest 1.005 is about 1.00499999999999989 and
  // rounds down to 1.00. A negative number that rounds to zero keeps its sign.
  const struct {
    double x;
    int decimals;
    const char* text;
  } cases[] = {
      {1013.25, 1, "1013.3"},
      {37.5, 0, "38"},
      {55.123456, 5, "55.12346"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.125, 2, "0.13"},
      {-0.3, 0, "-0"},
      {-0.04, 1, "-0.0"},
      {0.0, 0, "0"},
      {151, 1, "151.0"},
      {45.27, 1, "45.3"},
      {9.96, 1, "10.0"},
      {999.96, 1, "1000.0"},
      {0.5, 0, "1"},
      {1.005, 2, "1.00"},
      {-1013.25, 1, "-1013.3"},
      {1e20, 0, "100000000000000000000"},
      {123456789.125, 2, "123456789.13"},
      {0.1, 20, "0.10000000000000001000"},  // digits past the eighteenth are zeros
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " / " << c.decimals);
    // The second argument varies over 5, 0 and 255 and must not change the text: "38" is not
    // padded to five places.
    EXPECT_EQ(RealToStr(c.x, 5, c.decimals), c.text);
    EXPECT_EQ(RealToStr(c.x, 0, c.decimals), c.text);
    EXPECT_EQ(RealToStr(c.x, 255, c.decimals), c.text);
  }
}

// A number with more digits than the width is not cut but replaced by slashes, one for each place,
// so 100 in two places gives "//" and not "00". Widths above 255 are held to 255.
TEST_F(HelpersTest, IntToZeroStr) {
  EXPECT_EQ(IntToZeroStr(7, 2), "07");
  EXPECT_EQ(IntToZeroStr(31, 2), "31");
  EXPECT_EQ(IntToZeroStr(0, 2), "00");
  EXPECT_EQ(IntToZeroStr(123, 2), "//");
  EXPECT_EQ(IntToZeroStr(100, 2), "//");
  EXPECT_EQ(IntToZeroStr(5, 0), "");
  EXPECT_EQ(IntToZeroStr(5, 255), std::string(254, '0') + "5");
  EXPECT_EQ(IntToZeroStr(5, 300).size(), 255u);
}

TEST_F(HelpersTest, FileBytesRoundTripAndErrorsNameTheFile) {
  std::string bytes;
  // Multiplying by 7 runs through all 256 byte values in every 256 steps, so zero bytes and line
  // ends are among the 70000 and must survive unchanged.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
  const std::string name = Path() + "Данные.bin";
  const ConfinedTree tree(Path());
  tree.WriteFile(name, bytes);
  EXPECT_EQ(ReadFileBytes(name), bytes);
  // The second write is far shorter than the first; without truncation the old tail would follow
  // "short".
  tree.WriteFile(name, "short");
  EXPECT_EQ(ReadFileBytes(name), "short");

  // The folder itself does not exist, so reading fails and so does writing, which must not create
  // it.
  const std::string missing = Path() + Native("нет/x.bin");
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (attempt == 0) {
        ReadFileBytes(missing);
      } else {
        tree.WriteFile(missing, "x");
      }
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
      EXPECT_NE(e.OsError(), 0);
    }
  }
  // A folder exists but has no bytes to read, and that counts as an error, not as an empty file.
  EXPECT_THROW(ReadFileBytes(Path()), FileError);
}

// The settings file's real numbers, written in the general format and read back.
TEST_F(HelpersTest, RealNumbersAsSettingsText) {
  // Plain digits are used from 0.00001 up to 1E14, and an exponent beyond either end. Reading back
  // is compared exactly, so the text must carry enough digits to restore the same double.
  const struct {
    double value;
    const char* text;
  } written[] = {
      {0.0, "0"},        {9.0, "9"},           {100.0, "100"},
      {2.5, "2.5"},      {-0.25, "-0.25"},     {0.05, "0.05"},
      {1e-5, "0.00001"}, {1.5e-6, "1.5E-6"},   {1e14, "100000000000000"},
      {1e15, "1E15"},    {123.456, "123.456"},
  };
  for (const auto& c : written) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToGeneralText(c.value), c.text);
    EXPECT_EQ(ParseFloat(c.text), c.value);
  }
  // Blanks around a number are skipped, but one inside it, or an exponent without digits, makes
  // the whole text invalid.
  const struct {
    const char* text;
    std::optional<double> value;
  } read[] = {
      {"10", 10.0},         {"90.09", 90.09},      {"0", 0.0},
      {"1e10", 1e10},       {" 7.5\t", 7.5},       {"1e+", std::nullopt},
      {"e1", std::nullopt}, {"1 0", std::nullopt}, {"-", std::nullopt},
  };
  for (const auto& c : read) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFloat(c.text), c.value);
  }
  EXPECT_EQ(ParseFloat(std::string_view("5.").substr(0, 1)), 5.0);  // the text given, not what follows it
}

// The one set of path-part helpers every folder uses: a root keeps its separator, so that it still
// names the root; a drive's colon ends a part on Windows.
TEST_F(HelpersTest, PathParts) {
  // In every row parent and name put together give the path again. Removing the trailing separator
  // takes a whole run of them, yet leaves one where the path is a root.
  struct Case {
    std::string path, parent, name, withoutDelim;
  };
  const Case cases[] = {
      {Native("/a/b/c.txt"), Native("/a/b/"), "c.txt", Native("/a/b/c.txt")},
      {Native("/a/b/"), Native("/a/b/"), "", Native("/a/b")},
      {Native("/a/b//"), Native("/a/b//"), "", Native("/a/b")},
      {"name", "", "name", "name"},
      {"", "", "", ""},
#ifdef _WIN32
      {"C:\\", "C:\\", "", "C:\\"},
      {"C:\\x\\", "C:\\x\\", "", "C:\\x"},
      {"C:name", "C:", "name", "C:name"},
#else
      {"/", "/", "", "/"},
      {"//", "//", "", "/"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ParentPart(c.path), c.parent);
    EXPECT_EQ(NamePart(c.path), c.name);
    EXPECT_EQ(WithoutTrailingDelim(c.path), c.withoutDelim);
  }
  // A separator is added if the folder lacks one. An empty folder gives the bare name, since "/b"
  // would turn a relative path into one from the root.
  EXPECT_EQ(JoinPath(Native("/a/"), "b"), Native("/a/b"));
  EXPECT_EQ(JoinPath(Native("/a"), "b"), Native("/a/b"));
  EXPECT_EQ(JoinPath("", "b"), "b");
  // Outside Windows a backslash is an ordinary character of a name and has to stay.
  EXPECT_EQ(WithNativeSeparators("a/b\\c/"), kPathDelim == '/' ? "a/b\\c/" : "a\\b\\c\\");
}

TEST_F(HelpersTest, AbsoluteFolder) {
  test::ForceDirs(Path() + Native("w/bin/"));
  test::ForceDirs(Path() + Native("w/data/"));
  // The current folder belongs to the whole process. It is put back before the first check, so a
  // failed check cannot leave later tests running in a folder that is about to be deleted.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(FsPath(Path() + Native("w/bin")));
  const std::string root = AbsoluteFolder(Native("../"));
  const std::string data = AbsoluteFolder(Native("../data/"));
  const std::string self = AbsoluteFolder(".");
  std::filesystem::current_path(previous);
  EXPECT_EQ(root.back(), kPathDelim);
  EXPECT_TRUE(DirExists(root + "bin"));
  // Comparing with root and not with Path() keeps the result independent of how the temporary
  // folder's own path is spelled.
  EXPECT_EQ(data, root + "data" + kPathDelim);
  EXPECT_EQ(self, root + "bin" + kPathDelim);
  EXPECT_EQ(root.find(Native("/../")), std::string::npos);
  EXPECT_EQ(self.find(Native("/./")), std::string::npos);
}

}  // namespace
}  // namespace pk
