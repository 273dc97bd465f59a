// Tests of the code-page conversions and the Russian case folding.
#include "util/CodePage.h"

#include <gtest/gtest.h>

#include <set>

namespace pk {
namespace {

TEST(CodePageTest, EveryDefinedCp1251ByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(byte);
    if (b == 0x98) {
      EXPECT_EQ(utf8, "\xEF\xBF\xBD");
      EXPECT_EQ(Utf8ToCp1251(utf8), "?");
    } else {
      EXPECT_EQ(Utf8ToCp1251(utf8), byte);
    }
  }
}

TEST(CodePageTest, KnownCharacters) {
  EXPECT_EQ(Cp1251ToUtf8("\xCF\xF0\xE8\xEC\xE5\xF0 \xA8\xB8 \xB9"), "Пример Ёё №");
  EXPECT_EQ(Utf8ToCp1251("Самоподготовка BUFR"), "\xD1\xE0\xEC\xEE\xEF\xEE\xE4\xE3\xEE\xF2\xEE\xE2\xEA\xE0 BUFR");
  EXPECT_EQ(Utf8ToCp1251("€—…"), "\x88\x97\x85");
}

TEST(CodePageTest, Utf8ToCp1251MarksMissingCharactersAndKeepsStrayBytes) {
  EXPECT_EQ(Utf8ToCp1251("a中b😀c"), "a?b?c");
  // Bytes that are no UTF-8 (say, code page 1251 text already) pass through unchanged.
  EXPECT_EQ(Utf8ToCp1251("\xCF\xF0x\xE8"), "\xCF\xF0x\xE8");
  EXPECT_EQ(Utf8ToCp1251("\xD0"), "\xD0");          // truncated sequence
  EXPECT_EQ(Utf8ToCp1251("\xC0\xAF"), "\xC0\xAF");  // overlong form of '/'
}

TEST(CodePageTest, Cp866DecodesEveryByteToADistinctCharacter) {
  EXPECT_EQ(Cp866ToUtf8("\x8F\xE0\xA8\xAC\xA5\xE0_\xF1.TXT"), "Пример_ё.TXT");
  EXPECT_EQ(Cp866ToUtf8("\xF0\xF2\xF4\xF6\xFC\xB0\xDB"), "ЁЄЇЎ№░█");
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    const std::string utf8 = Cp866ToUtf8(std::string(1, static_cast<char>(b)));
    if (b < 0x80) {
      EXPECT_EQ(utf8, std::string(1, static_cast<char>(b)));
    }
    seen.insert(utf8);
  }
  EXPECT_EQ(seen.size(), 256u);
}

TEST(CodePageTest, Utf16RoundTripIncludingSurrogatePairs) {
  const std::string text = "Ab Ёж № 😀 中";
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"Ab Ёж № 😀 中");
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  EXPECT_EQ(Utf16ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");  // a lone surrogate
  // A stray byte becomes its code page 1251 character, so such paths still name something.
  EXPECT_EQ(Utf8ToUtf16("\xCF"), u"П");
}

TEST(CodePageTest, CaseFolding) {
  EXPECT_EQ(AsciiUpper("ab1.zй"), "AB1.Zй");
  EXPECT_EQ(FoldCase("arvk Секция ёлка їґў"), "ARVK СЕКЦИЯ ЁЛКА ЇҐЎ");
  EXPECT_EQ(FoldCase("ßµ\xFF"), "ßµ\xFF");
  EXPECT_TRUE(SameTextIgnoringCase("Station", "STATION"));
  EXPECT_TRUE(SameTextIgnoringCase("станция", "СТАНЦИЯ"));
  EXPECT_TRUE(SameTextIgnoringCase("ё", "Ё"));
  EXPECT_FALSE(SameTextIgnoringCase("е", "ё"));
  EXPECT_FALSE(SameTextIgnoringCase("a", "a "));
}

}  // namespace
}  // namespace pk
