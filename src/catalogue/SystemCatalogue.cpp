// The catalogue is static data; the table is a dozen rows, so every lookup by row is a scan.
#include "catalogue/SystemCatalogue.h"

#include <array>

namespace pk {
namespace {

// Keeps one constant row per sounding-system code and finds it by code, by list row or by
// resolution. A lookup by code uses the code as the table index, which the compile-time check
// makes valid; a lookup by list row scans in table order and takes the first match. The texts in a
// returned row are views of string literals, so they outlive the copied row.
constexpr std::string_view kEolTitle = "Удаляются временные файлы демонстрационных примеров для АВК-ЭОЛ-М";
constexpr std::string_view kMarlTitle = "Удаляются временные файлы демонстрационных примеров для МАРЛ-А";
constexpr std::string_view kVectorTitle = "Удаляются временные файлы демонстрационных примеров для Вектор-М";
constexpr std::string_view kArmTitle = "Удаляются временные файлы демонстрационных примеров для АВК-АРМ Аэролога";

// The ARM software observes at 12:00, the others at 11:30.
constexpr int kAt1130 = 11 * 60 + 30, kAt1200 = 12 * 60;

// Within a list row the high-resolution code must stand before the low one, as 8 does before 9,
// because DefaultCodeForRow stops at the first match.
constexpr auto kCatalogue = std::to_array<SystemEntry>({
    {0, "eol", 4, Resolution::None, TemplateFamily::Eol, "eol",  //
     "eol/{yyyy}/{m}/{d.m.yyyy-h.n}", "", "eol/{yyyy/m}", kEolTitle, kAt1130, ""},
    {1, "ahi", 2, Resolution::High, TemplateFamily::Telegram, "eol",  //
     "eol/{yyyy}/{mm}/{d.m.yyyy-h.n}", "", "eol/{yyyy/mm}", kEolTitle, kAt1130, ""},
    {2, "alo", 2, Resolution::Low, TemplateFamily::Telegram, "eol",  //
     "eol/{yyyy}/{mm}/{d.m.yyyy-h.n}", "", "eol/{yyyy/mm}", kEolTitle, kAt1130, ""},
    {3, "mhi", 0, Resolution::High, TemplateFamily::Telegram, "apmarl",  //
     "apmarl/{yyyy}/{mm}/{d.m.yyyy-h.n}", "", "apmarl/{yyyy/mm}", kMarlTitle, kAt1130, ""},
    {4, "mlo", 0, Resolution::Low, TemplateFamily::Telegram, "apmarl",  //
     "apmarl/{yyyy}/{mm}/{d.m.yyyy-h.n}", "", "apmarl/{yyyy/mm}", kMarlTitle, kAt1130, ""},
    {5, "vhi", 1, Resolution::High, TemplateFamily::Telegram, "vector",  //
     "vector/archive/{yyyymmdd-hhnn}", "", "vector/archive/", kVectorTitle, kAt1130, ""},
    {6, "vlo", 1, Resolution::Low, TemplateFamily::Telegram, "vector",  //
     "vector/archive/{yyyymmdd-hhnn}", "", "vector/archive/", kVectorTitle, kAt1130, ""},
    {7, "vae", 3, Resolution::None, TemplateFamily::Eol, "vector",  //
     "vector/archive/{yyyymmdd-hhnn}", "", "vector/archive/", kVectorTitle, kAt1130, "RadioZondType:\t89\r\n"},
    {8, "arm", 5, Resolution::High, TemplateFamily::Arm, "arm",  //
     "arm/result/{yymm}/{yymmddhh}.edt", "arm/raw/{yymm}/{yymmddhh}.stg", "arm/", kArmTitle, kAt1200, ""},
    {9, "arl", 5, Resolution::Low, TemplateFamily::Arm, "arm",  //
     "arm/result/{yymm}/{yymmddhh}.edt", "arm/raw/{yymm}/{yymmddhh}.stg", "arm/", kArmTitle, kAt1200, ""},
    {10, "avp", 6, Resolution::None, TemplateFamily::None, "avp",  //
     "", "", "", "", kAt1130, ""},
});

// A code is its row's index, and a row's list row exists: the lookups below rely on both.
constexpr bool RowsAreWellFormed() {
  for (size_t i = 0; i < kCatalogue.size(); ++i)
    if (kCatalogue[i].SystemCode != i || kCatalogue[i].ListRow < 0 || kCatalogue[i].ListRow >= kListRowCount)
      return false;
  return true;
}
// A row out of place, or with a list row outside 0..6, stops the build here.
static_assert(RowsAreWellFormed());

// Indexed by ListRow, not by code: code 3 has list row 0 and so takes the first text. One text too
// few would still compile and leave the last one empty.
constexpr std::array<std::string_view, kListRowCount> kRowTexts{
    "МАРЛ-А    - Телеграмма", "Вектор-М - Телеграмма", "АВК - Телеграмма",    "Вектор-М - АП \"ЭОЛ\"",
    "АВК - АП \"ЭОЛ\"",       "АВК - АРМ Аэролога",    "АВК - \"Аэрология\"",
};

}  // namespace

std::string_view RowText(int row) { return row >= 0 && row < kListRowCount ? kRowTexts[row] : std::string_view{}; }

// Eleven rows give 10. The result is narrowed to uint8_t, so the table must not grow past 256
// rows.
const SystemCode kMaxSystemCode = kCatalogue.size() - 1;

std::span<const SystemEntry> AllSystems() { return kCatalogue; }

bool IsSystemCode(unsigned code) { return code < kCatalogue.size(); }

std::optional<SystemEntry> SystemByCode(unsigned code) {
  if (!IsSystemCode(code)) return std::nullopt;
  return kCatalogue[code];
}

// The blank row has code 0 and list row 0, like the real row of code 0; its empty ConfigSuffix
// tells the two apart, its code does not.
SystemEntry SystemByCodeOrBlank(unsigned code) {
  if (!IsSystemCode(code)) return {0, "", 0, Resolution::None, TemplateFamily::None, "", "", "", "", "", kAt1130, ""};
  return kCatalogue[code];
}

// For a value that is no code, at() throws std::out_of_range.
int RowForCode(SystemCode code) { return kCatalogue.at(code).ListRow; }

std::optional<SystemCode> DefaultCodeForRow(int row) {
  // The first code of a row in the table is its single or high-resolution code.
  for (const auto& e : kCatalogue)
    if (e.ListRow == row) return e.SystemCode;
  return std::nullopt;
}

// A row marked None matches neither request: list row 4 holds just code 0 and gives nothing here,
// while DefaultCodeForRow gives 0. List row 5 without high resolution gives 9.
std::optional<SystemCode> CodeForRow(int row, bool highResolution) {
  const Resolution wanted = highResolution ? Resolution::High : Resolution::Low;
  for (const auto& e : kCatalogue)
    if (e.ListRow == row && e.Resolution == wanted) return e.SystemCode;
  return std::nullopt;
}

}  // namespace pk
