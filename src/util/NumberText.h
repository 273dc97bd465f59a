// Numbers as text by fixed rules, whatever the user's regional settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pk {

// Fixed-point text with `decimals` digits after a "." (0..255), rounded half away from zero on
// the number's first 18 significant digits; no padding, whatever `width` says.
std::string RealToStr(double x, int width, int decimals);
// Decimal text padded with zeros to `width` (0..255); "/" repeated `width` times when it does
// not fit.
std::string IntToZeroStr(int64_t n, int width);

// The settings file's numbers. Reads give nothing for text that is not wholly a number.
// A signed 32-bit integer from decimal, "$" hex or "0x" hex text, blanks before it allowed;
// hexadecimal names the 32-bit pattern ($FFFFFFFF is -1).
std::optional<int32_t> ParseInteger(std::string_view text);
// A real number with "." as separator: [sign] digits [. digits] [e [sign] digits], blanks around.
std::optional<double> ParseFloat(std::string_view text);
// General format with up to 15 significant digits, "." as separator (1.5E-7, 1E20, 0.25).
std::string FloatToGeneralText(double value);

}  // namespace pk
