// Date-time values as days since 30 December 1899: encoding, splitting, formatting and parsing.
#include "util/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace pk {
namespace {

// Converts between calendar fields and a double that counts days from 30 December 1899 with the
// time of day as the fraction. Dates pass through a whole day number counted from 1970, which
// kEpochDays shifts to the other epoch. Formatting splits the value into fields and then walks the
// pattern; parsing reads digits with a moving position, checks the ranges and then encodes. The
// parsers assign their result on success alone, so a failed parse leaves the caller's value as it
// was.
constexpr int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count as the last months of the year before, which puts the leap day at
  // the end of the counted year.
  y -= m <= 2;
  // Division truncates towards zero, so a negative year is shifted first to round down: -1 gives
  // era -1 and year 399 within it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. Day 0 becomes 719468: era 4, year of era 369, day of year 306, month
// index 10, hence 1 January 1970.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Works out at -25569, so 1 January 1970 has the date value 25569.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A run of decimal digits starting at pos; false when there is none or it is too long.
bool ReadNumber(std::string_view text, size_t& pos, int maxDigits, int& value) {
  size_t start = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // One digit too many fails the whole number, so "123.01.2000" is not read as day 12. The limit
    // also keeps value from overflowing.
    if (pos - start >= static_cast<size_t>(maxDigits)) return false;
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return pos > start;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

TDateTime EncodeDateTime(const DateParts& p) {
  const double date = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) - kEpochDays);
  const double time =
      (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) / static_cast<double>(kMsPerDay);
  // Before the epoch the fraction still counts forward from midnight: -1.25 is 29.12.1899 06:00.
  return date < 0 ? date - time : date + time;
}

DateParts DecodeDateTime(TDateTime value) {
  const double magnitude = std::fabs(value);
  const auto ms = static_cast<int64_t>(std::llround(magnitude * static_cast<double>(kMsPerDay)));
  int64_t days = ms / kMsPerDay;
  int64_t msOfDay = ms % kMsPerDay;
  // The day takes the sign back but the time does not: -1.25 gives day -1 and 06:00. Between -1
  // and 0 the day is 0, so -0.25 reads like 0.25.
  if (value < 0) days = -days;
  DateParts p;
  CivilFromDays(days + kEpochDays, p.year, p.month, p.day);
  p.hour = static_cast<int>(msOfDay / 3600000);
  p.minute = static_cast<int>(msOfDay / 60000 % 60);
  p.second = static_cast<int>(msOfDay / 1000 % 60);
  p.millisecond = static_cast<int>(msOfDay % 1000);
  return p;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  const DateParts p = DecodeDateTime(value);
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = Lower(pattern[i]);
    size_t run = 1;
    while (i + run < pattern.size() && Lower(pattern[i + run]) == c) ++run;
    switch (c) {
      case 'y':
        // A run of y is consumed whole: three or more give the full year, fewer give two digits,
        // 2005 as "05".
        out += run >= 3 ? std::to_string(p.year) : TwoDigits(p.year % 100);
        i += run;
        continue;
      case 'm':
      case 'd':
      case 'h':
      case 'n':
      case 's': {
        const int v = c == 'm' ? p.month : c == 'd' ? p.day : c == 'h' ? p.hour : c == 'n' ? p.minute : p.second;
        // Letters go in pairs: "ddd" is a two-digit day followed by a one-digit one.
        const size_t take = run >= 2 ? 2 : 1;
        out += take == 2 ? TwoDigits(v) : std::to_string(v);
        i += take;
        continue;
      }
      default:
        // Copies the original character, not the lowered one, so literal capitals keep their case.
        out += pattern[i];
        ++i;
    }
  }
  return out;
}

bool ParseDate(std::string_view text, TDateTime& value) {
  text = Trim(text);
  size_t pos = 0;
  int d = 0, m = 0, y = 0;
  if (!ReadNumber(text, pos, 2, d) || pos >= text.size() || text[pos++] != '.') return false;
  if (!ReadNumber(text, pos, 2, m) || pos >= text.size() || text[pos++] != '.') return false;
  const size_t yearStart = pos;
  if (!ReadNumber(text, pos, 4, y) || pos != text.size()) return false;
  // The century depends on how many digits were typed: "49" becomes 2049 and "50" becomes 1950,
  // but "0049" stays year 49.
  if (pos - yearStart <= 2) y += y < 50 ? 2000 : 1900;
  // The month is checked before DaysInMonth uses it as an array index.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  DateParts parts;
  parts.year = y, parts.month = m, parts.day = d;
  value = EncodeDateTime(parts);
  return true;
}

bool ParseTime(std::string_view text, TDateTime& value) {
  text = Trim(text);
  size_t pos = 0;
  int h = 0, n = 0, s = 0, ms = 0;
  if (!ReadNumber(text, pos, 2, h) || pos >= text.size() || text[pos++] != ':') return false;
  if (!ReadNumber(text, pos, 2, n)) return false;
  if (pos < text.size()) {
    if (text[pos++] != ':' || !ReadNumber(text, pos, 2, s)) return false;
    if (pos < text.size()) {
      const size_t msStart = pos + 1;
      if (text[pos++] != '.' || !ReadNumber(text, pos, 3, ms) || pos != text.size()) return false;
      // Scales a short fraction to milliseconds: ".5" reads 5 from one digit and is multiplied
      // twice, giving 500.
      for (size_t k = pos - msStart; k < 3; ++k) ms *= 10;
    }
  }
  if (h > 23 || n > 59 || s > 59) return false;
  value = (((h * 60.0 + n) * 60.0 + s) * 1000.0 + ms) / static_cast<double>(kMsPerDay);
  return true;
}

bool ParseDateTime(std::string_view text, TDateTime& value) {
  text = Trim(text);
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    return text.find(':') != std::string_view::npos ? ParseTime(text, value) : ParseDate(text, value);
  }
  TDateTime date = 0, time = 0;
  if (!ParseDate(text.substr(0, blank), date) || !ParseTime(text.substr(blank + 1), time)) return false;
  // Follows the sign rule of EncodeDateTime: 29.12.1899 06:00 is -1 - 0.25 = -1.25.
  value = date < 0 ? date - time : date + time;
  return true;
}

}  // namespace pk
