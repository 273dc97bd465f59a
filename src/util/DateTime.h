// Date-times as the platform has them: days since 30 December 1899, the fraction the time of day.
#pragma once

#include <string>
#include <string_view>

namespace pk {

using TDateTime = double;

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

TDateTime EncodeDateTime(const DateParts& parts);
// Splits a date-time; the time of day is rounded to the nearest millisecond first,
// so that 11:30 + 12 h reads 23:30 and never 23:29:59.999.
DateParts DecodeDateTime(TDateTime value);

// Formats with the patterns yyyy yy mm m dd d hh h nn n ss s; every other character stands
// for itself ("." and ":" are the process-wide separators, fixed to "." and ":").
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// Parses "dd.mm.yyyy", "hh:nn[:ss]" or both separated by a blank; false when it is no date-time.
bool ParseDateTime(std::string_view text, TDateTime& value);
// The date part alone ("dd.mm.yyyy"; a two-digit year counts from 1950) and the time alone
// ("hh:nn[:ss[.zzz]]"); false when the text is anything else.
bool ParseDate(std::string_view text, TDateTime& value);
bool ParseTime(std::string_view text, TDateTime& value);

}  // namespace pk
