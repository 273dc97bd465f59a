// The rules by which a pass treats an entry: its kind, whether it is written on the pass, where
// it goes and which placeholders it gets. The handlers apply them; the check reports them.
#include "prepare/EntryDecision.h"

#include "files/ConfinedTree.h"
#include "util/DateTime.h"
#include "util/NumberText.h"
#include "util/SystemError.h"

namespace pk {
namespace {

constexpr TDateTime kTaeEndOffset = 7.0 / 120.0;  // 84 minutes

}  // namespace

bool IsInFolder(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

EntryDecision DecideEntry(TemplateFamily family, uint16_t pass, std::string_view upperName) {
  EntryDecision d;
  if (family == TemplateFamily::Arm) {
    if (!IsSafeEntryName(upperName)) d.fate = EntryFate::UnsafeName;
    else
      for (ArmPart part : kArmParts)
        if (!d.arm && upperName.find(ArmNamePart(part)) != std::string_view::npos) d.arm = part;
    if (d.arm) d.fate = EntryFate::Written;
    return d;
  }
  d.kind = RecogniseTemplate(family, upperName);
  if (IsInFolder(upperName)) d.fate = EntryFate::InFolder;
  else if ((d.kind == TemplateKind::RawData && pass == 2) || (d.kind == TemplateKind::GroundLayer && pass == 3))
    d.fate = EntryFate::Dropped;
  else if (!d.kind) d.fate = EntryFate::NoKind;
  else if (!IsSafeEntryName(upperName)) d.fate = EntryFate::UnsafeName;
  else d.fate = EntryFate::Written;
  return d;
}

std::string FolderRefusal(TemplateFamily family, std::string_view entryName) {
  if (family != TemplateFamily::Telegram && family != TemplateFamily::Eol) return {};
  if (!IsInFolder(entryName)) return {};
  return "Файл \"" + std::string(entryName) + "\" лежит в папке архива." + CR +
         "Файлы примера должны лежать в корне архива, без папок: упакуйте сами файлы, а не папку с ними.";
}

bool SampleFilePresent(const RunContext& ctx, std::string_view extension) {
  const std::string path = ctx.TemplateBase + std::string(extension);
  int error = 0;
  const TreeEntry there = ctx.Tree->Inspect(path, &error);
  if (there == TreeEntry::Unknown) ThrowFileError("Cannot open file", path, error);
  return there == TreeEntry::File;
}

std::string EntryOutputPath(const EntryDecision& decision, std::string_view upperName, const RunContext& ctx) {
  if (decision.arm) return *decision.arm == ArmPart::Result ? ctx.OutputBase : ctx.RawFilePath;
  const std::string name(upperName);
  const auto at = name.find(kNamePlaceholder);
  if (at == std::string::npos) return ctx.OutputBase + name;
  return name.substr(0, at) + ctx.OutputBase + name.substr(at + kNamePlaceholder.size());
}

std::vector<Replacement> TemplateReplacements(TemplateFamily family, TemplateKind kind, const RunContext& ctx) {
  if (kind == TemplateKind::Tu || kind == TemplateKind::Crd || kind == TemplateKind::Points) return {};
  const StationData& st = ctx.Station;
  const auto stamp = [](std::string_view pattern, TDateTime t) { return FormatDateTime(pattern, t); };
  std::vector<Replacement> r{{"STIND", std::to_string(st.StationInd)}};
  switch (kind) {
    case TemplateKind::Info:
      if (family == TemplateFamily::Eol) {
        r.push_back({"LONLO", RealToStr(st.StationLon, 5, 5)});
        r.push_back({"LATLO", RealToStr(st.StationLat, 5, 5)});
      } else {
        r.push_back({"LONHI", RealToStr(st.StationLon, 5, 5)});
        r.push_back({"LATHI", RealToStr(st.StationLat, 5, 5)});
      }
      r.push_back({"YYYY-S", std::to_string(ctx.PassYear)});
      r.push_back({"M-S", std::to_string(ctx.PassMonth)});
      r.push_back({"D-S", std::to_string(ctx.PassDay)});
      r.push_back({"H-S", std::to_string(ctx.PassHour)});
      r.push_back({"N-S", std::to_string(ctx.PassMinute)});
      break;
    case TemplateKind::RawData:
      r.push_back({"YYMMDDHHNN", stamp("dd.mm.yyyy hh:nn", ctx.ObservationTime)});
      r.push_back({"LONLO", RealToStr(st.StationLon, 5, 0)});
      r.push_back({"LATLO", RealToStr(st.StationLat, 5, 0)});
      break;
    case TemplateKind::Tae:
      // The longer placeholder first, or the shorter one would take its first ten letters.
      r.push_back({"YYMMDDHHNNE", stamp("dd.mm.yyyy hh:nn", ctx.ObservationTime + kTaeEndOffset)});
      r.push_back({"YYMMDDHHNN", stamp("dd.mm.yyyy hh:nn", ctx.ObservationTime)});
      break;
    case TemplateKind::Kn:
      r.push_back({"XXXD", ctx.DayHourGroup});
      r.push_back({"XXXM", ctx.ReleaseTimeGroup});
      break;
    case TemplateKind::GroundLayer:
    case TemplateKind::Layers:
      r.push_back({"XXXD", ctx.DayHourGroup});
      break;
    case TemplateKind::Profile:
      r.push_back({"DDMMYYYY", stamp("dd.mm.yyyy", ctx.ObservationTime)});
      r.push_back({"HH:NN", stamp("hh:nn", ctx.ObservationTime)});
      break;
    default:
      break;
  }
  return r;
}

std::string ApplyReplacements(std::string text, const std::vector<Replacement>& replacements,
                              std::vector<size_t>* counts) {
  if (counts) counts->assign(replacements.size(), 0);
  for (size_t i = 0; i < replacements.size(); ++i) {
    const Replacement& r = replacements[i];
    // A placeholder the template does not hold costs no copy of it.
    const size_t first = text.find(r.placeholder);
    if (first == std::string::npos) continue;
    if (counts)
      for (size_t at = first; at != std::string::npos; at = text.find(r.placeholder, at + r.placeholder.size()))
        ++(*counts)[i];
    text = ReplaceAll(text, r.placeholder, r.value);
  }
  return text;
}

std::vector<TemplateKind> FamilyKinds(TemplateFamily family) {
  std::vector<TemplateKind> kinds;
  for (TemplateKind k :
       {TemplateKind::Tu, TemplateKind::Crd, TemplateKind::Info, TemplateKind::RawData, TemplateKind::Tae,
        TemplateKind::Kn, TemplateKind::Points, TemplateKind::GroundLayer, TemplateKind::Layers, TemplateKind::Profile})
    if (!TemplateNamePart(family, k).empty()) kinds.push_back(k);
  return kinds;
}

std::vector<std::string_view> FamilyPlaceholders(TemplateFamily family) {
  std::vector<std::string_view> all;
  const RunContext none;
  for (TemplateKind k : FamilyKinds(family))
    for (const Replacement& r : TemplateReplacements(family, k, none)) {
      bool known = false;
      for (std::string_view p : all) known = known || p == r.placeholder;
      if (!known) all.push_back(r.placeholder);
    }
  return all;
}

}  // namespace pk
