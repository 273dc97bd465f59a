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
  EXPECT_EQ(Utf16ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");                  // a lone surrogate
  EXPECT_EQ(Utf16ToUtf8(u"x\xD800\xE000"), "x\xEF\xBF\xBD\xEE\x80\x80");  // a high one before no low one
  EXPECT_EQ(Utf16ToUtf8(u"\xDC00x\xDBFF"), "\xEF\xBF\xBDx\xEF\xBF\xBD");  // a low one first, a high one last
  // A stray byte becomes its code page 1251 character, so such paths still name something.
  EXPECT_EQ(Utf8ToUtf16("\xCF"), u"П");
}

// The first and last code point of each UTF-8 length and of each UTF-16 form, both ways.
TEST(CodePageTest, EncodingBoundaries) {
  const struct {
    char32_t c;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {0x7F, "\x7F", u"\x7F"},
      {0x80, "\xC2\x80", u"\x80"},
      {0x7FF, "\xDF\xBF", u"\x7FF"},
      {0x800, "\xE0\xA0\x80", u"\x800"},
      {0xD7FF, "\xED\x9F\xBF", u"\xD7FF"},
      {0xE000, "\xEE\x80\x80", u"\xE000"},
      {0xFFFF, "\xEF\xBF\xBF", u"\xFFFF"},
      {0x10000, "\xF0\x90\x80\x80", u"\xD800\xDC00"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(FoldCase(c.utf8), c.utf8);  // a character, not bytes passed through
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.c < 0x80 ? c.utf8 : "?");
  }
  // Just outside: overlong forms, surrogates and values past U+10FFFF are no characters, so
  // their bytes pass through as they are.
  for (const std::string bytes :
       {"\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80"}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(Utf8ToCp1251(bytes), bytes);
  }
}

TEST(CodePageTest, CaseFolding) {
  EXPECT_EQ(AsciiUpper("ab1.zй"), "AB1.Zй");
  EXPECT_EQ(FoldCase("arvk Секция ёлка їґў"), "ARVK СЕКЦИЯ ЁЛКА ЇҐЎ");
  EXPECT_EQ(FoldCase("ßµ\xFF"), "ßµ\xFF");
  EXPECT_EQ(FoldCase("az{`АЯаяЀЏѐџ"), "AZ{`АЯАЯЀЏЀЏ");  // the first and last letter of each range
  EXPECT_TRUE(SameTextIgnoringCase("Station", "STATION"));
  EXPECT_TRUE(SameTextIgnoringCase("станция", "СТАНЦИЯ"));
  EXPECT_TRUE(SameTextIgnoringCase("ё", "Ё"));
  EXPECT_FALSE(SameTextIgnoringCase("е", "ё"));
  EXPECT_FALSE(SameTextIgnoringCase("a", "a "));
}

}  // namespace
}  // namespace pk
