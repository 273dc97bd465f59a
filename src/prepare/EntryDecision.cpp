// The rules by which a pass treats an entry: its kind, whether it is written on the pass, where
// it goes and which placeholders it gets. The handlers apply them; the check reports them.
#include "prepare/EntryDecision.h"

#include "archive/Zip.h"
#include "files/ConfinedTree.h"
#include "util/CodePage.h"
#include "util/DateTime.h"
#include "util/NumberText.h"
#include "util/Paths.h"
#include "util/SystemError.h"

namespace pk {
namespace {

constexpr TDateTime kTaeEndOffset = 7.0 / 120.0;  // 84 minutes

}  // namespace

bool IsInFolder(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

bool IsFolderEntry(std::string_view name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

std::string_view RootName(std::string_view name) {
  while (name.size() > 2 && name[0] == '.' && (name[1] == '/' || name[1] == '\\')) name.remove_prefix(2);
  return name;
}

EntryDecision DecideEntry(TemplateFamily family, uint16_t pass, std::string_view upperName) {
  EntryDecision d;
  if (IsFolderEntry(upperName)) {
    d.fate = EntryFate::FolderEntry;
    return d;
  }
  upperName = RootName(upperName);
  if (family == TemplateFamily::Arm) {
    if (!IsSafeEntryName(upperName)) d.fate = EntryFate::UnsafeName;
    else
      for (ArmPart part : kArmParts)
        if (!d.arm && upperName.find(ArmNamePart(part)) != std::string_view::npos) d.arm = part;
    if (d.arm) d.fate = EntryFate::Written;
    return d;
  }
  d.kind = RecogniseTemplate(family, upperName);
  // A note or any other file of no kind is not written, in a folder as at the root.
  if (IsInFolder(upperName)) d.fate = d.kind ? EntryFate::InFolder : EntryFate::NoKind;
  else if ((d.kind == TemplateKind::RawData && pass == 2) || (d.kind == TemplateKind::GroundLayer && pass == 3))
    d.fate = EntryFate::Dropped;
  else if (!d.kind) d.fate = EntryFate::NoKind;
  else if (!IsSafeEntryName(upperName)) d.fate = EntryFate::UnsafeName;
  else d.fate = EntryFate::Written;
  return d;
}

std::string FolderRefusal(TemplateFamily family, std::string_view entryName) {
  if (family != TemplateFamily::Telegram && family != TemplateFamily::Eol) return {};
  if (DecideEntry(family, 1, AsciiUpper(entryName)).fate != EntryFate::InFolder) return {};
  return "Файл \"" + std::string(entryName) + "\" лежит в папке архива." + CR +
         "Файлы примера должны лежать в корне архива, без папок: упакуйте сами файлы, а не папку с ними.";
}

bool InPassFolder(std::string_view path, const RunContext& ctx) { return path.starts_with(ParentPart(ctx.OutputBase)); }

std::string OutsideFolderRefusal(TemplateFamily family, std::string_view entryName, const RunContext& ctx) {
  if (family != TemplateFamily::Telegram && family != TemplateFamily::Eol) return {};
  const std::string upper = AsciiUpper(RootName(entryName));
  const EntryDecision d = DecideEntry(family, 1, upper);
  if (d.fate != EntryFate::Written) return {};
  const std::string path = EntryOutputPath(d, upper, ctx);
  if (InPassFolder(path, ctx)) return {};
  return "Файл \"" + std::string(entryName) + "\" получил бы имя вне папки прохода:" + CR + path + CR +
         "Имя файла примера должно начинаться с метки " + std::string(kNamePlaceholder) +
         ": уберите из архива копию или переименуйте файл.";
}

namespace {

std::string MethodName(uint16_t method) {
  switch (method) {
    case 1:
      return "Shrink";
    case 6:
      return "Implode";
    case 9:
      return "Deflate64";
    case 12:
      return "BZip2";
    case 14:
      return "LZMA";
    case 93:
      return "Zstandard";
    case 95:
      return "XZ";
    case 98:
      return "PPMd";
    case 99:
      return "AES (шифрование)";
    default:
      return "№" + std::to_string(method);
  }
}

}  // namespace

std::string LeftOutReason(ExtractFailure failure, uint16_t compressionMethod) {
  switch (failure) {
    case ExtractFailure::UnsupportedMethod:
      return "метод сжатия " + MethodName(compressionMethod) + " не поддерживается";
    case ExtractFailure::NoPassword:
      return "пароль не введён или неверен";
    case ExtractFailure::CrcDeclined:
      return "ошибка CRC, данные не взяты";
    case ExtractFailure::Cancelled:
      return "извлечение отменено";
    case ExtractFailure::Spanned:
      return "многотомный архив";
    case ExtractFailure::ReadError:
      return "архив не прочитан";
    case ExtractFailure::NotFound:
      return "запись не найдена";
    default:
      return "данные повреждены";
  }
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
