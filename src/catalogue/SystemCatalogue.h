// The fixed catalogue of the eleven sounding-system codes and what each code implies.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pk {

using SystemCode = uint8_t;

enum class Resolution { None, High, Low };
enum class TemplateFamily { None, Telegram, Eol, Arm };

struct SystemEntry {
  SystemCode code;
  std::string_view configSuffix;  // "cnf." + suffix names the staged configuration folder
  int listRow;                    // row of the system list
  Resolution resolution;
  TemplateFamily family;
  std::string_view outputFolder;  // folder under WorkRoot receiving the demonstration data
};

inline constexpr int kListRowCount = 7;
inline constexpr SystemCode kMaxSystemCode = 10;

// Row texts of the system list, in display order (UTF-8).
std::string_view RowText(int row);

// Sample archive prefix of a family: "testt", "teste", "testa"; empty for None.
std::string_view TemplatePrefix(TemplateFamily family);

std::optional<SystemEntry> SystemByCode(unsigned code);
int RowForCode(SystemCode code);  // code must be 0..10
std::optional<SystemCode> DefaultCodeForRow(int row);
std::optional<SystemCode> CodeForRow(int row, bool highResolution);

}  // namespace pk
