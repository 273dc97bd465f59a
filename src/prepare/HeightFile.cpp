// Height file: only its first blank-separated value counts, and a text that ends before it
// gives 0, so only its start is read; clearing goes through the platform's delete.
#include "prepare/HeightFile.h"

#include <charconv>
#include <cmath>

#include "catalogue/SystemCatalogue.h"
#include "util/Errors.h"
#include "files/Files.h"
#include "files/Links.h"
#include "util/Paths.h"
#include "util/SystemError.h"

namespace pk {
namespace {

constexpr size_t kMaxValueLength = 64;
constexpr int kDefaultNo = 1;  // the second button of Yes/No
// How much of a height file is read: its value with room for far more blanks before it than any
// has, so that a huge file (or one that is a hole) costs no more than a small one.
constexpr size_t kHeightFileStart = 4096;

// Sign, digits with an optional point, an optional exponent; the whole text must match.
bool IsDecimalNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<double> ParseHeightText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) {
    if (text[i] == 26) return 0.0;
    ++i;
  }
  if (i == text.size()) return 0.0;
  size_t end = i;
  while (end < text.size() && end - i<kMaxValueLength&& static_cast<unsigned char>(text[end])> 32) ++end;
  std::string_view value = text.substr(i, end - i);
  if (!IsDecimalNumber(value)) return std::nullopt;
  if (value.front() == '+') value.remove_prefix(1);
  double result = 0;
  const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
  if (ptr != value.data() + value.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // With at most 64 characters the mantissa is modest, so only the exponent's sign tells a
    // value too small for a double (it reads as zero) from one too large (no height at all).
    const auto e = value.find_first_of("eE");
    if (e != std::string_view::npos && value[e + 1] == '-') return 0.0;
    return std::nullopt;
  }
  if (ec != std::errc() || !std::isfinite(result)) return std::nullopt;
  return result;
}

bool ReadStationHeight(RunContext& ctx) {
  std::string text;
  try {
    const std::string path = ctx.TemplateBase + ".grh";
    text = ctx.Tree ? ctx.Tree->ReadStart(path, kHeightFileStart) : ReadFileStart(path, kHeightFileStart);
  } catch (const std::exception&) {
    return false;
  }
  const auto height = ParseHeightText(text);
  if (!height) return false;
  ctx.Station.StationBarometerHeight = *height;
  return *height > -500 && *height < 3000;
}

std::string PreviousOutputFolder(const RunContext& ctx) {
  return ctx.WorkRoot + std::string(SystemByCodeOrBlank(ctx.SystemCode).OutputFolder) + kPathDelim;
}

bool ClearPreviousOutput(const RunContext& ctx, IUserInterface& ui, ISystemServices& sys, bool* requested) {
  const std::string folder = PreviousOutputFolder(ctx);
  std::string top = folder;
  top.pop_back();
  int error = 0;
  const TreeEntry there = ctx.Tree->Inspect(top, &error);
  // Not knowing what stands there, the run can neither ask about it nor write beside it.
  if (there == TreeEntry::Unknown) ThrowFileError("Cannot open folder", top, error);
  if (there == TreeEntry::Mount) return false;  // nothing behind it is the tool's: the run stops on it
  if (there == TreeEntry::Link || there == TreeEntry::Foreign) {
    // A link in the folder's place is cleared as every link inside it is: the link goes, and
    // nothing of its target is deleted, wherever that is. The question says so.
    const std::string target = LinkTarget(top);
    if (ui.Ask(top + CR + "Это ссылка на " + (target.empty() ? std::string("?") : target) + CR +
                   "Удалить ссылку? Файлы, на которые она указывает, не удаляются.",
               "Запрос", MsgButtons::YesNo, MsgIcon::Question, kDefaultNo) != MsgAnswer::Yes)
      return false;
    if (ctx.Tree->RemoveLink(top, &error)) return true;
    ui.ShowMessage("Не удалось удалить ссылку " + top + CR + SystemErrorText(error));
    return false;
  }
  // An empty folder (as the installer leaves it) holds nothing to lose, so nothing is asked.
  // Enter must keep the earlier samples (codes sharing a folder lose them all), so "Нет" leads.
  if (there == TreeEntry::Folder && ctx.Tree->HoldsAnything(folder) &&
      ui.Ask(folder + CR + "Удалить временные данные?", "Запрос", MsgButtons::YesNo, MsgIcon::Question, kDefaultNo) !=
          MsgAnswer::Yes)
    return false;
  if (requested) *requested = true;
  return sys.DeleteFolderContents(*ctx.Tree, folder, std::string(SystemByCodeOrBlank(ctx.SystemCode).ClearingTitle));
}

std::string OutputFolderLinkText(const RunContext& ctx) {
  std::string top = PreviousOutputFolder(ctx);
  top.pop_back();
  const TreeEntry there = ctx.Tree->Inspect(top);
  if (there == TreeEntry::Mount) return MountRefusalText(top);
  if (there != TreeEntry::Link && there != TreeEntry::Foreign) return {};
  return LinkRefusalText(top, LinkTarget(top));
}

}  // namespace pk
