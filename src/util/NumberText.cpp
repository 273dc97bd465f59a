// Numbers as text: the fixed-point and zero-padded forms of the run and the staging, and the
// settings file's reading and writing of numbers.
#include "util/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace pk {

// The value is first written out as a string of decimal digits, then cut and rounded on that
// string, so a carry is plain text work. For 2.675 with 2 decimals the digits are
// 267499999999999982, the fourth is 4, and the result is "2.67".
std::string RealToStr(double x, int width, int decimals) {
  (void)width;  // the padding is trimmed away again, so the width never shows
  // Out-of-range counts are clamped rather than refused; the lower bound also keeps the conversion
  // to size_t below from wrapping.
  if (decimals < 0) decimals = 0;
  if (decimals > 255) decimals = 255;
  // NaN and the infinities have no digits to collect, so they must leave before the formatting.
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";

  // The magnitude as 18 decimal digits from its leading digit (from the units digit below 10);
  // the rounding below works on these digits, not on the exact binary value.
  const double magnitude = std::fabs(x);
  std::string digits;
  int intDigits = 0;  // how many of `digits` stand before the decimal point
  char buf[64];
  if (magnitude < 10) {
    std::snprintf(buf, sizeof buf, "%.17f", magnitude);
    // "d.ddd...": one units digit, unless the 18-digit rounding carried into a tens digit.
    const char* dot = std::strchr(buf, '.');
    intDigits = static_cast<int>(dot - buf);
    digits = std::string(static_cast<const char*>(buf), dot) + std::string(dot + 1);
  } else {
    std::snprintf(buf, sizeof buf, "%.17e", magnitude);
    const char* e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1);
    digits.assign(1, buf[0]);
    // Skips the leading digit and the point, so `digits` holds the 18 digits alone.
    digits.append(static_cast<const char*>(buf) + 2, e);
    intDigits = exponent + 1;
    // From 1e18 upwards the integer part is longer than the 18 digits. 1e20 has 21 integer digits,
    // so three zeros are added, which keeps `intDigits` within the string.
    if (static_cast<int>(digits.size()) < intDigits) digits.append(static_cast<size_t>(intDigits) - digits.size(), '0');
  }

  const size_t keep = static_cast<size_t>(intDigits) + static_cast<size_t>(decimals);
  // The digit just past the kept ones decides the rounding, so it must exist; a padded zero there
  // rounds down.
  if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
  const bool roundUp = digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) {
    // The carry runs left over nines, turning each into 0, and stops at the first digit that can
    // simply be raised.
    size_t i = keep;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
      // Every kept digit was 9, so the number gains an integer digit: 9.996 with 2 decimals goes
      // from "999" to "1000", and with `intDigits` now 2 it reads "10.00".
      digits.insert(digits.begin(), '1');
      ++intDigits;
    }
  }
  std::string intPart = digits.substr(0, static_cast<size_t>(intDigits));
  const size_t firstNonZero = intPart.find_first_not_of('0');
  intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
  std::string text = x < 0 ? "-" : "";
  text += intPart;
  if (decimals > 0) text.append(".").append(digits, static_cast<size_t>(intDigits));
  return text;
}

std::string IntToZeroStr(int64_t n, int width) {
  if (width < 0) width = 0;
  if (width > 255) width = 255;
  const std::string text = std::to_string(n);
  const auto w = static_cast<size_t>(width);
  // The sign counts towards the width. With width 3, 7 gives "007" and 1234 gives "///".
  if (text.size() > w) return std::string(w, '/');
  return std::string(w - text.size(), '0') + text;
}

// Sign, base prefix and digits are taken off in that order, so "-$10" is -16. Blanks after the
// number are refused, because the conversion must end exactly at the end of the text.
std::optional<int32_t> ParseInteger(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  // An unsigned target accepts no minus sign, so a second sign after the one removed above fails
  // here.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  if (base == 16) {
    // Hexadecimal text names the 32-bit pattern, as the platform's conversion reads it:
    // $FFFFFFFF is -1.
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    // Negation wraps in 32 bits: "-$1" becomes 0xFFFFFFFF, which is -1.
    const auto bits = static_cast<uint32_t>(negative ? 0u - static_cast<uint32_t>(magnitude) : magnitude);
    return static_cast<int32_t>(bits);
  }
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
  if (negative ? magnitude > 0x80000000ull : magnitude > 0x7FFFFFFFull) return std::nullopt;
  // Negated in 64 bits, since 2147483648 itself does not fit an int32_t.
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

// The grammar is checked by hand before the conversion, which would otherwise also accept words
// such as "inf" and "nan". FloatToGeneralText's "NAN" and "INF" are therefore not read back.
std::optional<double> ParseFloat(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  size_t i = 0, mantissaDigits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++mantissaDigits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++mantissaDigits;
  }
  // Digits on either side of the point are enough, so "5." and ".5" pass while "." alone does not.
  if (mantissaDigits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t expStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
    if (i == expStart) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars takes no '+' and no lone trailing '.', so hand it a tidy copy.
  std::string tidy(text);
  if (tidy.front() == '.') tidy.insert(tidy.begin(), '0');
  double value = 0;
  const auto [ptr, ec] = std::from_chars(tidy.data(), tidy.data() + tidy.size(), value);
  if (ptr != tidy.data() + tidy.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return std::nullopt;
  }
  // A number beyond the range of a double, such as 1e999, gives nothing rather than an infinity.
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  return negative ? -value : value;
}

// Formats once in scientific form, then lays the digits out again according to the exponent.
// Rounding to 15 significant digits hides binary noise: 0.1 + 0.2 gives "0.3".
std::string FloatToGeneralText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Also catches negative zero, which is thus written without a sign.
  if (value == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);
  // buf: [-]d.dddddddddddddde[+-]xx
  std::string text = buf;
  const size_t ePos = text.find('e');
  const int exponent = std::atoi(text.c_str() + ePos + 1);
  const bool negative = text[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < ePos; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Exponents from -5 to 14 are written out in full: 0.00001 stays as it is, while 1e15 becomes
  // "1E15".
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out += exponent < 0 ? "E-" : "E";
    // Going through the integer drops the zero that printf pads the exponent with: "e-07" becomes
    // "E-7".
    out += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    out += "0.";
    // The exponent counts the "0" before the point too, so 0.00025 (exponent -4) needs three
    // zeros.
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    const auto intLen = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intLen) {
      out += digits;
      // Puts back trailing zeros trimmed above that belong to the integer part: 1200 has digits
      // "12" and `intLen` 4.
      out.append(intLen - digits.size(), '0');
    } else {
      out.append(digits, 0, intLen).append(".").append(digits, intLen);
    }
  }
  return out;
}

}  // namespace pk
