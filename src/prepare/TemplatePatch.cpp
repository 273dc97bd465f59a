// Text templates: patched with the placeholders of their kind, written under the pass's name.
#include "prepare/TemplatePatch.h"

#include <utility>

#include "util/CodePage.h"
#include "util/Errors.h"
#include "platform/Platform.h"
#include "prepare/EntryDecision.h"
#include "prepare/PassSchedule.h"
#include "util/Paths.h"
#include "util/SystemError.h"

namespace pk {
namespace {

constexpr int kNoSuchPath = 2;  // the "not found" number on both platforms

bool PatchTemplate(RunContext& ctx, TemplateFamily family) {
  ctx.EntryContent.assign(ctx.RunBuffer.view());
  ctx.EntryName = AsciiUpper(ctx.EntryName);
  const EntryDecision decision = DecideEntry(family, ctx.PassNumber, ctx.EntryName);
  if (decision.fate != EntryFate::Written) return false;
  ctx.EntryContent = ApplyReplacements(std::move(ctx.EntryContent), TemplateReplacements(family, *decision.kind, ctx));
  return true;
}

}  // namespace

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
  return EntryOutputPath(EntryDecision{}, name, ctx);
}

void WritePatchedTemplate(RunContext& ctx) {
  const std::string path = PatchedTemplatePath(ctx);
  const std::string upper = AsciiUpper(ctx.EntryName);
  // Text in front of the name placeholder makes the path relative to wherever the program runs;
  // that file could not be created where the processing software keeps it. The run refuses such
  // a sample before it clears anything; an archive replaced since is stopped here.
  if (!InPassFolder(path, ctx)) ThrowFileError("Cannot create file", path, kNoSuchPath);

  // The lines are added to the entry's own content, which is not used again: no second copy.
  std::string& bytes = ctx.EntryContent;
  const std::string_view extra = SystemByCodeOrBlank(ctx.SystemCode).InfoExtraLine;
  if (!extra.empty() && upper.find("INFO") != std::string::npos) bytes += extra;
  if (ctx.PassNumber == 3 && upper.find("TAE3") != std::string::npos)
    bytes += Utf8ToCp1251("ЛОПНУЛА ОБОЛОЧКА\rН.Н.НАБЛЮДАТЕЛЬ\r\n");
  ctx.Tree->WriteFile(path, bytes, ConfinedTree::Durability::Regenerable);
}

}  // namespace pk
