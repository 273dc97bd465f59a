// The check of a sample: the run's own rules applied to every entry of the sample's archive in
// each pass, without a folder made or a file written.
#include "prepare/SampleCheck.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>

#include "archive/Zip.h"
#include "prepare/EntryDecision.h"
#include "prepare/HeightFile.h"
#include "prepare/PassSchedule.h"
#include "prepare/ArmRawFile.h"
#include "prepare/RunContext.h"
#include "prepare/TemplateFamilies.h"
#include "prepare/TemplatePatch.h"
#include "util/CodePage.h"
#include "util/NumberText.h"
#include "util/Paths.h"

namespace pk {
namespace {

std::string FamilyName(TemplateFamily family) {
  const FamilyRow* row = FamilyOf(family);
  return std::string(row ? row->name : "нет");
}

// The name parts of the family's kinds, as a list for a message.
std::string KindList(TemplateFamily family) {
  std::string out;
  for (TemplateKind k : FamilyKinds(family))
    out += (out.empty() ? "" : ", ") + std::string(TemplateNamePart(family, k));
  return out;
}

// One entry as three passes would treat it.
struct EntryView {
  std::string name;   // as stored, UTF-8
  std::string upper;  // as the handlers test it
  std::string content;
  bool extracted = false;
  ExtractFailure failure = ExtractFailure::None;  // when not extracted
  uint16_t method = 0;
  EntryDecision decision[3];
  std::vector<Replacement> replacements;  // of pass 1, for their placeholders' names
  std::vector<size_t> counts[3];
  std::string firstPath;  // pass 1
  std::string outside;    // the run's refusal of an output path outside the pass's folder
  std::string remaining;  // pass 1's patched text, to find placeholders left in it
};

// Setting bit 0x20 folds ASCII capitals to small letters. Bytes from 0x80 up count as letters
// because code page 1251 keeps its Cyrillic there; a window touching one is part of a longer word.
bool IsLetterByte(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 0x80; }
bool IsAsciiLetter(char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
char LowerAscii(char c) { return IsAsciiLetter(c) ? static_cast<char>(c | 0x20) : c; }

// The Latin capital a code page 1251 letter looks like (Cyrillic А, Т, Х, Ukrainian І...), in
// either case; 0 for a byte that looks like none.
char LatinLookAlike(unsigned char c) {
  static constexpr std::string_view kCyrillic = "\xC0\xC2\xC5\xCA\xCC\xCD\xCE\xD0\xD1\xD2\xD3\xD5\xB2\xBD\xA3";
  static constexpr std::string_view kLowerCyrillic = "\xE0\xE2\xE5\xEA\xEC\xED\xEE\xF0\xF1\xF2\xF3\xF5\xB3\xBE\xBC";
  static constexpr std::string_view kLatin = "ABEKMHOPCTYXISJ";
  size_t at = kCyrillic.find(static_cast<char>(c));
  if (at == std::string_view::npos) at = kLowerCyrillic.find(static_cast<char>(c));
  return at == std::string_view::npos ? '\0' : kLatin[at];
}

// Places in `text` that look like `placeholder` but are not it: the same letters in another case
// or with look-alike letters of another alphabet anywhere in it (a window wholly of Cyrillic
// letters only for a placeholder of four letters or more, which no Russian word is), or (for the
// longer ones) one letter off inside it, not at either end, where a placeholder followed by a
// digit ("YYMMDDHHNN1" beside YYMMDDHHNNE) would look like one. No two placeholders of a family
// are that close to each other. A window inside a longer word is ordinary text.
std::vector<std::string> LookAlikes(std::string_view text, std::string_view placeholder) {
  std::vector<std::string> found;
  const size_t n = placeholder.size();
  for (size_t i = 0; i + n <= text.size(); ++i) {
    if (i > 0 && IsLetterByte(static_cast<unsigned char>(text[i - 1]))) continue;
    if (i + n < text.size() && IsLetterByte(static_cast<unsigned char>(text[i + n]))) continue;
    const std::string_view w = text.substr(i, n);
    size_t caseOnly = 0, foreign = 0, other = 0;
    bool otherIsSign = false, latin = false;
    size_t at = 0;
    for (size_t k = 0; k < n; ++k) {
      latin = latin || IsAsciiLetter(w[k]);
      if (w[k] == placeholder[k]) continue;
      const auto c = static_cast<unsigned char>(w[k]);
      if (LowerAscii(w[k]) == LowerAscii(placeholder[k])) {
        ++caseOnly;
      } else if (IsAsciiLetter(placeholder[k]) && LatinLookAlike(c) == placeholder[k]) {
        ++foreign;
      } else {
        ++other;
        at = k;
        otherIsSign = c <= ' ' || !IsAsciiLetter(placeholder[k]);
      }
    }
    const bool lookAlike = other == 0 && caseOnly + foreign > 0 && (foreign == 0 || latin || n >= 4);
    const bool misspelt = other == 1 && n >= 5 && !otherIsSign && at > 0 && at + 1 < n;
    if (!lookAlike && !misspelt) continue;
    std::string hit(w);
    bool seen = false;
    for (const auto& f : found) seen = seen || f == hit;
    if (!seen) found.push_back(hit);
  }
  return found;
}

// Text a coding program reading code page 1251 would show as mojibake: valid UTF-8 holding
// Cyrillic letters.
bool IsUtf8Cyrillic(std::string_view text) {
  // Needs both a valid UTF-8 structure and a Cyrillic letter: plain ASCII returns false because it
  // reads the same in either encoding.
  bool cyrillic = false;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot start
    // one, such as a stray continuation byte.
    const size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    // The shifted mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. D0 9F gives 0x10, then 0x10 << 6 | 0x1F = 0x41F, a Cyrillic letter.
    uint32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      // This is where ordinary code page 1251 text drops out: in CF F0 the first byte announces
      // two, but F0 is no continuation byte.
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    cyrillic = cyrillic || (cp >= 0x400 && cp <= 0x4FF);
    i += len;
  }
  return cyrillic;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Line numbers as a short list for a message: the first few, then "…".
std::string LineList(const std::vector<size_t>& lines) {
  constexpr size_t kNamed = 3;
  std::string out;
  for (size_t i = 0; i < lines.size() && i < kNamed; ++i) out += (i ? ", " : "") + std::to_string(lines[i]);
  if (lines.size() > kNamed) out += ", …";
  return out;
}

// What an editor may have done to a template's text, line by line: a byte-order mark, lines in
// UTF-8 (the whole file or a few pasted ones), line ends without their CR.
void WarnAboutText(const std::string& shown, std::string_view text, std::vector<CheckWarning>& warnings) {
  if (text.starts_with(kUtf8Bom)) {
    warnings.push_back({shown,
                        "файл начинается с метки порядка байтов UTF-8 (BOM): программа кодирования покажет её "
                        "тремя лишними знаками в начале. Сохраните файл в кодировке Windows-1251 (ANSI), без BOM."});
    text.remove_prefix(kUtf8Bom.size());
  }
  std::vector<size_t> utf8, bareLf;
  size_t withLetters = 0, number = 1;
  for (size_t from = 0; from < text.size(); ++number) {
    const size_t end = std::min(text.find('\n', from), text.size());
    const std::string_view line = text.substr(from, end - from);
    if (end < text.size() && (line.empty() || line.back() != '\r')) bareLf.push_back(number);
    bool high = false;
    for (char c : line) high = high || static_cast<unsigned char>(c) >= 0x80;
    if (high) ++withLetters;
    if (high && IsUtf8Cyrillic(line)) utf8.push_back(number);
    from = end + 1;
  }
  if (!utf8.empty() && utf8.size() == withLetters)
    warnings.push_back({shown,
                        "текст в кодировке UTF-8, а нужна Windows-1251: программа кодирования покажет кириллицу "
                        "искажённой. Сохраните файл в кодировке Windows-1251 (ANSI)."});
  else if (!utf8.empty())
    warnings.push_back({shown, "строки " + LineList(utf8) +
                                   " в кодировке UTF-8 среди строк в Windows-1251 (вставлены из другого файла?): "
                                   "программа кодирования покажет их кириллицу искажённой. Наберите их заново в "
                                   "этом файле или сохраните их в Windows-1251."});
  if (!bareLf.empty())
    warnings.push_back({shown, "строки " + LineList(bareLf) +
                                   " кончаются одним переводом строки (LF), а программа кодирования ждёт CR LF, как "
                                   "в Windows. Сохраните файл с концами строк Windows (CR LF)."});
}

// A name an Explorer copy or an editor's backup has: "… - копия.kn", "Копия …", "….bak".
bool LooksLikeACopy(std::string_view name) {
  std::string lower;
  for (char c : name) lower += LowerAscii(c);
  const std::string_view n = lower;
  for (std::string_view mark : {" - копия", " - copy", "(копия", "(copy"})
    if (n.find(mark) != std::string_view::npos) return true;
  for (std::string_view start : {"копия ", "Копия ", "copy of "})
    if (n.starts_with(start)) return true;
  for (std::string_view end : {".bak", ".old", "~"})
    if (n.ends_with(end)) return true;
  return false;
}

// How many names end as `family` names its files: the kind's name part, then digits at most. A
// text template's kind is the first part its name holds; an ARM file's, the part it ends with.
size_t TypicalNames(const FamilyRow& family, const std::vector<EntryView>& entries) {
  size_t n = 0;
  for (const EntryView& e : entries) {
    std::string_view part;
    if (family.handler == FamilyHandler::ArmRawFile) {
      for (const KindRow& k : family.kinds)
        if (std::string_view(e.upper).ends_with(k.namePart)) part = k.namePart;
    } else if (const KindRow* kind = RecogniseKind(family, e.upper)) {
      part = kind->namePart;
    }
    if (part.empty()) continue;
    const size_t at = e.upper.rfind(part);
    bool digits = true;
    for (size_t i = at + part.size(); i < e.upper.size(); ++i)
      digits = digits && e.upper[i] >= '0' && e.upper[i] <= '9';
    if (digits) ++n;
  }
  return n;
}

std::string Label(TemplateFamily family, const EntryView& e) {
  const EntryDecision& d = e.decision[0];
  if (!e.outside.empty()) return "прогон откажется: имя вне папки прохода";
  switch (d.fate) {
    case EntryFate::FolderEntry:
      return "не используется: папка архива";
    case EntryFate::InFolder:
      return "не используется: лежит в папке архива";
    case EntryFate::NoKind:
      return "не используется: имя не опознано семейством " + FamilyName(family);
    case EntryFate::UnsafeName:
      return "не используется: имя ведёт за папку прохода";
    default:
      break;
  }
  if (!e.extracted && e.failure == ExtractFailure::NothingToExtract) return "пустой файл: не записывается";
  if (!e.extracted) return "пропускается: " + LeftOutReason(e.failure, e.method);
  const std::string part(TemplateNamePart(family, *d.kind));
  if (d.kind == TemplateKind::Result) return "результат " + part + ": копируется";
  if (d.kind == TemplateKind::RawFile) return "сырой файл " + part + ": переписывается заголовок";
  std::string label = "вид " + part;
  label += e.replacements.empty() ? ": копируется как есть" : ": шаблон, заменяются метки";
  for (int p = 1; p < 3; ++p)
    if (e.decision[p].fate == EntryFate::Dropped) label += ", в проходе " + std::to_string(p + 1) + " не пишется";
  return label;
}

std::string PlaceholderCounts(const EntryView& e) {
  std::string out;
  // Builds one item per placeholder with its counts for the three passes: 2 in passes 1 and 2 and
  // nothing written in pass 3 reads "2/2/-".
  for (size_t i = 0; i < e.replacements.size(); ++i) {
    std::string line;
    size_t total = 0;
    for (int p = 0; p < 3; ++p) {
      // Also guards the indexing, as an unprocessed pass has no counts. A misplaced entry has
      // counts, but shows dashes because nothing of it is written.
      const bool written = e.decision[p].fate == EntryFate::Written;
      if (written) total += e.counts[p][i];
      if (p) line += '/';
      line += written ? std::to_string(e.counts[p][i]) : std::string("-");
    }
    // A placeholder that no written pass replaces is left out; if none remains, the whole result
    // is "-".
    if (total) out += (out.empty() ? "" : ", ") + std::string(e.replacements[i].placeholder) + " " + line;
  }
  return out.empty() ? "-" : out;
}

struct Report {
  // Refers to the list inside the caller's result, so a Report must not outlive it.
  std::vector<CheckWarning>& warnings;
  // An empty entry name marks a warning about the archive as a whole.
  void Warn(const std::string& entry, const std::string& text) { warnings.push_back({entry, text}); }
};

// Why the run could not rewrite the header of an ARM raw file it writes; nothing when it could.
std::optional<std::string> RawHeaderFault(const EntryView& e) {
  if (!e.extracted || e.decision[0].fate != EntryFate::Written || e.decision[0].kind != TemplateKind::RawFile)
    return {};
  StgHeader header;
  try {
    ParseStgHeader(e.content, header);
  } catch (const std::exception& ex) {
    return std::string(ex.what());
  }
  return {};
}

// How the run ends, in the order it finds out: the height before anything, a folder before the
// clearing, a raw header during the passes, what it left out after them.
RunVerdict Verdict(const std::vector<EntryView>& entries, bool heightAccepted) {
  if (!heightAccepted) return RunVerdict::Stops;
  bool leftOut = false, rawFault = false;
  for (const EntryView& e : entries) {
    const EntryFate fate = e.decision[0].fate;
    if (fate == EntryFate::InFolder || !e.outside.empty()) return RunVerdict::Refuses;
    rawFault = rawFault || RawHeaderFault(e).has_value();
    const bool taken = fate != EntryFate::NoKind && fate != EntryFate::FolderEntry;
    leftOut =
        leftOut ||
        (taken && (fate == EntryFate::UnsafeName || (!e.extracted && e.failure != ExtractFailure::NothingToExtract)));
  }
  return rawFault ? RunVerdict::Stops : leftOut ? RunVerdict::LeavesOut : RunVerdict::Writes;
}

void WarnAboutEntry(TemplateFamily family, const EntryView& e, Report& report) {
  const std::string& shown = e.name;
  const EntryFate fate = e.decision[0].fate;
  // A note, a folder of the archive, anything of no kind: the run writes nothing of it and loses
  // nothing. Only a name made as a template's, with the name placeholder, is likely a mistake.
  if (fate == EntryFate::FolderEntry) return;
  if (fate == EntryFate::NoKind) {
    if (FamilyOf(family)->handler == FamilyHandler::TextPatcher && e.upper.find(kNamePlaceholder) != std::string::npos)
      report.Warn(shown, "имя не опознано семейством " + FamilyName(family) +
                             ", файл не будет записан. Семейство знает виды: " + KindList(family) + ".");
    return;
  }
  if (fate == EntryFate::InFolder)
    report.Warn(shown,
                "лежит в папке архива, и прогон откажется от всего примера, ничего не удалив и не изменив. Упакуйте "
                "сами файлы, а не папку с ними.");
  if (!e.outside.empty()) {
    std::string text = e.outside;
    std::replace(text.begin(), text.end(), CR, ' ');
    report.Warn(shown, text + " Прогон откажется от всего примера, ничего не удалив и не изменив.");
    return;
  }
  if (fate == EntryFate::UnsafeName) {
    report.Warn(shown,
                "имя ведёт за папку прохода (\"..\", диск или двоеточие), файл не будет записан, и прогон "
                "закончится сообщением «Файлы подготовлены не полностью!».");
    return;
  }
  if (!e.extracted) {
    if (e.failure == ExtractFailure::NothingToExtract) {
      report.Warn(shown, "пустой файл: в архиве нет его данных, и прогон ничего для него не запишет.");
    } else {
      std::string text = "не извлекается из архива (" + LeftOutReason(e.failure, e.method) +
                         "): прогон его пропустит и закончится сообщением «Файлы подготовлены не полностью!».";
      if (e.failure == ExtractFailure::UnsupportedMethod) text += " " + std::string(kRepackAdvice);
      report.Warn(shown, text);
    }
    return;
  }
  if (LooksLikeACopy(RootName(e.name)) && !e.firstPath.empty())
    report.Warn(shown, "похоже на копию или запасной файл: прогон запишет и этот файл, как " + e.firstPath +
                           ". Уберите его из архива.");
  if (FamilyOf(family)->handler == FamilyHandler::ArmRawFile) {
    if (const auto fault = RawHeaderFault(e))
      report.Warn(shown, "заголовок сырого файла нельзя переписать (" + *fault + ", размер " +
                             std::to_string(e.content.size()) +
                             " байт; известны 166 байт с типом зонда 1 и 186 байт с типами 0, 2-5): прогон "
                             "остановится.");
    return;
  }
  if (e.decision[0].fate == EntryFate::Written && e.upper.find(kNamePlaceholder) == std::string::npos)
    report.Warn(shown, "в имени нет метки " + std::string(kNamePlaceholder) + ", и файл получит имя " + e.firstPath +
                           ", которого обработка не даёт.");
  WarnAboutText(shown, e.content, report.warnings);
  const std::vector<std::string_view> known = FamilyPlaceholders(family);
  for (const Replacement& r : e.replacements)
    for (const std::string& hit : LookAlikes(e.content, r.placeholder)) {
      std::string text = "\"";
      text += Cp1251ToUtf8(hit);
      text += "\" похоже на метку " + std::string(r.placeholder) +
              ", но не совпадает с ней буква в букву (метки пишутся заглавными латинскими): заменено не будет.";
      report.Warn(shown, text);
    }
  for (std::string_view p : known)
    if (e.remaining.find(p) != std::string::npos)
      report.Warn(shown, "метка " + std::string(p) + " в файле вида " +
                             std::string(TemplateNamePart(family, *e.decision[0].kind)) +
                             " не заменяется и останется как есть.");
}

void WarnAboutArchive(TemplateFamily family, SystemCode code, const std::vector<EntryView>& entries, Report& report) {
  std::string missing;
  // An entry in a folder is there, though misplaced: its own warning says so.
  const auto present = [&entries](const auto& has) {
    for (const EntryView& e : entries)
      for (const EntryDecision& d : e.decision)
        if ((d.fate == EntryFate::Written || d.fate == EntryFate::InFolder) && has(d)) return true;
    return false;
  };
  for (TemplateKind k : FamilyKinds(family))
    if (!present([k](const EntryDecision& d) { return d.kind == k; }))
      missing += (missing.empty() ? "" : ", ") + std::string(TemplateNamePart(family, k));
  if (!missing.empty())
    report.Warn("", "в архиве нет файлов вида " + missing +
                        ". Чтобы закодировать телеграмму, программе кодирования "
                        "нужны файлы всех видов семейства " +
                        FamilyName(family) + ": " + KindList(family) + ".");

  const size_t own = TypicalNames(*FamilyOf(family), entries);
  for (const FamilyRow& other : AllFamilies()) {
    if (other.TemplateFamily == family || TypicalNames(other, entries) <= own) continue;
    report.Warn("", "архив похож на пример семейства " + std::string(other.name) + " (архивы " +
                        std::string(other.prefix) + "N.zip), а система " + std::to_string(code) +
                        " берёт примеры семейства " + FamilyName(family) + " (" + std::string(TemplatePrefix(family)) +
                        "N.zip).");
    break;
  }
}

}  // namespace

SampleCheckReport CheckSample(const SampleCheckSettings& settings, IUserInterface& ui, ISystemServices& sys) {
  SampleCheckReport out;
  const SystemEntry entry = SystemByCodeOrBlank(settings.systemCode);
  const TemplateFamily family = entry.TemplateFamily;
  if (!FamilyOf(family)) {
    out.failure = "Функция не реализована";
    return out;
  }
  RunContext ctx;
  ctx.SystemCode = settings.systemCode;
  ctx.WorkRoot = settings.workRoot;
  ctx.TemplateDir = settings.templateDir;
  ctx.CoderBinDir = settings.coderBinDir;
  ctx.TemplatePrefix = std::string(TemplatePrefix(family));
  ctx.SampleNumber = static_cast<uint16_t>(settings.sample);
  ctx.TemplateBase = ctx.TemplateDir + ctx.TemplatePrefix + std::to_string(settings.sample);
  const std::string archive = ctx.TemplateBase + ".zip", heightFile = ctx.TemplateBase + ".grh";
  const std::string base = FileNameNoExt(ctx.TemplateBase);
  out.heading = "Пример " + base + ".zip: семейство " + FamilyName(family) + ", система " +
                std::to_string(settings.systemCode) + " (" + std::string(RowText(entry.ListRow)) + ")";

  // The tree the run would hold (it writes nothing here), so that the sample's files and the
  // height are judged as the run judges them.
  bool haveArchive = false, haveHeight = false;
  try {
    ctx.Tree = std::make_unique<ConfinedTree>(ctx.WorkRoot);
    ctx.Tree->Protect(ctx.CoderBinDir);
    haveArchive = SampleFilePresent(ctx, ".zip");
    haveHeight = SampleFilePresent(ctx, ".grh");
  } catch (const FileError& ex) {
    // What stands there is not known: no absence, but a run that stops with this message.
    out.failure = ex.what();
    out.verdict = RunVerdict::Stops;
    return out;
  }
  if (!haveArchive || !haveHeight) {
    std::string why = "Пример " + std::to_string(settings.sample) + CR + "Нет исходных данных!";
    if (!haveArchive) why += std::string(1, CR) + "Нет файла " + archive;
    if (!haveHeight) why += std::string(1, CR) + "Нет файла " + heightFile;
    out.failure = why;
    out.verdict = RunVerdict::Stops;
    return out;
  }
  std::vector<EntryView> entries;
  try {
    TZip zip(ui, sys);
    zip.MaxEntrySize = kMaxTemplateSize;
    zip.CreateMissing = false;  // as the run: the sample's archive is read, never made
    zip.OpenArchive(archive);
    if (!zip.DirectoryComplete()) {
      out.failure = "Оглавление архива " + base + " не прочитано: запрос диска отменён.";
      out.verdict = RunVerdict::Stops;
      return out;
    }
    for (int32_t i = 0; i < zip.EntryCount(); ++i) {
      EntryView e;
      e.name = zip.Entry(i).FileName;
      e.method = zip.Entry(i).CompressionMethod;
      e.upper = AsciiUpper(e.name);
      // Extracted as the run extracts it: only an entry some pass writes, and one in a folder
      // that a pass would write at the root, to be judged as it would be there.
      bool wanted = false;
      for (uint16_t p = 1; p <= 3; ++p) {
        const EntryDecision d = DecideEntry(family, p, e.upper);
        wanted = wanted || d.fate == EntryFate::Written || (d.fate == EntryFate::InFolder && d.kind);
      }
      if (!wanted) {
        entries.push_back(std::move(e));
        continue;
      }
      zip.EntryNames.clear();
      zip.EntryNames.push_back(e.name);
      e.extracted = zip.ExtractToMemory(ctx.RunBuffer);
      e.failure = zip.LastFailure();
      if (e.extracted) e.content.assign(ctx.RunBuffer.view());
      ctx.RunBuffer.Clear();
      entries.push_back(std::move(e));
    }
  } catch (const std::exception& ex) {
    out.failure = ex.what();
    out.verdict = RunVerdict::Stops;
    return out;
  }

  StartPasses(ctx, settings.now);
  for (uint16_t p = 1; p <= 3; ++p) {
    BeginPass(ctx, p);
    ComputePassFields(ctx);
    for (EntryView& e : entries) {
      EntryDecision& d = e.decision[p - 1];
      d = DecideEntry(family, p, e.upper);
      if (p == 1) e.outside = OutsideFolderRefusal(family, e.name, ctx);
      // An entry in a folder is still judged as it would be at the root, so that one look shows
      // every mistake of the sample.
      const bool misplaced = d.fate == EntryFate::InFolder && d.kind;
      // What the run cannot extract it writes nothing of.
      if ((d.fate != EntryFate::Written && !misplaced) || !e.extracted) continue;
      if (p == 1 && !misplaced && e.outside.empty())
        e.firstPath = EntryOutputPath(d, AsciiUpper(RootName(e.name)), ctx);
      if (!d.kind) continue;
      const std::vector<Replacement> r = TemplateReplacements(family, *d.kind, ctx);
      const std::string patched = ApplyReplacements(e.content, r, &e.counts[p - 1]);
      if (p == 1) {
        e.replacements = r;
        e.remaining = patched;
      }
    }
  }

  Report report{out.warnings};
  for (const EntryView& e : entries) {
    out.entries.push_back({e.name, Label(family, e), PlaceholderCounts(e), e.firstPath});
    WarnAboutEntry(family, e, report);
  }
  WarnAboutArchive(family, ctx.SystemCode, entries, report);

  constexpr double kNoValue = -1e9;
  ctx.Station.StationBarometerHeight = kNoValue;
  const bool accepted = ReadStationHeight(ctx);
  const double height = ctx.Station.StationBarometerHeight;
  // The start of the file, as the run reads it, for what an editor may have put there.
  std::string start;
  std::optional<std::string> unread;  // the system's reason when the file cannot be read
  try {
    start = ctx.Tree->ReadStart(heightFile, kHeightFileStart);
  } catch (const std::exception& ex) {
    unread = ex.what();
  }
  bool blank = !unread;
  for (size_t i = 0; i < start.size() && start[i] != 26 && blank; ++i)
    blank = static_cast<unsigned char>(start[i]) <= 32;
  if (unread && !accepted) {
    std::string reason = *unread;
    std::replace(reason.begin(), reason.end(), CR, ' ');
    report.Warn(base + ".grh", "файл не читается (" + reason + "): прогон остановится с \"Ошибка GrH!\".");
  } else if (accepted && blank) {
    report.Warn(base + ".grh",
                "файл пуст: прогон возьмёт высоту станции 0 м. Запишите в него высоту барометра "
                "станции в метрах, например 151.0.");
  } else if (accepted) {
    out.height = RealToStr(height, 0, 2);
  } else if (height == kNoValue && std::string_view(start).starts_with(kUtf8Bom)) {
    report.Warn(base + ".grh",
                "файл начинается с метки порядка байтов UTF-8 (BOM), и прогон не прочтёт высоту: остановится с "
                "\"Ошибка GrH!\". Сохраните файл в кодировке ANSI, без BOM.");
  } else if (height == kNoValue) {
    report.Warn(base + ".grh",
                "первое значение не число (дробная часть пишется через точку: 151.0): прогон остановится с \"Ошибка "
                "GrH!\".");
  } else {
    report.Warn(base + ".grh", "высота " + RealToStr(height, 0, 2) +
                                   " м вне пределов от -500 до 3000 (не включая их): прогон остановится с \"Ошибка "
                                   "GrH!\".");
  }
  out.verdict = Verdict(entries, accepted);
  return out;
}

}  // namespace pk
