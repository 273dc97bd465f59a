// Numbers as text: the fixed-point and zero-padded forms of the run and the staging.
#include "util/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pk {

std::string RealToStr(double x, int width, int decimals) {
  (void)width;  // the padding is trimmed away again, so the width never shows
  if (decimals < 0) decimals = 0;
  if (decimals > 255) decimals = 255;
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
    digits.append(static_cast<const char*>(buf) + 2, e);
    intDigits = exponent + 1;
    if (static_cast<int>(digits.size()) < intDigits) digits.append(static_cast<size_t>(intDigits) - digits.size(), '0');
  }

  const size_t keep = static_cast<size_t>(intDigits) + static_cast<size_t>(decimals);
  if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
  const bool roundUp = digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) {
    size_t i = keep;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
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
  if (text.size() > w) return std::string(w, '/');
  return std::string(w - text.size(), '0') + text;
}

}  // namespace pk
