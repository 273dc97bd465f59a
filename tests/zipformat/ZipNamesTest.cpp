// Stored names and comments to UTF-8: which bytes count as UTF-8, which hosts write OEM names,
// and how an entry's name reaches its callers.
#include "zipformat/ZipNames.h"

#include <gtest/gtest.h>

#include <string>

#include "util/Paths.h"
#include "zipformat/ZipFormat.h"

namespace pk::zipformat {
namespace {

TEST(ZipNamesTest, IsValidUtf8RefusesWhatNoEncoderWrites) {
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII", "plain.txt", true},
      {"Cyrillic", "Пример", true},
      {"a four-byte character", "\xF0\x9F\x98\x80", true},
      {"the last character ends the text", "a\xD0\x9F", true},
      {"the highest code point", "\xF4\x8F\xBF\xBF", true},
      // The first and last lead byte of each form, and the code points around the gaps.
      {"U+0080, the first two-byte character", "\xC2\x80", true},
      {"U+07FF, the last two-byte character", "\xDF\xBF", true},
      {"U+0800, the first three-byte character", "\xE0\xA0\x80", true},
      {"U+FFFD, under the last three-byte lead", "\xEF\xBF\xBD", true},
      {"U+D7FF, just below the surrogates", "\xED\x9F\xBF", true},
      {"U+E000, just above them", "\xEE\x80\x80", true},
      {"U+10000, the first four-byte character", "\xF0\x90\x80\x80", true},
      {"the lead byte 0xC1, overlong", "\xC1\xBF", false},
      {"the last surrogate", "\xED\xBF\xBF", false},
      {"a cut sequence", "a\xD0", false},
      {"a continuation byte alone", "\x80", false},
      {"a lead byte without its continuation", "\xD0\x41", false},
      {"an overlong two-byte form", "\xC0\xAF", false},
      {"an overlong three-byte form", "\xE0\x80\xAF", false},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a lead byte no form has", "\xF5\x80\x80\x80", false},
      {"code page 1251 text", "\xCF\xF0\xE8\xEC\xE5\xF0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
  }
  // A name is a view that ends before the NUL and what follows it: nothing past its end is read.
  EXPECT_TRUE(IsValidUtf8(std::string_view("\xD0\x9F\xD0", 2)));
  EXPECT_FALSE(IsValidUtf8(std::string_view("a\xD0\x9F", 2)));  // cut, though the byte after it would complete it
}

TEST(ZipNamesTest, HostNamesAreOemForDosOs2AndOneNtfsVersion) {
  struct Case {
    uint16_t versionMadeBy;
    bool oem;
  };
  // The high byte is the host and the low byte the version: 0x0B32 is host 11 with version 50, and
  // its neighbours 0x0B14 (20) and 0x0B33 (51) show that host 11 counts as OEM at exactly 50 among
  // these.
  const Case cases[] = {
      {0x0014, true},  {0x0000, true},  {0x0614, true},  {0x0B32, true},
      {0x0B14, false}, {0x0B33, false}, {0x0314, false}, {0x0A32, false},
  };
  for (const Case& c : cases) {
    // A failure prints the value in decimal, so 0x0B32 shows up as 2866.
    SCOPED_TRACE(c.versionMadeBy);
    EXPECT_EQ(HostNamesAreOem(c.versionMadeBy), c.oem);
  }
}

TEST(ZipNamesTest, DecodeTextTakesTheFlagOnlyWhenTheBytesAreUtf8) {
  const std::string cp1251("\xCF\xF0\xE8\xEC\xE5\xF0", 6), cp866("\x8F\xE0\xA8\xAC\xA5\xE0", 6);
  struct Case {
    const char* what;
    std::string raw;
    bool utf8Flag, namesAreOem;
    std::string text;
  };
  const Case cases[] = {
      {"ASCII under every rule", "a/b.txt", false, true, "a/b.txt"},
      {"flagged UTF-8", "Пример", true, true, "Пример"},
      {"flagged, but code page 1251", cp1251, true, false, "Пример"},
      {"flagged, but OEM", cp866, true, true, "Пример"},
      {"OEM", cp866, false, true, "Пример"},
      {"UTF-8 without the flag is code page 1251", "\xD0\x9F", false, false, "Рџ"},
      // 0x80 is the first byte that is not ASCII: in code page 1251 a letter, in OEM another.
      {"the byte 0x80, code page 1251", "a\x80", false, false, "aЂ"},
      {"the byte 0x80, OEM", "a\x80", false, true, "aА"},
      {"the byte 0x80 under the flag", "a\x80", true, false, "aЂ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeText(c.raw, c.utf8Flag, c.namesAreOem), c.text);
  }
}

// The name and the comment of an entry both follow its UTF-8 flag.
TEST(ZipNamesTest, EntryNameAndCommentFollowTheUtf8Flag) {
  const std::string cp1251("\xCF\xF0\xE8\xEC\xE5\xF0", 6);
  struct Case {
    const char* what;
    uint16_t flags;
    std::string stored;
    std::string text;
  };
  const Case cases[] = {
      {"flagged UTF-8", kFlagUtf8, "Пример", "Пример"},
      {"UTF-8 bytes without the flag", 0, "\xD0\x9F", "Рџ"},
      {"code page 1251 without the flag", 0, cp1251, "Пример"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CentralHeader h;
    h.Flags = c.flags;
    h.FileName = c.stored;
    h.FileComment = c.stored;
    EXPECT_EQ(EntryName(h, false), c.text);
    EXPECT_EQ(EntryComment(h, false), c.text);
  }
}

TEST(ZipNamesTest, EntryNameEndsAtNulAndUsesThePlatformSeparator) {
  CentralHeader h;
  // The length covers 13 name bytes, the NUL and 6 more; without it the string would stop at the
  // NUL and the cut would go untested.
  const std::string stored("dir/sub/a.txt\0hidden", 20);
  h.FileName = stored;
  h.FileComment = "a/b";
  const std::string d(1, kPathDelim);
  EXPECT_EQ(EntryName(h, false), "dir" + d + "sub" + d + "a.txt");
  // Comments keep their slash even where kPathDelim differs, since they are text and not paths.
  EXPECT_EQ(EntryComment(h, false), "a/b");
}

}  // namespace
}  // namespace pk::zipformat
