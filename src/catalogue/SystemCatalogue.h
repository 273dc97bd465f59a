// The fixed catalogue of the eleven sounding-system codes and everything a code implies: the
// rest of the program reads a code's row here instead of comparing codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pk {

using SystemCode = uint8_t;

enum class Resolution { None, High, Low };
enum class TemplateFamily { None, Telegram, Eol, Arm };

// Paths below are relative to WorkRoot, with '/' standing for the platform's separator. In an
// output path a part in braces is a date pattern of FormatDateTime, filled from the pass's
// observation time; in the coder's source folder the braces are the coding program's own and
// stay as they are. An empty path means the code has none.
struct SystemEntry {
  SystemCode code;
  std::string_view configSuffix;  // "cnf." + suffix names the staged configuration folder
  int listRow;                    // row of the system list
  Resolution resolution;
  TemplateFamily family;
  std::string_view outputFolder;   // folder under WorkRoot receiving the demonstration data
  std::string_view outputPath;     // a pass's OutputBase: a name stem, or the ".edt" result file
  std::string_view rawPath;        // a pass's RawFilePath (the ".stg" raw file)
  std::string_view coderSource;    // the coding program's input folder ("src" of arvk2bfr.cnf)
  std::string_view clearingTitle;  // shown while the previous output is deleted
  int observationMinute;           // minutes after 00:00 UTC of the first pass's sounding
  std::string_view infoExtraLine;  // appended to every written template named "...INFO..."
};

inline constexpr int kListRowCount = 7;
inline constexpr SystemCode kMaxSystemCode = 10;

// Row texts of the system list, in display order (UTF-8).
std::string_view RowText(int row);

// Sample archive prefix of a family: "testt", "teste", "testa"; empty for None.
std::string_view TemplatePrefix(TemplateFamily family);

std::optional<SystemEntry> SystemByCode(unsigned code);
// The row of a code, or for a code outside 0..10 a blank row: no family, every text empty.
SystemEntry SystemRow(unsigned code);
int RowForCode(SystemCode code);  // code must be 0..10
std::optional<SystemCode> DefaultCodeForRow(int row);
std::optional<SystemCode> CodeForRow(int row, bool highResolution);

}  // namespace pk
