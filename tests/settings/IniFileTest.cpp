// Tests of the settings-file class: the default rule, the conversions, and writes that leave
// every other line of the file as it was.
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "TestSupport.h"
#include "files/Files.h"
#include "files/Links.h"
#include "util/Paths.h"

namespace pk {
namespace {

// Fixture for tests that compare raw bytes. Ini puts the given bytes on disk and opens them, and
// File reads the same name back unconverted, so line ends, blanks and code page all count in a
// comparison. Both share the name test.cnf, so a loop that calls Ini again replaces the file of
// the round before.
class IniFileTest : public test::TempDirTest {
 protected:
  TMyIniFile Ini(const std::string& bytes) { return TMyIniFile(Write("test.cnf", bytes)); }
  std::string File() { return Read("test.cnf"); }
};

// One file holds every odd line at once, so each lookup must also pass over its neighbours. The
// lines "key=second" and the later [main] are there to lose: the first key of a name and the first
// section of a name win, which is why "onlylater" gives the default.
TEST_F(IniFileTest, ReadStringFindsOnlyWhatIsReallyThere) {
  // Code page 1251 on disk: [Станция] / Имя=Вектор
  const std::string file =
      "; settings\r\n"
      "orphan=before any section\r\n"
      "[Main]\r\n"
      "Key=first\r\n"
      "key=second\r\n"
      "  Spaced Key  =   padded value  \t\r\n"
      "dq=\"  inner pad  \"\r\n"
      "sq='single'\r\n"
      "mixed=\"a'\r\n"
      "pair=\"a\" \"b\"\r\n"
      "lonely=\"\r\n"
      "empty=\r\n"
      "emptyq=\"\"\r\n"
      "novalue\r\n"
      ";commented=1\r\n"
      "semi=a;b\r\n"
      "eq=a=b\r\n"
      "[ Spaced Sect ]\r\n"
      "k=v\r\n"
      "[main]\r\n"
      "onlylater=x\r\n"
      "\r\n"
      "[\xD1\xF2\xE0\xED\xF6\xE8\xFF]\r\n"
      "\xC8\xEC\xFF=\xC2\xE5\xEA\xF2\xEE\xF0\r\n";
  const TMyIniFile ini = Ini(file);
  // Names are given in UTF-8 and matched without regard to case, Cyrillic included, against bytes
  // stored in code page 1251. Quotes come off only as a matching outer pair: "a" "b" becomes a"
  // "b, while a lone quote or a mixed pair stays as it is.
  const struct {
    const char* section;
    const char* key;
    const char* value;  // nullptr: the default
  } cases[] = {
      {"Main", "Key", "first"},        {"MAIN", "KEY", "first"},
      {" main ", " key ", "first"},    {"Main", "spaced key", "padded value"},
      {"Main", "dq", "  inner pad  "}, {"Main", "sq", "single"},
      {"Main", "mixed", "\"a'"},       {"Main", "pair", "a\" \"b"},
      {"Main", "lonely", "\""},        {"Main", "empty", ""},
      {"Main", "emptyq", ""},          {"Main", "novalue", nullptr},
      {"Main", ";commented", nullptr}, {"Main", "commented", nullptr},
      {"Main", "semi", "a;b"},         {"Main", "eq", "a=b"},
      {"Main", "onlylater", nullptr},  {"Main", "missing", nullptr},
      {"Spaced Sect", "K", "v"},       {"Missing", "Key", nullptr},
      {"Main", "orphan", nullptr},     {"станция", "ИМЯ", "Вектор"},
      {"СТАНЦИЯ", "имя", "Вектор"},
  };
  // ReadString and ValueExists must agree. The line "empty=" is a value that happens to be empty,
  // so it reads as "" and exists; "novalue" has no equals sign, so it gives the default and does
  // not exist.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " / " + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.value ? c.value : "<def>");
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value != nullptr);
  }
  EXPECT_TRUE(ini.SectionExists("main"));
  EXPECT_TRUE(ini.SectionExists("Станция"));
  EXPECT_FALSE(ini.SectionExists("Missing"));
}

// A section header by itself does not make a section exist; it takes at least one key line before
// the next header. Comments and lines without an equals sign do not count, but "k=" does, even
// though its value is empty.
TEST_F(IniFileTest, SectionExistsNeedsAKey) {
  const TMyIniFile ini = Ini("[Empty]\r\n; only a comment\r\nno equals sign\r\n\r\n[Full]\r\nk=\r\n[Later]\r\n");
  EXPECT_FALSE(ini.SectionExists("Empty"));
  EXPECT_TRUE(ini.SectionExists("Full"));
  EXPECT_FALSE(ini.SectionExists("Later"));
  EXPECT_EQ(ini.ReadInteger("Empty", "k", 7), 7);
  // A file that is not there reads as one without keys: the default comes back and nothing is
  // thrown.
  EXPECT_TRUE(TMyIniFile(Path() + "missing.cnf").ReadBool("Full", "k", true));
}

TEST_F(IniFileTest, LineEndsOfEveryKind) {
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    // The trace must tell the line ends apart without printing control characters, so it is the
    // length times 100 plus the first character's code: CR LF gives 213, LF 110 and CR 113.
    SCOPED_TRACE(static_cast<int>(eol.size()) * 100 + eol[0]);
    // The last line has no line end, so this also checks that text running up to the end of the
    // file is still read as a key line.
    const TMyIniFile ini = Ini("[A]" + eol + "x=1" + eol + "[B]" + eol + "y=2");
    EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
    EXPECT_EQ(ini.ReadString("B", "y", ""), "2");
    // Key y belongs to [B]. Finding it under [A] would mean that the second header did not end the
    // first section.
    EXPECT_FALSE(ini.ValueExists("A", "y"));
  }
}

// A value is cut at 2047 bytes, not refused. That is what a 2048-byte buffer holds beside its
// terminating zero, the size PeerRead uses for the system's own read.
TEST_F(IniFileTest, LongValuesAreCut) {
  const TMyIniFile ini = Ini("[S]\r\nlong=" + std::string(3000, 'x') + "\r\n");
  EXPECT_EQ(ini.ReadString("S", "long", ""), std::string(2047, 'x'));
}

// Text counts as a number only if all of it converts; "12abc" gives the default, not 12.
// Hexadecimal takes the full 32 bits and wraps, so $FFFFFFFF is -1 and 0x80000000 is INT32_MIN,
// while decimal 2147483648 is out of range. Quotes keep their inner blanks: a leading one is
// accepted, as in " 5", a trailing one is not.
TEST_F(IniFileTest, ReadIntegerAndBool) {
  const struct {
    const char* text;
    int32_t value;  // 1234 stands for the default
  } cases[] = {
      {"0x1F", 31},
      {"0X1f", 31},
      {"$1F", 31},
      {"42", 42},
      {"-42", -42},
      {"+7", 7},
      {"007", 7},
      {"12abc", 1234},
      {"", 1234},
      {"abc", 1234},
      {"0x", 1234},
      {"$", 1234},
      {"1.5", 1234},
      {"1 2", 1234},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 1234},
      {"0x7FFFFFFF", INT32_MAX},
      {"0x80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"0x100000000", 1234},
      {"\" 5\"", 5},
      {"\"5 \"", 1234},
      {"-0x10", -16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The line "other=1" stands before the key under test, so a lookup that took the section's
    // first value would return 1 and fail.
    const TMyIniFile ini = Ini(std::string("[S]\r\nother=1\r\nk=") + c.text + "\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", 1234), c.value);
    // One expression covers both outcomes: a refused text has 1234 in the table, which is not
    // zero, and the default passed here is true. No row holds zero, so false is checked separately
    // below.
    EXPECT_EQ(ini.ReadBool("S", "k", true), c.value != 0);
  }
  const TMyIniFile ini = Ini("[S]\r\nzero=0\r\n");
  EXPECT_EQ(ini.ReadInteger("S", "absent", -5), -5);
  // The key exists in [S] but is asked for in [T], so a search that ignored sections would return
  // 0 here.
  EXPECT_EQ(ini.ReadInteger("T", "zero", -5), -5);
  EXPECT_FALSE(ini.ReadBool("S", "zero", true));
  EXPECT_TRUE(ini.ReadBool("S", "absent", true));
  EXPECT_FALSE(ini.ReadBool("S", "absent", false));
}

// The decimal separator is a point, so "55,75" gives the default. Words such as "nan",
// hexadecimal, an exponent without digits and a number too large for a double (1e999) do so too.
// Unlike the integer read, blanks on both sides inside quotes are accepted: " 7 " is 7.
TEST_F(IniFileTest, ReadFloatAndDates) {
  const struct {
    const char* text;
    double value;  // -999 stands for the default
  } cases[] = {
      {"55.75", 55.75}, {"55,75", -999},   {"", -999},     {"-.5", -0.5},   {"5.", 5.0},
      {"1e3", 1000.0},  {"+2.5E-1", 0.25}, {"1e", -999},   {".", -999},     {"1.2.3", -999},
      {"nan", -999},    {"inf", -999},     {"0x10", -999}, {"1e999", -999}, {"\" 7 \"", 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TMyIniFile ini = Ini(std::string("[S]\r\nk=") + c.text + "\r\n");
    EXPECT_EQ(ini.ReadFloat("S", "k", -999), c.value);
  }
  const TMyIniFile ini = Ini("[S]\r\nd=07.03.2026\r\nt=23:30\r\ndt=07.03.2026 23:30:15\r\nbad=7 March\r\n");
  const TDateTime date = EncodeDateTime({2026, 3, 7});
  EXPECT_EQ(ini.ReadDate("S", "d", -1), date);
  // ReadDate wants a date and nothing more, so text that also has a time gives the default.
  // ReadDateTime is the lenient one and takes a date alone as midnight of that day.
  EXPECT_EQ(ini.ReadDate("S", "dt", -1), -1);
  EXPECT_NEAR(ini.ReadTime("S", "t", -1), 23.5 / 24, 1e-12);
  // Times are fractions of a day added to the whole number of the date: 23:30:15 is 23.5 * 3600 +
  // 15 = 84615 seconds, and 84615 / 86400 is about 0.97934. The sum is rounded, hence a tolerance
  // instead of equality.
  EXPECT_NEAR(ini.ReadDateTime("S", "dt", -1), date + (23.5 * 3600 + 15) / 86400, 1e-9);
  EXPECT_EQ(ini.ReadDateTime("S", "d", -1), date);
  EXPECT_EQ(ini.ReadDateTime("S", "bad", -1), -1);
  EXPECT_EQ(ini.ReadFloat("S", "absent", 3.5), 3.5);
}

// With no earlier text to take a line end from, new files use CR LF. The second write appends a
// section directly after the last line, with no blank line between, and turns its UTF-8 arguments
// into code page 1251.
TEST_F(IniFileTest, WriteCreatesTheFile) {
  TMyIniFile ini(Path() + "new.cnf");
  ini.WriteInteger("ARVK", "ARVK", 5);
  EXPECT_EQ(Read("new.cnf"), "[ARVK]\r\nARVK=5\r\n");
  ini.WriteString("Станция", "Имя", "Вектор-М");
  EXPECT_EQ(Read("new.cnf"),
            "[ARVK]\r\nARVK=5\r\n[\xD1\xF2\xE0\xED\xF6\xE8\xFF]\r\n\xC8\xEC\xFF=\xC2\xE5\xEA\xF2\xEE\xF0-\xCC\r\n");
  EXPECT_EQ(ini.ReadString("станция", "имя", ""), "Вектор-М");
}

// Each row makes one write and compares the whole file. A replaced line keeps everything up to its
// equals sign and its own line end; an unchanged value, compared without its outer blanks, writes
// nothing, so "k =  v  " keeps them. In the row with two [S] sections, b exists in the second one,
// yet the write looks in the first and adds b=9 there.
TEST_F(IniFileTest, WritesChangeOnlyTheLinesTheyMust) {
  const struct {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  } cases[] = {
      {"replace where it stands", "; c\r\n\r\n[S]\r\n  a = 1 \r\nB=2\r\n\r\n[T]\r\nB=3\r\n", "s", "b", "new",
       "; c\r\n\r\n[S]\r\n  a = 1 \r\nB=new\r\n\r\n[T]\r\nB=3\r\n"},
      {"replace keeps the name's spelling", "[S]\r\n  Key \t=  old  \r\n", "S", "KEY", "", "[S]\r\n  Key \t=\r\n"},
      {"same value leaves the file alone", "[S]\r\nk =  v  \r\n", "S", "k", "v", "[S]\r\nk =  v  \r\n"},
      {"new key after the last key line", "[S]\r\na=1\r\n; note\r\n\r\n[T]\r\nx=1\r\n", "S", "b", "2",
       "[S]\r\na=1\r\nb=2\r\n; note\r\n\r\n[T]\r\nx=1\r\n"},
      {"new key in a section without keys", "[S]\r\n; nothing\r\n[T]\r\n", "S", "k", "v",
       "[S]\r\nk=v\r\n; nothing\r\n[T]\r\n"},
      {"new key goes to the first of two sections", "[S]\r\na=1\r\n[T]\r\n[S]\r\nb=2\r\n", "S", "b", "9",
       "[S]\r\na=1\r\nb=9\r\n[T]\r\n[S]\r\nb=2\r\n"},
      {"new key at an unterminated end", "[S]\r\na=1", "S", "b", "2", "[S]\r\na=1\r\nb=2\r\n"},
      {"new section at the end", "[S]\r\na=1\r\n\r\n", "T", "b", "2", "[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n"},
      {"new section after an unterminated end", "[S]\r\na=1", "T", "b", "2", "[S]\r\na=1\r\n[T]\r\nb=2\r\n"},
      {"LF files stay LF", "[S]\na=1\n", "S", "b", "2", "[S]\na=1\nb=2\n"},
      {"LF files get LF sections", "[S]\na=1", "T", "b", "2", "[S]\na=1\n[T]\nb=2\n"},
      {"names and values are trimmed", "", " S ", " k ", " v\t", "[S]\r\nk=v\r\n"},
      {"quotes are stored as given", "[S]\r\nk=1\r\n", "S", "k", "\"q\"", "[S]\r\nk=\"q\"\r\n"},
      {"mixed line ends", "[S]\r\na=1\nc=3\r\n", "S", "a", "2", "[S]\r\na=2\nc=3\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMyIniFile ini = Ini(c.before);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(File(), c.after);
  }
}

// The file name itself has Cyrillic letters, so the name must survive reading, replacing a line
// and adding one. A wrong conversion on any of these ways would create or miss a different file.
TEST_F(IniFileTest, CyrillicFileNames) {
  const std::string name = Write("Настройки.cnf", "[S]\r\nk=1\r\n");
  TMyIniFile ini(name);
  ini.WriteInteger("S", "k", 2);
  ini.WriteInteger("S", "n", 3);
  EXPECT_EQ(Read("Настройки.cnf"), "[S]\r\nk=2\r\nn=3\r\n");
  EXPECT_EQ(ini.ReadInteger("S", "n", 0), 3);
}

// The exact text matters as much as the value, since the file is compared before it is read back.
// Booleans are stored as 1 and 0, and a date and time at midnight is written as the date alone.
TEST_F(IniFileTest, TypedWritesReadBack) {
  TMyIniFile ini(Path() + "typed.cnf");
  const TDateTime when = EncodeDateTime({2026, 3, 7, 23, 30, 15});
  ini.WriteInteger("S", "int", -17);
  ini.WriteBool("S", "yes", true);
  ini.WriteBool("S", "no", false);
  ini.WriteFloat("S", "f", 55.75);
  // Fifteen significant digits are written, so a third does not come back as the same double. That
  // is why this key is checked as text and left out of the reads below.
  ini.WriteFloat("S", "third", 1.0 / 3);
  ini.WriteFloat("S", "big", 1e20);
  ini.WriteFloat("S", "small", -1.5e-7);
  ini.WriteFloat("S", "whole", 151);
  ini.WriteDate("S", "d", when);
  ini.WriteTime("S", "t", when);
  ini.WriteDateTime("S", "dt", when);
  ini.WriteDateTime("S", "midnight", std::floor(when));
  EXPECT_EQ(Read("typed.cnf"),
            "[S]\r\nint=-17\r\nyes=1\r\nno=0\r\nf=55.75\r\nthird=0.333333333333333\r\nbig=1E20\r\n"
            "small=-1.5E-7\r\nwhole=151\r\nd=07.03.2026\r\nt=23:30:15\r\ndt=07.03.2026 23:30:15\r\n"
            "midnight=07.03.2026\r\n");
  EXPECT_EQ(ini.ReadInteger("S", "int", 0), -17);
  EXPECT_TRUE(ini.ReadBool("S", "yes", false));
  EXPECT_FALSE(ini.ReadBool("S", "no", true));
  EXPECT_EQ(ini.ReadFloat("S", "f", 0), 55.75);
  EXPECT_EQ(ini.ReadFloat("S", "big", 0), 1e20);
  EXPECT_EQ(ini.ReadFloat("S", "small", 0), -1.5e-7);
  EXPECT_NEAR(ini.ReadDateTime("S", "dt", 0), when, 1e-9);
  EXPECT_EQ(ini.ReadDate("S", "d", 0), std::floor(when));
}

TEST_F(IniFileTest, RefusedWritesRaiseAndLeaveTheFileAlone) {
  const std::string inMissingFolder = Path() + "missing" + kPathDelim + "x.cnf";
  // The message is part of what is checked, so the exception is caught by hand; EXPECT_THROW would
  // look at its type alone. ADD_FAILURE covers the case where nothing is thrown.
  try {
    TMyIniFile(inMissingFolder).WriteString("S", "k", "v");
    ADD_FAILURE() << "no error";
  } catch (const IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + inMissingFolder);
  }
  EXPECT_FALSE(DirExists(Path() + "missing"));

  test::ForceDirs(Path() + "folder.cnf");  // a folder where the file should be
  EXPECT_THROW(TMyIniFile(Path() + "folder.cnf").WriteInteger("S", "k", 1), IniWriteError);

  // Text that would not read back as written is refused rather than stored.
  const std::string before = "[S]\r\nk=1\r\n";
  TMyIniFile ini = Ini(before);
  // Each of these would change meaning once in the file: a line break starts a new line, "a=b"
  // would read back as key "a", ";k" as a comment and "[k" as the start of a header. The names " "
  // and "" leave nothing after trimming. The file is compared after every row, so a refusal must
  // come before any byte is written.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } bad[] = {
      {"S", "k", "two\r\nlines"}, {"S", "k", "a\nb"}, {"S\n", "k", "v"},
      {"S", "k\r", "v"},          {"", "k", "v"},     {"S", " ", "v"},
      {"S", "a=b", "v"},          {"S", ";k", "v"},   {"S", "[k", "v"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + "/" + c.value);
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), IniWriteError);
    EXPECT_EQ(File(), before);
  }
  // The length is given explicitly because a plain C string would end at the zero byte and pass as
  // "a". For the same reason this case cannot be a row of the table, whose values are C strings.
  EXPECT_THROW(ini.WriteString("S", "k", std::string("a\0b", 3)), IniWriteError);
  EXPECT_EQ(File(), before);

  // A file that cannot be read (here: beyond the read bound) is no absence: a write would lose
  // every line of it.
  const std::string large = before + std::string((1u << 20) + 1, ';');
  EXPECT_THROW(Ini(large).WriteInteger("S", "k", 2), IniWriteError);
  EXPECT_EQ(File(), large);
}

#ifndef _WIN32
TEST_F(IniFileTest, ALockedFileIsRefusedAndKeptWhole) {
  const std::string before = "[S]\r\nk=1\r\n";
  const std::string name = Write("locked.cnf", before);
  // Root writes through permissions; only an immutable file stops it.
  const bool root = ::geteuid() == 0;
  // If the immutable flag cannot be set, root could write the file after all and the refusals
  // below would not happen, so the test is skipped.
  if (root && std::system(("chattr +i '" + name + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no immutable files here";
  }
  // This takes write permission from the file while the folder stays writable. POSIX lets a rename
  // replace such a file, so the refusal has to rest on the permission of the file itself.
  if (!root) std::filesystem::permissions(FsPath(name), std::filesystem::perms::owner_read);
  TMyIniFile ini(name);
  EXPECT_THROW(ini.WriteInteger("S", "k", 2), IniWriteError);
  // The first write replaces a line and this one adds a section, so both kinds of edit are tried
  // against the locked file.
  EXPECT_THROW(ini.WriteInteger("T", "k", 2), IniWriteError);
  // The flag must come off before the temporary folder is cleared, because not even root can
  // delete an immutable file. The checks above do not end the test when they fail, so this line is
  // still reached.
  if (root) {
    EXPECT_EQ(std::system(("chattr -i '" + name + "'").c_str()), 0);
  }
  EXPECT_EQ(Read("locked.cnf"), before);
  // A default-made iterator marks the end, so the distance is the number of entries in the folder;
  // 1 means locked.cnf alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FsPath(Path())), {}), 1)
      << "a temporary file was left behind";
}
#endif

// Counts files and folders directly inside the folder, not those further down. Tests compare this
// before and after a write to notice anything extra, whatever its name.
size_t Entries(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(FsPath(folder)), {}));
}

// A temporary of a write left behind anywhere below the folder.
bool TemporaryLeft(const std::string& folder) {
  // The search goes into subfolders because a link's target may lie in one, and a temporary could
  // have been made beside the target instead of the link. It looks at the last part of each path,
  // so the names of parent folders cannot cause a match.
  for (const auto& e : std::filesystem::recursive_directory_iterator(FsPath(folder)))
    if (PathText(e.path().filename()).find(".~") != std::string::npos) return true;
  return false;
}

// Keeps the final delimiter, so a file name can be appended directly. Without a delimiter
// find_last_of gives npos, adding 1 wraps it to 0, and the result is empty.
std::string FolderPart(const std::string& path) { return path.substr(0, path.find_last_of(kPathDelim) + 1); }

// A link or a hard link at a settings file's place is replaced by a file of its own: its target
// is never written, wherever it is, and a dangling link creates nothing behind it.
TEST_F(IniFileTest, WritesReplaceLinksAndNeverReachWhatTheyLeadTo) {
  const std::string d(1, kPathDelim);
  struct Case {
    const char* name;
    // Makes the name the test writes through; returns why it cannot be made here, or "".
    std::function<std::string(const std::string& dir)> make;
    const char* target;  // the file the name led to, relative to the case's folder
    bool existed;        // the target existed (and must keep its bytes), else it must stay missing
  };
  const std::string before = "[S]\r\nk=1\r\n";
  const Case cases[] = {
      {"hard link",
       [&](const std::string& dir) {
         Write(dir + "real.cnf", before);
         return test::MakeHardLink(Path() + dir + "name.cnf", Path() + dir + "real.cnf");
       },
       "real.cnf", true},
      {"symbolic link",
       [&](const std::string& dir) {
         Write(dir + "real.cnf", before);
         return test::MakeSymlink(Path() + dir + "name.cnf", Path() + dir + "real.cnf", false);
       },
       "real.cnf", true},
      {"relative link to a link",
       [&](const std::string& dir) {
         Write(dir + "sub" + d + "real.cnf", before);
         // The link text is relative, so it is resolved from the folder of middle.cnf and not from
         // the current directory. The name under test then leads to the file in two steps.
         const std::string why = test::MakeSymlink(Path() + dir + "middle.cnf", "sub" + d + "real.cnf", false);
         // The second link is tried only if the first was made; otherwise the reason for the first
         // failure is passed on and the case is skipped.
         return why.empty() ? test::MakeSymlink(Path() + dir + "name.cnf", "middle.cnf", false) : why;
       },
       "sub/real.cnf", true},
      {"dangling link",
       [&](const std::string& dir) {
         // No file is written in this case, so the folder has to be made explicitly before a link
         // can be placed in it.
         test::ForceDirs(Path() + dir);
         return test::MakeSymlink(Path() + dir + "name.cnf", Path() + dir + "real.cnf", false);
       },
       "real.cnf", false},
  };
  int n = 0;
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, case1, case2 and so on, keeps links and targets apart, so a leftover
    // found at the end belongs to the case being traced.
    const std::string dir = "case" + std::to_string(++n) + d;
    const std::string why = c.make(dir);
    // Making links may need rights the user lacks. Such a case is passed over while the others
    // still run, and the reasons are printed at the end instead of marking the whole test as
    // skipped.
    if (!why.empty()) {
      skipped += std::string(c.name) + ": " + why + "; ";
      continue;
    }
    // The table spells targets with a forward slash, as in "sub/real.cnf", so the loop below turns
    // each one into the platform's delimiter.
    std::string target = Path() + dir + c.target;
    for (char& ch : target)
      if (ch == '/') ch = kPathDelim;
    TMyIniFile ini(Path() + dir + "name.cnf");
    ini.WriteInteger("S", "k", 2);
    // The first write meets the link; this second one meets the file that replaced it, and must
    // build on the text already changed.
    ini.WriteString("T", "new", "value");
    EXPECT_FALSE(IsLink(Path() + dir + "name.cnf"));
    // A count of 1 shows that the name no longer shares its data with another. IsLink alone would
    // not notice a hard link that was kept.
    EXPECT_EQ(HardLinkCount(Path() + dir + "name.cnf"), 1u);
    EXPECT_EQ(ini.ReadInteger("S", "k", 0), 2);
    EXPECT_EQ(ini.ReadString("T", "new", ""), "value");
    if (c.existed) {
      EXPECT_EQ(ReadFileBytes(target), before);
    } else {
      EXPECT_FALSE(FileExists(target));
    }
    EXPECT_FALSE(TemporaryLeft(Path() + dir));
  }
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
}

TEST_F(IniFileTest, ANameWithNoRoomForTheTemporaryIsWrittenInPlace) {
  // A file name at the file system's limit (255 bytes of a name here), and on Windows a path at
  // the classic limit of 259 characters: a temporary beside it would not fit, the file still does.
  std::vector<std::string> names = {Path() + std::string(250, 'n') + ".cnf"};
#ifdef _WIN32
  const std::string folder = Path() + std::string(120, 'f') + kPathDelim;
  test::ForceDirs(folder);
  // The 4 is the length of ".cnf", so the full path comes to exactly 259 characters: with a folder
  // part of 170, for example, 85 letters are added.
  names.push_back(folder + std::string(259 - folder.size() - 4, 'x') + ".cnf");
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    test::WriteFileBytes(name, "[S]\r\nk=1\r\n");
    // Counted after the file is made, so the number must be the same once the writes are done.
    const size_t entries = Entries(FolderPart(name));
    TMyIniFile ini(name);
    ini.WriteInteger("S", "k", 22);
    ini.WriteString("S", "added", "longer than before");
    EXPECT_EQ(ReadFileBytes(name), "[S]\r\nk=22\r\nadded=longer than before\r\n");
    // Going from 22 back to 3 makes the text one byte shorter. Written in place, the file has to
    // be cut to its new length, or the last byte of the old text would remain at the end.
    ini.WriteInteger("S", "k", 3);
    EXPECT_EQ(ReadFileBytes(name), "[S]\r\nk=3\r\nadded=longer than before\r\n");
    EXPECT_EQ(Entries(FolderPart(name)), entries);
  }
}

// A file another program holds open: Windows refuses to replace it, and the save is refused with
// the file as it was, never rewritten in place (only a folder that takes no new file is); elsewhere
// it is replaced. Either way nothing of a temporary is left.
TEST_F(IniFileTest, AFileHeldOpenElsewhereIsReplacedOrRefusedWhole) {
  const std::string before = "[S]\r\nk=1\r\nlong=" + std::string(100, 'x') + "\r\n";
  const std::string name = Write("held.cnf", before);
  // On Windows a file opened this way may still be written by others but not replaced or deleted.
  // A rewrite in place would therefore succeed, which is what makes the check for a refusal
  // meaningful.
  std::FILE* held = std::fopen(name.c_str(), "rb");
  ASSERT_NE(held, nullptr);
  TMyIniFile ini(name);
#ifdef _WIN32
  EXPECT_THROW(ini.WriteString("S", "long", "short"), IniWriteError);
  EXPECT_EQ(ReadFileBytes(name), before);
#else
  // POSIX lets a rename replace an open file: the name leads to the new text, while the open
  // handle keeps the old one until it is closed.
  ini.WriteString("S", "long", "short");
  EXPECT_EQ(ReadFileBytes(name), "[S]\r\nk=1\r\nlong=short\r\n");
#endif
  std::fclose(held);
  EXPECT_FALSE(TemporaryLeft(Path()));
}

TEST_F(IniFileTest, AWritableFileInAFolderThatTakesNoNewFiles) {
  const std::string folder = Path() + "locked" + kPathDelim;
  const std::string name = Write("locked" + std::string(1, kPathDelim) + "user.cnf", "[S]\r\nk=1\r\n");
  namespace fs = std::filesystem;
  // The temporary folder and the file are opened to everyone so that a user without privileges can
  // reach the one and write the other. The folder between them is left to the helper called next.
  fs::permissions(FsPath(Path()), fs::perms::all);
  fs::permissions(FsPath(name), fs::perms::all);
  std::string why;
  // Three outcomes come back: no value when the situation cannot be set up, with the reason in
  // why; false when the folder took the probe file or a write was refused; true when both went as
  // expected.
  const std::optional<bool> written = test::RunUnprivilegedWhereFolderTakesNoNewEntries(
      folder,
      [&] {
        // The folder really refuses new files to this user ...
        if (FILE* f = std::fopen((folder + "probe").c_str(), "wb")) {
          std::fclose(f);
          return false;
        }
        // ... and the write still goes through.
        try {
          TMyIniFile ini(name);
          // The three writes differ in what they do to the length: the first and last keep it, the
          // middle one adds a section, so the file must also be able to grow in place.
          ini.WriteInteger("S", "k", 2);
          ini.WriteString("New", "key", "a longer value than the file had");
          ini.WriteInteger("S", "k", 7);
        } catch (const IniWriteError&) {
          return false;
        }
        return true;
      },
      why);
  if (!written) GTEST_SKIP() << why;
  EXPECT_TRUE(*written);
  EXPECT_EQ(ReadFileBytes(name), "[S]\r\nk=7\r\n[New]\r\nkey=a longer value than the file had\r\n");
  // One entry means user.cnf alone: neither the probe nor a temporary was left.
  EXPECT_EQ(Entries(folder), 1u);
}

// The mark is skipped when looking for sections and stays the first three bytes after a write. In
// a file that is nothing but a mark, the new section follows it directly. A mark further down is
// ordinary text, so its line is no header and the write appends a second [Main] at the end.
TEST_F(IniFileTest, AByteOrderMarkDoesNotHideTheFirstSection) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string file;
    std::string section, key, value;  // value: what a read gives, "" meaning the default "-"
    std::string afterWrite;           // the file after writing key = "w"
  };
  const Case cases[] = {
      {bom + "[Main]\r\nKey=1\r\n", "Main", "Key", "1", bom + "[Main]\r\nKey=w\r\n"},
      {bom + "  [Main]\nKey=1\n[B]\nx=2\n", "main", "key", "1", bom + "  [Main]\nKey=w\n[B]\nx=2\n"},
      {bom + "Key=orphan\r\n[Main]\r\n", "Main", "Key", "", bom + "Key=orphan\r\n[Main]\r\nKey=w\r\n"},
      {bom, "Main", "Key", "", bom + "[Main]\r\nKey=w\r\n"},
      // Only a mark at the very start is one.
      {"\r\n" + bom + "[Main]\r\nKey=1\r\n", "Main", "Key", "",
       "\r\n" + bom + "[Main]\r\nKey=1\r\n[Main]\r\nKey=w\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TMyIniFile ini = Ini(c.file);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), c.value.empty() ? "-" : c.value);
    // In these rows the section exists exactly when the key can be read: either [Main] holds Key,
    // or it has no keys or is not recognised at all.
    EXPECT_EQ(ini.SectionExists(c.section), !c.value.empty());
    ini.WriteString(c.section, c.key, "w");
    EXPECT_EQ(File(), c.afterWrite);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), "w");
  }
}

#ifndef _WIN32
// On a full disk no temporary fits. The folder takes new files, so nothing is written in place,
// not even a text of the same length or a shorter one: each save is refused, and the file stays
// as it was.
TEST_F(IniFileTest, AFullDiskRefusesEverySaveAndKeepsTheFileWhole) {
  const std::string disk = Path() + "disk";
  test::ForceDirs(disk);
  if (std::system(("mount -t tmpfs -o size=64k pkini '" + disk + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a small file system here (needs root and tmpfs)";
  const std::string name = disk + "/full.cnf";
  // The text around the value takes 17 bytes, so the file has 4074 + 17 = 4091 bytes and just fits
  // into one block of 4096. The key added below needs 208 more and would have to take a second
  // block.
  const std::string before = "[S]\r\nk=1\r\nlong=" + std::string(4090 - 16, 'v') + "\r\n";
  test::WriteFileBytes(name, before);
  // Fill every block that is left.
  std::string filler(4096, 'f');
  // 64 fillers of 4096 bytes are 256 KiB, four times the size of the disk, so the loop ends by
  // running out of space and not by its count.
  for (int i = 0; i < 64; ++i) {
    try {
      test::WriteFileBytes(disk + "/filler" + std::to_string(i), filler);
    } catch (const FileError&) {
      // The write that failed can leave its file behind without data, so that entry is removed;
      // the fillers written before it keep the blocks occupied.
      std::filesystem::remove(FsPath(disk + "/filler" + std::to_string(i)));
      break;
    }
  }
  TMyIniFile ini(name);
  EXPECT_THROW(ini.WriteString("S", "added", std::string(200, 'a')), IniWriteError);
  EXPECT_EQ(ReadFileBytes(name), before);
  EXPECT_THROW(ini.WriteInteger("S", "k", 2), IniWriteError);  // same length
  EXPECT_EQ(ReadFileBytes(name), before);
  EXPECT_THROW(ini.WriteString("S", "long", "short"), IniWriteError);
  EXPECT_EQ(ReadFileBytes(name), before);
  EXPECT_FALSE(TemporaryLeft(disk));
  // The disk has to be unmounted before the temporary folder is cleared, since a folder in use as
  // a mount point cannot be removed.
  EXPECT_EQ(std::system(("umount '" + disk + "'").c_str()), 0);
}
#endif

// A settings file in memory reads and writes its text by the file's rules and never touches the
// file of its name, which may be anything.
TEST_F(IniFileTest, TextInMemoryIsReadAndEditedWithoutTheFile) {
  const std::string name = Write("test.cnf", "[Main]\r\nKey=on disk\r\n");
  // The text in memory and the file of the same name differ in both values and line ends, so any
  // mix-up between them shows in the checks that follow.
  TMyIniFile ini(name, TMyIniFile::InMemory{}, "[Main]\nKey=in memory\nOther=5\n");
  EXPECT_EQ(ini.ReadString("Main", "Key", "-"), "in memory");
  EXPECT_EQ(ini.ReadInteger("Main", "Other", 0), 5);
  ini.WriteString("Main", "Key", "edited");
  ini.WriteInteger("New", "Count", 3);
  // The new section takes LF from the text given, although the file on disk uses CR LF.
  EXPECT_EQ(ini.Text(), "[Main]\nKey=edited\nOther=5\n[New]\nCount=3\n");
  EXPECT_EQ(ini.ReadInteger("New", "Count", 0), 3);
  EXPECT_TRUE(ini.ValueExists("New", "Count"));
  EXPECT_EQ(File(), "[Main]\r\nKey=on disk\r\n");
  EXPECT_THROW(ini.WriteString("Main", "bad=key", "x"), IniWriteError);
  // The path lies in a folder that does not exist, where a write to disk would be refused. In
  // memory the write succeeds, and empty text gets CR LF just as a new file does.
  TMyIniFile empty(Path() + "missing" + std::string(1, kPathDelim) + "none.cnf", TMyIniFile::InMemory{}, "");
  empty.WriteBool("S", "K", true);
  EXPECT_EQ(empty.Text(), "[S]\r\nK=1\r\n");
  EXPECT_FALSE(DirExists(Path() + "missing"));
}

}  // namespace
}  // namespace pk
