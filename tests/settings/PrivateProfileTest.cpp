// The settings-file engine against the system's own private-profile functions, on a table of
// INI files. Where the two differ on purpose, the difference is listed in kExpectedDifferences.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "TestSupport.h"
#include "util/CodePage.h"
#include "files/Files.h"
#include "settings/IniFile.h"

namespace pk {
namespace {

// Everything here is code page 1251; the system's A functions take it as such on a Russian system.
struct Query {
  std::string section, key;
};

struct ReadCase {
  std::string name;
  std::string file;
  std::vector<Query> queries;
};

struct WriteCase {
  std::string name;
  std::string file;  // already in the system's normal form; empty: no file
  std::string section, key, value;
};

// Case name (and query) where the engine and the system part ways on purpose.
const std::set<std::string> kExpectedDifferences = {
    // A key before the first section is in no section for us.
    "read pre-section key: /top",
    // Wine folds only ASCII letters in names; a Russian Windows, like us, folds Cyrillic too.
    "read cyrillic: \xF1\xF2\xE0\xED\xF6\xE8\xFF/\xE8\xEC\xFF",
    "read cyrillic: \xD1\xD2\xC0\xCD\xD6\xC8\xDF/\xC8\xCC\xDF",
    "exists cyrillic: \xF1\xF2\xE0\xED\xF6\xE8\xFF",
    "exists cyrillic: \xD1\xD2\xC0\xCD\xD6\xC8\xDF",
    // Comment lines are no keys of ours; the system counts them as entries of the section when
    // it places a new key, so its new key lands after a trailing comment.
    "write new key after a comment",
    // Wine drops only the leading blanks of a written value, we drop both ends; both read "padded".
    "write blanks around value",
};

const char kDefault[] = "<def>";

// What the class would read over the system's functions: the key must be among the section's
// listed keys, then the system's read and its conversion.
std::string PeerRead(const std::string& file, const Query& q) {
  std::vector<char> list(65536);
  const DWORD n = GetPrivateProfileStringA(q.section.c_str(), nullptr, "", list.data(), static_cast<DWORD>(list.size()),
                                           file.c_str());
  bool listed = false;
  for (DWORD i = 0; i < n;) {
    const std::string name(list.data() + i);
    if (lstrcmpiA(name.c_str(), q.key.c_str()) == 0) listed = true;
    i += static_cast<DWORD>(name.size()) + 1;
  }
  if (!listed) return kDefault;
  char value[2048] = {};
  GetPrivateProfileStringA(q.section.c_str(), q.key.c_str(), kDefault, value, sizeof value, file.c_str());
  return value;
}

std::string Show(std::string bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return Cp1251ToUtf8(out);
}

class PrivateProfileTest : public test::TempDirTest {};

TEST_F(PrivateProfileTest, ReadsAgreeWithTheSystem) {
  const bool russian = GetACP() == 1251;
  std::vector<ReadCase> cases = {
      {"case and blanks",
       "[Main]\r\nKey=v1\r\n  Spaced Key  =   padded  \t\r\n[ Spaced Sect ]\r\nk=v\r\n\tTab\t=\tt\t\r\n",
       {{"main", "KEY"}, {"MAIN", "spaced key"}, {"Spaced Sect", "K"}, {"spaced sect", "tab"}, {"Main", "k"}}},
      {"duplicates", "[D]\r\na=1\r\na=2\r\n[d]\r\nb=3\r\na=4\r\n", {{"D", "a"}, {"D", "b"}, {"d", "A"}}},
      {"quotes",
       "[Q]\r\ndq=\"x  y\"\r\nsq='z'\r\nmixed=\"a'\r\npair=\"a\" \"b\"\r\nlone=\"\r\nempty=\r\nemptyq=\"\"\r\n"
       "inner=a\"b\"\r\npadq=  \" p \"  \r\n",
       {{"Q", "dq"},
        {"Q", "sq"},
        {"Q", "mixed"},
        {"Q", "pair"},
        {"Q", "lone"},
        {"Q", "empty"},
        {"Q", "emptyq"},
        {"Q", "inner"},
        {"Q", "padq"}}},
      {"LF", "[A]\nx=1\n[B]\ny=2\n", {{"A", "x"}, {"B", "y"}, {"A", "y"}}},
      {"CR", "[A]\rx=1\r[B]\ry=2\r", {{"A", "x"}, {"B", "y"}}},
      {"no final break", "[A]\r\nx=1", {{"A", "x"}}},
      {"comments",
       "[C]\r\n;k=1\r\n#h=2\r\nnoeq\r\nsemi=a;b\r\n[Empty]\r\n;only\r\n",
       {{"C", ";k"}, {"C", "k"}, {"C", "#h"}, {"C", "noeq"}, {"C", "semi"}, {"Empty", "only"}}},
      {"pre-section key", "top=1\r\n[S]\r\nk=v\r\n", {{"", "top"}, {"S", "k"}}},
      {"values", "[E]\r\nk = a = b\r\nlong=" + std::string(3000, 'x') + "\r\n", {{"E", "k"}, {"E", "long"}}},
  };
  if (russian) {
    cases.push_back(
        {"cyrillic",
         "[\xD1\xF2\xE0\xED\xF6\xE8\xFF]\r\n\xC8\xEC\xFF=\xC2\xE5\xEA\xF2\xEE\xF0\r\n",
         {{"\xF1\xF2\xE0\xED\xF6\xE8\xFF", "\xE8\xEC\xFF"}, {"\xD1\xD2\xC0\xCD\xD6\xc8\xDF", "\xC8\xCC\xDF"}}});
  }
  std::ostringstream differences;
  std::set<std::string> reported;
  int n = 0;
  for (const ReadCase& c : cases) {
    const std::string file = Write("read" + std::to_string(n++) + ".ini", c.file);
    const TMyIniFile ini(file);
    for (const Query& q : c.queries) {
      const std::string ours = Utf8ToCp1251(ini.ReadString(Cp1251ToUtf8(q.section), Cp1251ToUtf8(q.key), kDefault));
      const std::string theirs = PeerRead(file, q);
      const std::string label = "read " + c.name + ": " + q.section + "/" + q.key;
      if (ours != theirs) {
        differences << Show(label) << ": ours \"" << Show(ours) << "\", system \"" << Show(theirs) << "\"\n";
        EXPECT_TRUE(kExpectedDifferences.count(label)) << Show(label);
      }
      const bool oursExists = ini.SectionExists(Cp1251ToUtf8(q.section));
      char list[16] = {};
      const bool theirsExists =
          GetPrivateProfileStringA(q.section.c_str(), nullptr, "", list, sizeof list, file.c_str()) > 0;
      const std::string existsLabel = "exists " + c.name + ": " + q.section;
      if (oursExists != theirsExists && !q.section.empty() && !reported.count(existsLabel)) {
        reported.insert(existsLabel);
        differences << Show(existsLabel) << ": ours " << oursExists << ", system " << theirsExists << "\n";
        EXPECT_TRUE(kExpectedDifferences.count(existsLabel)) << Show(existsLabel);
      }
    }
  }
  std::cout << differences.str();
}

TEST_F(PrivateProfileTest, WritesAgreeWithTheSystemOnNormalFiles) {
  const std::string two = "[S]\r\na=1\r\nb=2\r\n[T]\r\nc=3\r\n";
  const std::vector<WriteCase> cases = {
      {"replace", two, "S", "b", "new"},
      {"replace other case", two, "s", "B", "new"},
      {"replace with empty", two, "S", "a", ""},
      {"replace with quotes", two, "S", "a", "\"q\""},
      {"same value", two, "S", "a", "1"},
      {"new key", two, "S", "z", "9"},
      {"new key in last section", two, "T", "z", "9"},
      {"new section", two, "U", "k", "v"},
      {"new file", "", "ARVK", "ARVK", "5"},
      {"duplicate sections", "[S]\r\na=1\r\n[T]\r\nc=3\r\n[S]\r\nb=2\r\n", "S", "b", "9"},
      {"section without keys", "[S]\r\n[T]\r\nc=3\r\n", "S", "k", "v"},
      {"new key after a comment", "; head\r\n[S]\r\na=1\r\n;c\r\n[T]\r\nc=3\r\n", "S", "b", "2"},
      {"comment kept", "; head\r\n[S]\r\na=1\r\n;c\r\n[T]\r\nc=3\r\n", "T", "c", "4"},
      {"duplicate keys", "[S]\r\na=1\r\nA=2\r\n[T]\r\nc=3\r\n", "S", "a", "9"},
      {"keys only in a later duplicate", "[S]\r\n[T]\r\nc=3\r\n[s]\r\nk=1\r\n", "S", "k", "2"},
      {"cyrillic value", two, "S", "a", "\xC2\xE5\xEA\xF2\xEE\xF0"},
      {"blank in value", two, "S", "a", "x y"},
      {"blanks around value", two, "S", "a", "  padded  "},
  };
  std::ostringstream differences;
  int n = 0;
  for (const WriteCase& c : cases) {
    const std::string ours = Path() + "ours" + std::to_string(n) + ".ini";
    const std::string theirs = Path() + "theirs" + std::to_string(n) + ".ini";
    ++n;
    if (!c.file.empty()) {
      test::WriteFileBytes(ours, c.file);
      test::WriteFileBytes(theirs, c.file);
    }
    TMyIniFile(ours).WriteString(Cp1251ToUtf8(c.section), Cp1251ToUtf8(c.key), Cp1251ToUtf8(c.value));
    ASSERT_TRUE(WritePrivateProfileStringA(c.section.c_str(), c.key.c_str(), c.value.c_str(), theirs.c_str()));
    const std::string oursBytes = ReadFileBytes(ours);
    const std::string theirsBytes = ReadFileBytes(theirs);
    const std::string label = "write " + c.name;
    if (oursBytes != theirsBytes) {
      differences << label << ": ours \"" << Show(oursBytes) << "\", system \"" << Show(theirsBytes) << "\"\n";
      EXPECT_TRUE(kExpectedDifferences.count(label)) << label;
    }
  }
  std::cout << differences.str();
}

TEST_F(PrivateProfileTest, RefusalsAgree) {
  const std::string inMissingFolder = Path() + "missing\\x.ini";
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", inMissingFolder.c_str()));
  EXPECT_THROW(TMyIniFile(inMissingFolder).WriteString("S", "k", "v"), IniWriteError);
}

}  // namespace
}  // namespace pk
