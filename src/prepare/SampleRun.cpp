// The run behind "Подготовить пример": checks, clearing, staging and three passes over the
// sample's archive, with the window's status line after every step.
#include "prepare/SampleRun.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "archive/Zip.h"
#include "coderconfig/CoderConfig.h"
#include "prepare/EntryDecision.h"
#include "prepare/HeightFile.h"
#include "prepare/PassSchedule.h"
#include "prepare/ArmRawFile.h"
#include "prepare/RunContext.h"
#include "prepare/TemplateFamilies.h"
#include "prepare/TemplatePatch.h"
#include "util/CodePage.h"
#include "util/Errors.h"
#include "util/Paths.h"

namespace pk {
namespace {

std::string Status(unsigned n, std::string_view what) {
  return "Пример №" + std::to_string(n) + CR + std::string(what);
}

std::string PassStatus(unsigned p, unsigned n, std::string_view what) {
  return "Пример №" + std::to_string(p) + "/" + std::to_string(n) + CR + std::string(what);
}

// How many left-out entries, or files the clearing left, the failure message names; the count
// covers them all.
constexpr size_t kNamedLeftOut = 3;

// What the passes did with the entries that did not become files: those left out make the run
// fail, those of a kind no handler takes and those with nothing in them are only named.
struct EntryAccount {
  struct LeftOut {
    std::string name;
    std::string reason;
  };
  size_t leftOutCount = 0;
  std::vector<LeftOut> leftOut;        // distinct stored names, in the order met
  bool unsupportedMethod = false;      // one of them was left out for its compression method
  std::vector<std::string> unused;     // distinct stored names, in the order met
  std::vector<std::string> empty;      // likewise
  std::vector<uint16_t> unreadPasses;  // passes whose archive directory was not read whole

  static void AddOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  void LeaveOut(const std::string& name, std::string reason) {
    ++leftOutCount;
    for (const LeftOut& l : leftOut)
      if (l.name == name) return;
    leftOut.push_back({name, std::move(reason)});
  }
  bool Complete() const { return leftOutCount == 0 && unreadPasses.empty(); }
};

// The earlier output that the clearing was asked to delete and that is still there.
struct EarlierLeft {
  std::string folder;              // the top output folder, ending with the separator
  size_t count = 0;                // names left in it, folders aside
  std::vector<std::string> first;  // the first of them, as paths
};

std::string NamesText(const std::vector<std::string>& names, size_t total) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < kNamedLeftOut; ++i) text += (i ? ", " : "") + names[i];
  if (total > kNamedLeftOut) text += ", …";
  return text;
}

std::string PassesText(const std::vector<uint16_t>& passes) {
  std::string text;
  for (const uint16_t p : passes) text += (text.empty() ? "" : ", ") + std::to_string(p);
  return text;
}

// The last message of a run that found something missing: entries left out (each with its
// reason), passes that found no archive or could not read its directory, or earlier files that
// the clearing could not delete and that now lie among the new.
std::string IncompleteText(const RunContext& ctx, const EntryAccount& account, const std::vector<uint16_t>& noArchive,
                           const EarlierLeft& earlier) {
  const std::string archive = FileNameNoExt(ctx.TemplateBase);
  std::string text = "Пример №" + std::to_string(ctx.SampleNumber) + CR +
                     (!account.Complete() || !noArchive.empty() ? "Файлы подготовлены не полностью!"
                                                                : "Файлы подготовлены, но среди них остались прежние!");
  if (account.leftOutCount > 0) {
    text += CR + ("Пропущено записей архива " + archive + ": " + std::to_string(account.leftOutCount));
    for (size_t i = 0; i < account.leftOut.size() && i < kNamedLeftOut; ++i)
      text += CR + account.leftOut[i].name + ": " + account.leftOut[i].reason;
    if (account.leftOut.size() > kNamedLeftOut) text += CR + std::string("…");
    if (account.unsupportedMethod) text += CR + std::string(kRepackAdvice);
  }
  if (!account.unreadPasses.empty())
    text += CR + ("Оглавление архива " + archive +
                  " не прочитано (запрос диска отменён) в проходах: " + PassesText(account.unreadPasses));
  if (!noArchive.empty()) text += CR + ("Не найден архив " + archive + " в проходах: " + PassesText(noArchive));
  if (earlier.count > 0) {
    std::vector<std::string> within;
    for (const std::string& path : earlier.first)
      within.push_back(path.size() > earlier.folder.size() ? path.substr(earlier.folder.size()) : path);
    text += CR + ("Не удалены прежние файлы в " + earlier.folder + ": " + std::to_string(earlier.count)) + CR +
            NamesText(within, earlier.count);
  }
  return text;
}

// The refusal of a sample packed with its folder, or holding a template whose output path, built
// for the pass whose fields `pass` holds, leaves the pass's folder, naming the first such entry;
// empty when there is none.
std::string ArchiveRefusal(TemplateFamily family, const TZip& zip, const RunContext& pass) {
  for (int32_t i = 0; i < zip.EntryCount(); ++i) {
    const std::string& name = zip.Entry(i).FileName;
    if (std::string refused = FolderRefusal(family, name); !refused.empty()) return refused;
    if (std::string refused = OutsideFolderRefusal(family, name, pass); !refused.empty()) return refused;
  }
  return {};
}

// Hands one extracted entry to the family's handler. False when the run is to end (the ARM
// handler refused the entry).
bool HandleEntry(RunContext& ctx, TemplateFamily family, IUserInterface& ui) {
  const FamilyRow* row = FamilyOf(family);
  if (!row) return true;
  const bool done = row->handle(ctx);
  if (row->handler == FamilyHandler::TextPatcher) {
    if (done) WritePatchedTemplate(ctx);
    return true;
  }
  if (!done) ui.ShowMessage("Ошибка создания демофайлов?!");
  return done;
}

// The three passes over the sample's archive and the last message; false when the run ended
// without its success message.
bool RunPasses(RunContext& ctx, TemplateFamily family, TZip& zip, const EarlierLeft& earlier, IRunHost& host,
               IUserInterface& ui, ISystemServices& sys) {
  const unsigned n = ctx.SampleNumber;
  StartPasses(ctx, sys.UtcNow());
  host.SetStatus(Status(n, "Копирование данных"));
  const std::string archive = ctx.TemplateBase + ".zip";
  EntryAccount account;
  std::vector<uint16_t> noArchive;
  for (uint16_t p = 1; p <= 3; ++p) {
    BeginPass(ctx, p);
    if (!SampleFilePresent(ctx, ".zip")) {
      ui.ShowMessage(PassStatus(p, n, "Не найден архив " + FileNameNoExt(ctx.TemplateBase)));
      noArchive.push_back(p);
      continue;
    }
    zip.OpenArchive(archive);
    if (!zip.DirectoryComplete()) {
      account.unreadPasses.push_back(p);
      continue;
    }
    const int32_t count = zip.EntryCount();
    // Before the pass makes its folder: an archive replaced since it was judged is judged again.
    ComputePassFields(ctx);
    if (const std::string refused = ArchiveRefusal(family, zip, ctx); !refused.empty()) {
      ui.ShowMessage(refused);
      return false;
    }
    ComputePass(ctx);
    for (int32_t i = 0; i < count; ++i) {
      const TFileInfo& entry = zip.Entry(i);
      const std::string& stored = entry.FileName;
      host.SetStatus(PassStatus(p, n, stored));
      // The handlers and the output names take the name as it lies at the root.
      ctx.EntryName = std::string(RootName(stored));
      zip.EntryNames.clear();
      zip.EntryNames.push_back(stored);
      // The handlers decide by the same rules: a kind the family has no handler for, and a folder
      // of the archive, are only named; a name that would leave the pass's folder is not written
      // and counts as left out. What the pass does not write is not extracted: a note of any size
      // (a scanned manual) costs nothing.
      const EntryFate fate = DecideEntry(family, p, AsciiUpper(stored)).fate;
      const bool taken = fate != EntryFate::NoKind && fate != EntryFate::FolderEntry;
      const bool extracted = fate == EntryFate::Written && zip.ExtractToMemory(ctx.RunBuffer);
      if (extracted && !HandleEntry(ctx, family, ui)) return false;
      if (fate == EntryFate::UnsafeName) {
        account.LeaveOut(stored, std::string(kUnsafeNameReason));
      } else if (extracted || fate != EntryFate::Written) {
        // Written, or nothing of it was to be written on this pass: nothing is left out.
      } else if (zip.LastFailure() == ExtractFailure::NothingToExtract) {
        // An empty file has nothing to lose: no file is made for it.
        EntryAccount::AddOnce(account.empty, stored);
      } else {
        account.unsupportedMethod |= zip.LastFailure() == ExtractFailure::UnsupportedMethod;
        account.LeaveOut(stored, LeftOutReason(zip.LastFailure(), entry.CompressionMethod));
      }
      if (!taken) EntryAccount::AddOnce(account.unused, stored);
      ctx.RunBuffer.Clear();
    }
  }
  for (const std::string& name : account.unused) host.NoteUnusedEntry(name);
  for (const std::string& name : account.empty) host.NoteEmptyEntry(name);
  if (!account.Complete() || !noArchive.empty() || earlier.count > 0) {
    ui.ShowMessage(IncompleteText(ctx, account, noArchive, earlier));
    return false;
  }
  ui.ShowMessage("Файлы с данными для примера №" + std::to_string(host.SampleIndex() + 1) + " готовы!");
  return true;
}

// The run's tree, held for the whole run: one run at a time, since a second one, in this window
// or any other program, would clear and stage under the first one's feet. Holding it, the run
// removes what an earlier run killed half-way left of its temporaries. Why the run may not go on
// (`sample` starts it), or nothing when it holds the tree.
std::string HoldTree(RunContext& ctx, const std::string& sample) {
  ctx.Tree = std::make_unique<ConfinedTree>(ctx.WorkRoot);
  ctx.Tree->Protect(ctx.CoderBinDir);
  try {
    if (!ctx.Tree->LockForRun())
      return sample + "В папке " + ctx.WorkRoot + CR + "уже идёт подготовка примера другим запуском программы." + CR +
             "Дождитесь её окончания и повторите.";
  } catch (const FileError& e) {
    // Unlocked, another run could clear and stage beside this one: the run does not start.
    return sample + e.what() + CR + "Подготовка примера не начата: без блокировки её мог бы вести в той же папке " +
           "другой запуск программы.";
  }
  ctx.Tree->RemoveStaleTemporaries();
  return {};
}

// The sample judged as a whole before anything is cleared or staged: its archive's directory is
// read, and a sample packed with its folder or holding a template the passes could not write in
// their folder is refused, so that a refused sample leaves the output and the staged
// configuration as they were. False, with the message shown, when the run is to end.
bool SampleAcceptedWhole(RunContext& ctx, TemplateFamily family, TZip& zip, IUserInterface& ui, ISystemServices& sys) {
  try {
    zip.OpenArchive(ctx.TemplateBase + ".zip");
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    ui.ShowMessage(e.what());
    return false;
  }
  if (!zip.DirectoryComplete()) {
    ui.ShowMessage("Пример " + std::to_string(ctx.SampleNumber) + CR + "Оглавление архива " +
                   FileNameNoExt(ctx.TemplateBase) + " не прочитано: запрос диска отменён.");
    return false;
  }
  // Where pass 1 would write: text before the name placeholder leaves that folder on every pass.
  RunContext pass;
  pass.SystemCode = ctx.SystemCode;
  pass.WorkRoot = ctx.WorkRoot;
  StartPasses(pass, sys.UtcNow());
  BeginPass(pass, 1);
  ComputePassFields(pass);
  if (const std::string refused = ArchiveRefusal(family, zip, pass); !refused.empty()) {
    ui.ShowMessage(refused);
    return false;
  }
  return true;
}

std::string OutOfMemoryText(unsigned n) {
  return "Пример №" + std::to_string(n) + CR + "Недостаточно памяти для подготовки примера.";
}

// The archive component with the unzip library loaded: a run that could never extract anything
// stops before it deletes or stages anything, with the component's own message. False then.
bool LoadUnzipLibrary(std::unique_ptr<TZip>& zip, const RunSettings& settings, IUserInterface& ui,
                      ISystemServices& sys) {
  zip = std::make_unique<TZip>(ui, sys);
  zip->OverwriteMode = TZip::kOverwriteOlder;
  zip->MaxEntrySize = kMaxTemplateSize;
  zip->LibraryFolder = settings.libraryFolder;
  zip->CreateMissing = false;  // the run reads the sample's archive, never makes one
  try {
    if (zip->LoadUnzipLibrary()) return true;
    throw ZipException("Невозможно загрузить \"UnzDll.dll\".");
  } catch (const ZipException& e) {
    ui.ShowMessage(e.what());
    return false;
  }
}

}  // namespace

bool PrepareSample(const RunSettings& settings, IRunHost& host, IUserInterface& ui, ISystemServices& sys) {
  if (host.Busy()) return false;
  RunContext ctx;
  ctx.RunFinished = false;
  const auto entry = SystemByCode(settings.systemCode);
  if (!entry || entry->TemplateFamily == TemplateFamily::None) {
    ui.ShowMessage("Функция не реализована");
    return false;
  }
  ctx.SystemCode = settings.systemCode;
  ctx.WorkRoot = settings.workRoot;
  ctx.TemplateDir = settings.templateDir;
  ctx.CoderBinDir = settings.coderBinDir;
  ctx.TemplatePrefix = std::string(TemplatePrefix(entry->TemplateFamily));
  ctx.SampleNumber = static_cast<uint16_t>(host.SampleIndex() + 1);
  ctx.TemplateBase = ctx.TemplateDir + ctx.TemplatePrefix + std::to_string(ctx.SampleNumber);
  const unsigned n = ctx.SampleNumber;

  host.SetBusy(true);
  ctx.SavedHiResEnabled = host.HiResEnabled();
  std::unique_ptr<TZip> zip;
  const auto cleanup = [&] {
    zip.reset();
    ctx.RunBuffer.Clear();
    if (ctx.RunFinished) host.SetStatusVisible(false);
    else host.SetStatusEnabled(true);
    host.SetBusy(false);
    host.SetHiResEnabled(ctx.SavedHiResEnabled);
  };

  try {
    host.SetHiResEnabled(false);
    host.SetStatus(Status(n, "Подготовка файлов"));
    host.SetStatusVisible(true);
    const std::string sample = "Пример " + std::to_string(n) + CR;
    if (const std::string refused = HoldTree(ctx, sample); !refused.empty()) {
      ui.ShowMessage(refused);
    } else if (!SampleFilePresent(ctx, ".zip") || !SampleFilePresent(ctx, ".grh")) {
      ui.ShowMessage(sample + "Нет исходных данных!");
    } else if (!ReadStationHeight(ctx)) {
      ui.ShowMessage(sample + "Ошибка GrH!");
    } else if (LoadUnzipLibrary(zip, settings, ui, sys) &&
               SampleAcceptedWhole(ctx, entry->TemplateFamily, *zip, ui, sys)) {
      host.SetStatus(Status(n, "Удаление временных файлов"));
      bool requested = false;
      ClearPreviousOutput(ctx, ui, sys, &requested);
      // What the deletion could not take (read-only, held open) goes on among the new files, and
      // the last message says so.
      EarlierLeft earlier;
      if (requested) {
        earlier.folder = PreviousOutputFolder(ctx);
        earlier.count = ctx.Tree->LeftWithin(earlier.folder, earlier.first, kNamedLeftOut);
      }
      const std::string linkStays = OutputFolderLinkText(ctx);
      bool staged = false;
      if (linkStays.empty()) {
        host.SetStatus(Status(n, "Копирование настроек"));
        StagingContext staging{ctx.SystemCode, ctx.WorkRoot, ctx.CoderBinDir, ctx.Station, ctx.Tree.get()};
        staged = StageCoderConfiguration(staging);
        ctx.Station = staging.Station;
      }
      if (!linkStays.empty()) {
        ui.ShowMessage(linkStays);
      } else if (!staged) {
        host.SetStatus(Status(n, "INI Ошибка копирования!"));
      } else {
        try {
          ctx.RunFinished = RunPasses(ctx, entry->TemplateFamily, *zip, earlier, host, ui, sys);
        } catch (const std::bad_alloc&) {
          ui.ShowMessage(OutOfMemoryText(n));
        } catch (const std::exception& e) {
          ui.ShowMessage(e.what());
        }
      }
    }
  } catch (const std::bad_alloc&) {
    ui.ShowMessage(OutOfMemoryText(n));
    cleanup();
    return false;
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
  return ctx.RunFinished;
}

}  // namespace pk
