// Tests of the date-time encoding, splitting, formatting and parsing.
#include "util/DateTime.h"

#include <gtest/gtest.h>

namespace pk {
namespace {

// Time fields left out are zero, so Parts(2026, 3, 7) stands for midnight at the start of that
// day.
DateParts Parts(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  DateParts p;
  p.year = y, p.month = mo, p.day = d, p.hour = h, p.minute = mi, p.second = s, p.millisecond = ms;
  return p;
}

// Compares field by field, so a failure names the part that differs instead of reporting one
// unequal struct.
void ExpectParts(const DateParts& got, const DateParts& want) {
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.month, want.month);
  EXPECT_EQ(got.day, want.day);
  EXPECT_EQ(got.hour, want.hour);
  EXPECT_EQ(got.minute, want.minute);
  EXPECT_EQ(got.second, want.second);
  EXPECT_EQ(got.millisecond, want.millisecond);
}

// A value is whole days from 30.12.1899 plus the time as a fraction of a day. Before that date the
// fraction counts away from zero: 29.12.1899 06:00 is day -1 with 0.25 taken off, giving -1.25 and
// not -0.75. These halves and quarters are exact in a double, so plain equality works.
TEST(DateTimeTest, EncodesDaysSinceTheEpoch) {
  EXPECT_EQ(EncodeDateTime(Parts(1899, 12, 30)), 0.0);
  EXPECT_EQ(EncodeDateTime(Parts(1900, 1, 1)), 2.0);
  EXPECT_EQ(EncodeDateTime(Parts(2000, 1, 1)), 36526.0);
  EXPECT_EQ(EncodeDateTime(Parts(2024, 2, 29, 12)), 45351.5);
  EXPECT_EQ(EncodeDateTime(Parts(1899, 12, 29, 6)), -1.25);
  EXPECT_EQ(EncodeDateTime(Parts(1899, 12, 30, 6)), 0.25);  // the epoch's own day counts forward
}

TEST(DateTimeTest, DecodeRoundsToTheMillisecond) {
  const TDateTime morning = EncodeDateTime(Parts(2026, 3, 1, 11, 30));
  // Half a day after 11:30 is 23:30 the same day; one day less crosses from 1 March into 28
  // February, as 2026 is no leap year.
  ExpectParts(DecodeDateTime(morning + 0.5), Parts(2026, 3, 1, 23, 30));
  ExpectParts(DecodeDateTime(morning - 1 + 0.5), Parts(2026, 2, 28, 23, 30));
  ExpectParts(DecodeDateTime(-1.25), Parts(1899, 12, 29, 6));
  // There are 86400000 milliseconds in a day. An extra 0.4 of one rounds back to .999, while 0.6
  // rounds up and must carry through second, minute, hour, day and month into the next year.
  ExpectParts(DecodeDateTime(EncodeDateTime(Parts(2026, 12, 31, 23, 59, 59, 999)) + 0.4 / 86400000),
              Parts(2026, 12, 31, 23, 59, 59, 999));
  ExpectParts(DecodeDateTime(EncodeDateTime(Parts(2026, 12, 31, 23, 59, 59, 999)) + 0.6 / 86400000), Parts(2027, 1, 1));
  // The step is one millisecond short of 86.4 seconds, so 1001 samples cover the day while the
  // millisecond part keeps changing: 00:00:00.000, 00:01:26.399 and so on up to 23:59:59.000.
  for (int ms = 0; ms < 86400000; ms += 86399) {
    SCOPED_TRACE(ms);
    const DateParts want = Parts(2030, 6, 15, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    ExpectParts(DecodeDateTime(EncodeDateTime(want)), want);
  }
}

TEST(DateTimeTest, FormatPatterns) {
  const TDateTime t = EncodeDateTime(Parts(2026, 3, 7, 5, 4, 9));
  // The one-digit day, month and time show padding. "ddd" reads as "dd" and then "d", giving "07"
  // and "7"; "yyy" gives the full year, but "y" two digits.
  const struct {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"dd.mm.yyyy hh:nn:ss", "07.03.2026 05:04:09"},
      {"d.m.yy h:n:s", "7.3.26 5:4:9"},
      {"hh:mm", "05:03"},  // "mm" is always the month
      {"yymmdd", "260307"},
      {"DD.MM.YYYY", "07.03.2026"},
      {"ddd", "077"},
      {"y", "26"},
      {"yyy", "2026"},
      {"[x-/]", "[x-/]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatDateTime(c.pattern, t), c.text);
  }
  // The second "d" still lies in memory behind the view; reading it would give "07".
  EXPECT_EQ(FormatDateTime(std::string_view("dd").substr(0, 1), t), "7");  // the pattern given, not what follows it
}

TEST(DateTimeTest, Parse) {
  const struct {
    const char* text;
    bool ok;
    TDateTime value;
  } cases[] = {
      {"07.03.2026", true, EncodeDateTime(Parts(2026, 3, 7))},
      {"7.3.2026", true, EncodeDateTime(Parts(2026, 3, 7))},
      {"07.03.26", true, EncodeDateTime(Parts(2026, 3, 7))},
      {"29.02.2024", true, EncodeDateTime(Parts(2024, 2, 29))},
      {"31.12.2026", true, EncodeDateTime(Parts(2026, 12, 31))},
      {"30.12.1899 06:00", true, 0.25},
      {"29.12.1899 06:00", true, -1.25},
      {"12:30", true, 0.5 + 30.0 / 1440},
      {"12:30:15", true, EncodeDateTime(Parts(1899, 12, 30, 12, 30, 15))},
      {"23:59:59", true, EncodeDateTime(Parts(1899, 12, 30, 23, 59, 59))},
      {"12:30:15.250", true, EncodeDateTime(Parts(1899, 12, 30, 12, 30, 15, 250))},
      {"12:30:15.5", true, EncodeDateTime(Parts(1899, 12, 30, 12, 30, 15, 500))},
      {"07.03.2026 23:30", true, EncodeDateTime(Parts(2026, 3, 7, 23, 30))},
      {" 07.03.2026 23:30:01 ", true, EncodeDateTime(Parts(2026, 3, 7, 23, 30, 1))},
      {"29.02.2025", false, 0},
      {"32.01.2026", false, 0},
      {"01.13.2026", false, 0},
      {"07/03/2026", false, 0},
      {"24:00", false, 0},
      {"12:60", false, 0},
      {"12:30:60", false, 0},
      {"12:30:15,250", false, 0},
      {"12:30:15.", false, 0},
      {"12:30:15.2500", false, 0},
      {"12:30:15.25x", false, 0},
      {"12", false, 0},
      {"", false, 0},
      {"07.03.2026x", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects -7, so finding it afterwards proves that a failed parse left the caller's
    // value alone.
    TDateTime value = -7;
    EXPECT_EQ(ParseDateTime(c.text, value), c.ok);
    if (c.ok) {
      // The tolerance of 1e-9 day is about 0.09 ms, well under the smallest unit the text can
      // hold.
      EXPECT_NEAR(value, c.value, 1e-9);
    } else {
      EXPECT_EQ(value, -7);
    }
  }
  TDateTime value = 0;
  // The single parsers take their own half and refuse the other's text.
  EXPECT_FALSE(ParseDate("12:30", value));
  EXPECT_FALSE(ParseTime("07.03.2026", value));
  // Digits just past the end of the text given are not the text's.
  ASSERT_TRUE(ParseDate(std::string_view("07.03.20261").substr(0, 10), value));
  EXPECT_EQ(value, EncodeDateTime(Parts(2026, 3, 7)));
  // Reading on past the view would make the seconds 151 and the parse would fail.
  ASSERT_TRUE(ParseTime(std::string_view("12:30:151").substr(0, 8), value));
  EXPECT_NEAR(value, EncodeDateTime(Parts(1899, 12, 30, 12, 30, 15)), 1e-9);
}

}  // namespace
}  // namespace pk
