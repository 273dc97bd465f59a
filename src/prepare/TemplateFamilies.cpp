// The rows of the template families. A new family is a row of kFamilies (with its kinds and their
// placeholders), its value of TemplateFamily in the catalogue, and its sample templates.
#include "prepare/TemplateFamilies.h"

#include "prepare/ArmRawFile.h"
#include "prepare/RunContext.h"
#include "prepare/TemplatePatch.h"
#include "util/DateTime.h"
#include "util/NumberText.h"

namespace pk {
namespace {

using K = TemplateKind;
using enum KindOutput;

constexpr TDateTime kTaeEndOffset = 7.0 / 120.0;  // 84 minutes

std::string Number(unsigned value) { return std::to_string(value); }
std::string Minute(TDateTime t) { return FormatDateTime("dd.mm.yyyy hh:nn", t); }

constexpr Placeholder kStationIndex{"STIND", [](const RunContext& c) { return Number(c.Station.StationInd); }};
constexpr Placeholder kObservationMinute{"YYMMDDHHNN", [](const RunContext& c) { return Minute(c.ObservationTime); }};
constexpr Placeholder kDayHour{"XXXD", [](const RunContext& c) { return c.DayHourGroup; }};

// The pass's time in numbers, in the INFO file after the station's place.
constexpr Placeholder kYear{"YYYY-S", [](const RunContext& c) { return Number(c.PassYear); }};
constexpr Placeholder kMonth{"M-S", [](const RunContext& c) { return Number(c.PassMonth); }};
constexpr Placeholder kDay{"D-S", [](const RunContext& c) { return Number(c.PassDay); }};
constexpr Placeholder kHour{"H-S", [](const RunContext& c) { return Number(c.PassHour); }};
constexpr Placeholder kMinute{"N-S", [](const RunContext& c) { return Number(c.PassMinute); }};

// The station's place in the INFO file: the Telegram family names it in HI placeholders, EOL in LO ones.
constexpr Placeholder kTelegramInfo[] = {
    kStationIndex,
    {"LONHI", [](const RunContext& c) { return RealToStr(c.Station.StationLon, 5, 5); }},
    {"LATHI", [](const RunContext& c) { return RealToStr(c.Station.StationLat, 5, 5); }},
    kYear,
    kMonth,
    kDay,
    kHour,
    kMinute,
};
constexpr Placeholder kEolInfo[] = {
    kStationIndex,
    {"LONLO", [](const RunContext& c) { return RealToStr(c.Station.StationLon, 5, 5); }},
    {"LATLO", [](const RunContext& c) { return RealToStr(c.Station.StationLat, 5, 5); }},
    kYear,
    kMonth,
    kDay,
    kHour,
    kMinute,
};

constexpr Placeholder kRawData[] = {
    kStationIndex,
    kObservationMinute,
    {"LONLO", [](const RunContext& c) { return RealToStr(c.Station.StationLon, 5, 0); }},
    {"LATLO", [](const RunContext& c) { return RealToStr(c.Station.StationLat, 5, 0); }},
};
constexpr Placeholder kTae[] = {
    kStationIndex,
    // The longer placeholder first, or the shorter one would take its first ten letters.
    {"YYMMDDHHNNE", [](const RunContext& c) { return Minute(c.ObservationTime + kTaeEndOffset); }},
    kObservationMinute,
};
constexpr Placeholder kKn[] = {
    kStationIndex,
    kDayHour,
    {"XXXM", [](const RunContext& c) { return c.ReleaseTimeGroup; }},
};
constexpr Placeholder kLayers[] = {kStationIndex, kDayHour};
constexpr Placeholder kProfile[] = {
    kStationIndex,
    {"DDMMYYYY", [](const RunContext& c) { return FormatDateTime("dd.mm.yyyy", c.ObservationTime); }},
    {"HH:NN", [](const RunContext& c) { return FormatDateTime("hh:nn", c.ObservationTime); }},
};

// Order matters: the first part found decides, so ".RAW" takes ".RAWDATA" names in the Telegram
// family and ".LAYER" takes ".LAYERS" names in the EOL family. The raw data is left out of pass 2,
// the ground layer out of pass 3.
constexpr KindRow kTelegramKinds[] = {
    {K::Tu, ".TU", {}, 0, EntryName},
    {K::Crd, ".CRD", {}, 0, EntryName},
    {K::Info, ".INFO", kTelegramInfo, 0, EntryName},
    {K::RawData, ".RAW", kRawData, 2, EntryName},
    {K::Tae, ".TAE", kTae, 0, EntryName},
    {K::Kn, ".KN", kKn, 0, EntryName},
    {K::Points, ".SP", {}, 0, EntryName},
    {K::GroundLayer, ".GROUND", kLayers, 3, EntryName},
    {K::Layers, ".LAYERS", kLayers, 0, EntryName},
    {K::Profile, ".PROF", kProfile, 0, EntryName},
};
constexpr KindRow kEolKinds[] = {
    {K::Tu, ".TU", {}, 0, EntryName},
    {K::Crd, ".CRD", {}, 0, EntryName},
    {K::Info, ".INFO", kEolInfo, 0, EntryName},
    {K::RawData, ".RAWDATA", kRawData, 2, EntryName},
    {K::Tae, ".TAE", kTae, 0, EntryName},
    {K::Kn, ".KN", kKn, 0, EntryName},
    {K::Points, ".SPOINTS", {}, 0, EntryName},
    {K::GroundLayer, ".GLAYER", kLayers, 3, EntryName},
    {K::Layers, ".LAYER", kLayers, 0, EntryName},
};
constexpr KindRow kArmKinds[] = {
    {K::Result, ".EDT", {}, 0, PassResult},
    {K::RawFile, ".STG", {}, 0, PassRaw},
};

// In the order the check compares an archive with the other families.
constexpr FamilyRow kFamilies[] = {
    {TemplateFamily::Telegram, "Телеграмма", "testt", FamilyHandler::TextPatcher, &PatchTelegramTemplate,
     kTelegramKinds},
    {TemplateFamily::Eol, "АП \"ЭОЛ\"", "teste", FamilyHandler::TextPatcher, &PatchEolTemplate, kEolKinds},
    {TemplateFamily::Arm, "АРМ Аэролога", "testa", FamilyHandler::ArmRawFile, &ProcessArmEntry, kArmKinds},
};

}  // namespace

std::span<const FamilyRow> AllFamilies() { return kFamilies; }

const FamilyRow* FamilyOf(TemplateFamily family) {
  for (const FamilyRow& row : kFamilies)
    if (row.TemplateFamily == family) return &row;
  return nullptr;
}

const KindRow* KindOf(const FamilyRow& family, TemplateKind kind) {
  for (const KindRow& row : family.kinds)
    if (row.kind == kind) return &row;
  return nullptr;
}

const KindRow* RecogniseKind(const FamilyRow& family, std::string_view upperName) {
  for (const KindRow& row : family.kinds)
    if (upperName.find(row.namePart) != std::string_view::npos) return &row;
  return nullptr;
}

std::optional<TemplateKind> RecogniseTemplate(TemplateFamily family, std::string_view upperName) {
  const FamilyRow* row = FamilyOf(family);
  const KindRow* kind = row ? RecogniseKind(*row, upperName) : nullptr;
  if (!kind) return std::nullopt;
  return kind->kind;
}

std::string_view TemplateNamePart(TemplateFamily family, TemplateKind kind) {
  const FamilyRow* row = FamilyOf(family);
  const KindRow* k = row ? KindOf(*row, kind) : nullptr;
  return k ? k->namePart : std::string_view{};
}

std::string_view TemplatePrefix(TemplateFamily family) {
  const FamilyRow* row = FamilyOf(family);
  return row ? row->prefix : std::string_view{};
}

}  // namespace pk
