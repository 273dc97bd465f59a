// The rules by which a pass treats an entry: its kind, whether it is written on the pass, where
// it goes and which placeholders it gets. The handlers apply them; the check reports them.
#include "prepare/EntryDecision.h"

#include <algorithm>

#include "archive/Zip.h"
#include "files/ConfinedTree.h"
#include "util/CodePage.h"
#include "util/Paths.h"
#include "util/SystemError.h"

namespace pk {
bool IsInFolder(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

// The empty test comes first because back() on an empty view is undefined.
bool IsFolderEntry(std::string_view name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

// The result is a view into the caller's text and lives only as long as that text does. Prefixes
// are stripped repeatedly, so "././A.KN" gives "A.KN", while a bare "./" stays whole because
// something must remain after the prefix.
std::string_view RootName(std::string_view name) {
  while (name.size() > 2 && name[0] == '.' && (name[1] == '/' || name[1] == '\\')) name.remove_prefix(2);
  return name;
}

// The first matching rule sets the fate. Kind and output are filled in before the later rules run,
// so an InFolder or Dropped decision still carries its kind, and the check uses that to judge a
// misplaced entry as if it lay at the root.
EntryDecision DecideEntry(TemplateFamily family, uint16_t pass, std::string_view upperName) {
  EntryDecision d;
  // Tested before RootName, so a bare "./" counts as a folder too.
  if (IsFolderEntry(upperName)) {
    d.fate = EntryFate::FolderEntry;
    return d;
  }
  upperName = RootName(upperName);
  const FamilyRow* row = FamilyOf(family);
  // An unknown family leaves the default fate, NoKind.
  if (!row) return d;
  // ARM names are tested for safety before their kind, in the order ProcessArmEntry does it. In
  // the other families an unsafe name of no kind is reported as NoKind.
  if (row->handler == FamilyHandler::ArmRawFile && !IsSafeEntryName(upperName)) {
    d.fate = EntryFate::UnsafeName;
    return d;
  }
  const KindRow* kind = RecogniseKind(*row, upperName);
  if (kind) {
    d.kind = kind->kind;
    d.output = kind->output;
  }
  // A note or any other file of no kind is not written, in a folder as at the root.
  if (kind && kind->output == KindOutput::EntryName && IsInFolder(upperName)) d.fate = EntryFate::InFolder;
  else if (!kind) d.fate = EntryFate::NoKind;
  else if (kind->skippedPass == pass) d.fate = EntryFate::Dropped;
  else if (!IsSafeEntryName(upperName)) d.fate = EntryFate::UnsafeName;
  else d.fate = EntryFate::Written;
  return d;
}

// Asking for pass 1 is enough: the folder rule is tested before the skipped pass, so the answer is
// the same for every pass.
std::string FolderRefusal(TemplateFamily family, std::string_view entryName) {
  if (DecideEntry(family, 1, AsciiUpper(entryName)).fate != EntryFate::InFolder) return {};
  return "Файл \"" + std::string(entryName) + "\" лежит в папке архива." + CR +
         "Файлы примера должны лежать в корне архива, без папок: упакуйте сами файлы, а не папку с ними.";
}

// A plain prefix comparison, so `path` must be spelled from the same OutputBase, letter case
// included.
bool InPassFolder(std::string_view path, const RunContext& ctx) { return path.starts_with(ParentPart(ctx.OutputBase)); }

// Needs OutputBase of the pass already computed in `ctx`, by ComputePass or ComputePassFields.
std::string OutsideFolderRefusal(TemplateFamily family, std::string_view entryName, const RunContext& ctx) {
  // The "./" has to go before the path is built: EntryOutputPath keeps text before the placeholder
  // in front of OutputBase, so a leftover "./" would make a good entry look as if it left the
  // folder.
  const std::string upper = AsciiUpper(RootName(entryName));
  const EntryDecision d = DecideEntry(family, 1, upper);
  // Only a name built from the entry's own can leave the pass's folder.
  if (d.fate != EntryFate::Written || d.output != KindOutput::EntryName) return {};
  const std::string path = EntryOutputPath(d, upper, ctx);
  if (InPassFolder(path, ctx)) return {};
  return "Файл \"" + std::string(entryName) + "\" получил бы имя вне папки прохода:" + CR + path + CR +
         "Имя файла примера должно начинаться с метки " + std::string(kNamePlaceholder) +
         ": уберите из архива копию или переименуйте файл.";
}

namespace {

// Names for the zip format's method numbers; one not listed is shown as its number, so 97 gives
// "№97". Method 99 marks an AES-encrypted entry rather than a way of compressing.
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

// The method number is used only for UnsupportedMethod. Every failure without a case reads as
// damaged data, NothingToExtract included, so a caller that must tell an empty file apart tests
// for it first, as Label does.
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

// `extension` includes its dot, since it is appended to TemplateBase as it stands.
bool SampleFilePresent(const RunContext& ctx, std::string_view extension) {
  const std::string path = ctx.TemplateBase + std::string(extension);
  int error = 0;
  const TreeEntry there = ctx.Tree->Inspect(path, &error);
  // Raised rather than returned as false, so that a file the system cannot examine is not reported
  // as missing.
  if (there == TreeEntry::Unknown) ThrowFileError("Cannot open file", path, error);
  return there == TreeEntry::File;
}

// Expects the name in upper case and without "./". For PassResult and PassRaw the name plays no
// part in the path.
std::string EntryOutputPath(const EntryDecision& decision, std::string_view upperName, const RunContext& ctx) {
  if (decision.output == KindOutput::PassResult) return ctx.OutputBase;
  if (decision.output == KindOutput::PassRaw) return ctx.RawFilePath;
  const std::string name(upperName);
  const auto at = name.find(kNamePlaceholder);
  // Without a placeholder the whole name is appended to OutputBase, so "A.KN" ends up directly
  // after its last character.
  if (at == std::string::npos) return ctx.OutputBase + name;
  // Only the first placeholder is replaced. Text before it lands in front of the full path, which
  // is what OutsideFolderRefusal detects.
  return name.substr(0, at) + ctx.OutputBase + name.substr(at + kNamePlaceholder.size());
}

// Values are computed here from `ctx`, so the pass's fields must be set before the call and the
// list built anew for each pass.
std::vector<Replacement> TemplateReplacements(TemplateFamily family, TemplateKind kind, const RunContext& ctx) {
  const FamilyRow* row = FamilyOf(family);
  const KindRow* k = row ? KindOf(*row, kind) : nullptr;
  std::vector<Replacement> r;
  if (k)
    for (const Placeholder& p : k->placeholders) r.push_back({p.name, p.value(ctx)});
  return r;
}

// Order matters, because a value put in by one step is searched by the next. With A→B and then
// B→C, the text "A B" becomes "B B" and then "C C", and the counts are 1 and 2.
std::string ApplyReplacements(std::string text, const std::vector<Replacement>& replacements,
                              std::vector<size_t>* counts) {
  // Sized and zeroed up front, so counts[i] belongs to replacements[i] even when that placeholder
  // is skipped.
  if (counts) counts->assign(replacements.size(), 0);
  for (size_t i = 0; i < replacements.size(); ++i) {
    const Replacement& r = replacements[i];
    // A placeholder the template does not hold costs no copy of it.
    const size_t first = text.find(r.placeholder);
    if (first == std::string::npos) continue;
    // Counted before the replacing, while the placeholders are still in the text. Each search
    // resumes past the whole match, so a placeholder must not be empty or the loop would not
    // advance.
    if (counts)
      for (size_t at = first; at != std::string::npos; at = text.find(r.placeholder, at + r.placeholder.size()))
        ++(*counts)[i];
    text = ReplaceAll(text, r.placeholder, r.value);
  }
  return text;
}

std::vector<TemplateKind> FamilyKinds(TemplateFamily family) {
  std::vector<TemplateKind> kinds;
  if (const FamilyRow* row = FamilyOf(family))
    for (const KindRow& k : row->kinds) kinds.push_back(k.kind);
  return kinds;
}

// A placeholder shared by several kinds is listed once, at its first place.
std::vector<std::string_view> FamilyPlaceholders(TemplateFamily family) {
  std::vector<std::string_view> all;
  if (const FamilyRow* row = FamilyOf(family))
    for (const KindRow& k : row->kinds)
      for (const Placeholder& p : k.placeholders)
        if (std::find(all.begin(), all.end(), p.name) == all.end()) all.push_back(p.name);
  return all;
}

}  // namespace pk
