// Text templates: kind by name, placeholders by kind, output name by the pass.
#include "prepare/TemplatePatch.h"

#include <array>

#include "util/CodePage.h"
#include "util/Errors.h"
#include "platform/Platform.h"
#include "prepare/PassSchedule.h"
#include "util/Helpers.h"

namespace pk {
namespace {

struct NamePart {
  TemplateKind kind;
  std::string_view eol;  // empty: the family has no such kind
  std::string_view telegram;
};

// Order matters: the first part found decides, so ".RAW" takes ".RAWDATA" names in the
// Telegram family and ".LAYER" takes ".LAYERS" names in the EOL family.
constexpr std::array<NamePart, 10> kNameParts{{
    {TemplateKind::Tu, ".TU", ".TU"},
    {TemplateKind::Crd, ".CRD", ".CRD"},
    {TemplateKind::Info, ".INFO", ".INFO"},
    {TemplateKind::RawData, ".RAWDATA", ".RAW"},
    {TemplateKind::Tae, ".TAE", ".TAE"},
    {TemplateKind::Kn, ".KN", ".KN"},
    {TemplateKind::Points, ".SPOINTS", ".SP"},
    {TemplateKind::GroundLayer, ".GLAYER", ".GROUND"},
    {TemplateKind::Layers, ".LAYER", ".LAYERS"},
    {TemplateKind::Profile, "", ".PROF"},
}};

constexpr std::string_view kNamePlaceholder = "XX.XX.XXXX-XX.XX";
constexpr int kNoSuchPath = 2;                    // the "not found" number on both platforms
constexpr TDateTime kTaeEndOffset = 7.0 / 120.0;  // 84 minutes

bool PatchTemplate(RunContext& ctx, TemplateFamily family) {
  ctx.EntryContent.assign(ctx.RunBuffer.view());
  ctx.EntryName = AsciiUpper(ctx.EntryName);
  const auto kind = RecogniseTemplate(family, ctx.EntryName);
  if (kind == TemplateKind::RawData && ctx.PassNumber == 2) return false;
  if (kind == TemplateKind::GroundLayer && ctx.PassNumber == 3) return false;
  if (!kind) return false;
  if (!IsSafeEntryName(ctx.EntryName)) return false;
  if (*kind == TemplateKind::Tu || *kind == TemplateKind::Crd || *kind == TemplateKind::Points) return true;

  const StationData& st = ctx.Station;
  // A placeholder the template does not hold costs no copy of it.
  const auto replace = [&ctx](std::string_view placeholder, const std::string& value) {
    if (ctx.EntryContent.find(placeholder) != std::string::npos)
      ctx.EntryContent = ReplaceAll(ctx.EntryContent, placeholder, value);
  };
  const auto stamp = [](std::string_view pattern, TDateTime t) { return FormatDateTime(pattern, t); };

  replace("STIND", std::to_string(st.StationInd));
  switch (*kind) {
    case TemplateKind::Info:
      if (family == TemplateFamily::Eol) {
        replace("LONLO", RealToStr(st.StationLon, 5, 5));
        replace("LATLO", RealToStr(st.StationLat, 5, 5));
      } else {
        replace("LONHI", RealToStr(st.StationLon, 5, 5));
        replace("LATHI", RealToStr(st.StationLat, 5, 5));
      }
      replace("YYYY-S", std::to_string(ctx.PassYear));
      replace("M-S", std::to_string(ctx.PassMonth));
      replace("D-S", std::to_string(ctx.PassDay));
      replace("H-S", std::to_string(ctx.PassHour));
      replace("N-S", std::to_string(ctx.PassMinute));
      break;
    case TemplateKind::RawData:
      replace("YYMMDDHHNN", stamp("dd.mm.yyyy hh:nn", ctx.ObservationTime));
      replace("LONLO", RealToStr(st.StationLon, 5, 0));
      replace("LATLO", RealToStr(st.StationLat, 5, 0));
      break;
    case TemplateKind::Tae:
      // The longer placeholder first, or the shorter one would take its first ten letters.
      replace("YYMMDDHHNNE", stamp("dd.mm.yyyy hh:nn", ctx.ObservationTime + kTaeEndOffset));
      replace("YYMMDDHHNN", stamp("dd.mm.yyyy hh:nn", ctx.ObservationTime));
      break;
    case TemplateKind::Kn:
      replace("XXXD", ctx.DayHourGroup);
      replace("XXXM", ctx.ReleaseTimeGroup);
      break;
    case TemplateKind::GroundLayer:
    case TemplateKind::Layers:
      replace("XXXD", ctx.DayHourGroup);
      break;
    case TemplateKind::Profile:
      replace("DDMMYYYY", stamp("dd.mm.yyyy", ctx.ObservationTime));
      replace("HH:NN", stamp("hh:nn", ctx.ObservationTime));
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

std::optional<TemplateKind> RecogniseTemplate(TemplateFamily family, std::string_view upperName) {
  for (const auto& part : kNameParts) {
    const std::string_view p = family == TemplateFamily::Eol ? part.eol : part.telegram;
    if (!p.empty() && upperName.find(p) != std::string_view::npos) return part.kind;
  }
  return std::nullopt;
}

std::string ReplaceAll(std::string_view text, std::string_view placeholder, std::string_view value) {
  if (placeholder.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
    out.append(text.substr(from, at - from));
    out.append(value);
    from = at + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

bool IsSafeEntryName(std::string_view name) {
  if (name.empty()) return true;
  if (name.front() == '/' || name.front() == '\\') return false;
  if (name.find(':') != std::string_view::npos) return false;  // "C:" or a stream name
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string_view part =
        name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

bool PatchEolTemplate(RunContext& ctx) { return PatchTemplate(ctx, TemplateFamily::Eol); }
bool PatchTelegramTemplate(RunContext& ctx) { return PatchTemplate(ctx, TemplateFamily::Telegram); }

std::string PatchedTemplatePath(const RunContext& ctx) {
  const std::string name = AsciiUpper(ctx.EntryName);
  const auto at = name.find(kNamePlaceholder);
  if (at == std::string::npos) return ctx.OutputBase + name;
  return name.substr(0, at) + ctx.OutputBase + name.substr(at + kNamePlaceholder.size());
}

void WritePatchedTemplate(RunContext& ctx) {
  const std::string path = PatchedTemplatePath(ctx);
  const std::string upper = AsciiUpper(ctx.EntryName);
  // A folder part in front of the name placeholder makes the path relative to wherever the
  // program runs; that file could not be created where the processing software keeps it.
  const std::string folder = ParentPart(ctx.OutputBase);
  if (path.compare(0, folder.size(), folder) != 0) ThrowFileError("Cannot create file", path, kNoSuchPath);

  // The lines are added to the entry's own content, which is not used again: no second copy.
  std::string& bytes = ctx.EntryContent;
  const std::string_view extra = SystemByCodeOrBlank(ctx.SystemCode).InfoExtraLine;
  if (!extra.empty() && upper.find("INFO") != std::string::npos) bytes += extra;
  if (ctx.PassNumber == 3 && upper.find("TAE3") != std::string::npos)
    bytes += Utf8ToCp1251("ЛОПНУЛА ОБОЛОЧКА\rН.Н.НАБЛЮДАТЕЛЬ\r\n");
  ctx.Tree->WriteFile(path, bytes, ConfinedTree::Durability::Regenerable);
}

}  // namespace pk
