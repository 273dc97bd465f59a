// The fixed catalogue of the sounding-system codes and everything a code implies: the
// rest of the program reads a code's row here instead of comparing codes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pk {

using SystemCode = uint8_t;

enum class Resolution { None, High, Low };
// The family of a code's sample templates; its row (prepare/TemplateFamilies) says what it holds.
enum class TemplateFamily { None, Telegram, Eol, Arm };

// Paths below are relative to WorkRoot, with '/' standing for the platform's separator. In an
// output path a part in braces is a date pattern of FormatDateTime, filled from the pass's
// observation time; in the coder's source folder the braces are the coding program's own and
// stay as they are. An empty path means the code has none.
struct SystemEntry {
  pk::SystemCode SystemCode;      // qualified, like every member named after its type
  std::string_view ConfigSuffix;  // "cnf." + suffix names the staged configuration folder
  int ListRow;                    // row of the system list
  pk::Resolution Resolution;
  pk::TemplateFamily TemplateFamily;
  std::string_view OutputFolder;   // folder under WorkRoot receiving the demonstration data
  std::string_view OutputPath;     // a pass's OutputBase: a name stem, or the ".edt" result file
  std::string_view RawPath;        // a pass's RawFilePath (the ".stg" raw file)
  std::string_view CoderSource;    // the coding program's input folder ("src" of arvk2bfr.cnf)
  std::string_view ClearingTitle;  // shown while the previous output is deleted
  int ObservationMinute;           // minutes after 00:00 UTC of the first pass's sounding
  std::string_view InfoExtraLine;  // appended to every written template named "...INFO..."
};

inline constexpr int kListRowCount = 7;

// Every row in code order: the row of code c is element c. Iterate this instead of counting codes.
std::span<const SystemEntry> AllSystems();
// The largest code, the table's row count less one; for messages and checks that name the range.
extern const SystemCode kMaxSystemCode;
bool IsSystemCode(unsigned code);

// Row texts of the system list, in display order (UTF-8).
std::string_view RowText(int row);

// Nothing for a value that is no code: for checking a code read from outside.
std::optional<SystemEntry> SystemByCode(unsigned code);
// A blank row (no family, every text empty) for a value that is no code: for the run's steps,
// whose code was checked before the run began.
SystemEntry SystemByCodeOrBlank(unsigned code);
int RowForCode(SystemCode code);  // code must be a code (IsSystemCode)
std::optional<SystemCode> DefaultCodeForRow(int row);
std::optional<SystemCode> CodeForRow(int row, bool highResolution);

}  // namespace pk
