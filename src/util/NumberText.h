// Numbers as text by fixed rules, whatever the user's regional settings.
#pragma once

#include <cstdint>
#include <string>

namespace pk {

// Fixed-point text with `decimals` digits after a "." (0..255), rounded half away from zero on
// the number's first 18 significant digits; no padding, whatever `width` says.
std::string RealToStr(double x, int width, int decimals);
// Decimal text padded with zeros to `width` (0..255); "/" repeated `width` times when it does
// not fit.
std::string IntToZeroStr(int64_t n, int width);

}  // namespace pk
