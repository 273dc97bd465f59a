// Fuzzes the height file's text reader: any bytes give a value or nothing, never a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "prepare/HeightFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto value = pk::ParseHeightText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (value && !std::isfinite(*value)) __builtin_trap();
  return 0;
}
