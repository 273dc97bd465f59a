// The component's message texts hold at most one placeholder, "%s" for a name or "%d" for a
// disk number; only the component's own files include this header.
#pragma once

#include <cstdint>
#include <string>

namespace pk {

// The pattern with its "%s" replaced by `value`.
inline std::string Substitute(const char* pattern, const std::string& value) {
  std::string out(pattern);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// The pattern with its "%d" replaced by `value`.
inline std::string Substitute(const char* pattern, int32_t value) {
  std::string out(pattern);
  const size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(value));
  return out;
}

}  // namespace pk
