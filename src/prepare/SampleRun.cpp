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
#include "prepare/QuvStgLib.h"
#include "prepare/RunContext.h"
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

// How many left-out entries the failure message names; the count covers them all.
constexpr size_t kNamedLeftOut = 3;

// What the passes did with the entries that did not become files: those left out make the run
// fail, those of a kind no handler takes are only named.
struct EntryAccount {
  size_t leftOutCount = 0;
  std::vector<std::string> leftOut;  // distinct stored names, in the order met
  std::vector<std::string> unused;   // likewise

  static void AddOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  void LeaveOut(const std::string& name) {
    ++leftOutCount;
    AddOnce(leftOut, name);
  }
};

std::string LeftOutText(const RunContext& ctx, const EntryAccount& account) {
  std::string names;
  for (size_t i = 0; i < account.leftOut.size() && i < kNamedLeftOut; ++i)
    names += (i ? ", " : "") + account.leftOut[i];
  if (account.leftOut.size() > kNamedLeftOut) names += ", …";
  return "Пример №" + std::to_string(ctx.SampleNumber) + CR + "Файлы подготовлены не полностью!" + CR +
         "Пропущено записей архива " + FileNameNoExt(ctx.TemplateBase) + ": " + std::to_string(account.leftOutCount) +
         CR + names;
}

// Hands one extracted entry to the family's handler. False when the run is to end (the ARM
// handler refused the entry).
bool HandleEntry(RunContext& ctx, TemplateFamily family, IUserInterface& ui) {
  bool patched = false;
  switch (family) {
    case TemplateFamily::Eol:
      patched = PatchEolTemplate(ctx);
      break;
    case TemplateFamily::Telegram:
      patched = PatchTelegramTemplate(ctx);
      break;
    case TemplateFamily::Arm:
      if (!ProcessArmEntry(ctx)) {
        ui.ShowMessage("Ошибка создания демофайлов?!");
        return false;
      }
      return true;
    case TemplateFamily::None:
      return true;
  }
  if (patched) WritePatchedTemplate(ctx);
  return true;
}

// The three passes over the sample's archive and the last message; false when the run ended
// without its success message.
bool RunPasses(RunContext& ctx, TemplateFamily family, TZip& zip, IRunHost& host, IUserInterface& ui,
               ISystemServices& sys) {
  const unsigned n = ctx.SampleNumber;
  StartPasses(ctx, sys.UtcNow());
  host.SetStatus(Status(n, "Копирование данных"));
  const std::string archive = ctx.TemplateBase + ".zip";
  EntryAccount account;
  for (uint16_t p = 1; p <= 3; ++p) {
    BeginPass(ctx, p);
    if (ctx.Tree->Inspect(archive) != TreeEntry::File) {
      ui.ShowMessage(PassStatus(p, n, "Не найден архив " + FileNameNoExt(ctx.TemplateBase)));
      continue;
    }
    zip.OpenArchive(archive);
    const int32_t count = zip.EntryCount();
    // Before the pass makes its folder: a sample packed with its folder is refused whole.
    for (int32_t i = 0; i < count; ++i)
      if (const std::string refused = FolderRefusal(family, zip.GetEntry(i).FileName); !refused.empty()) {
        ui.ShowMessage(refused);
        return false;
      }
    ComputePass(ctx);
    for (int32_t i = 0; i < count; ++i) {
      const std::string stored = zip.GetEntry(i).FileName;
      ctx.EntryName = stored;
      host.SetStatus(PassStatus(p, n, ctx.EntryName));
      zip.EntryNames.clear();
      zip.EntryNames.push_back(ctx.EntryName);
      // The handlers decide by the same rules: a kind the family has no handler for is only
      // named, a name that would leave the pass's folder is not written and counts as left out.
      const EntryFate fate = DecideEntry(family, p, AsciiUpper(stored)).fate;
      const bool taken = fate != EntryFate::NoKind;
      if (zip.ExtractToMemory(ctx.RunBuffer)) {
        if (!HandleEntry(ctx, family, ui)) return false;
        if (fate == EntryFate::UnsafeName) account.LeaveOut(stored);
      } else if (taken) {
        account.LeaveOut(stored);
      }
      if (!taken) EntryAccount::AddOnce(account.unused, stored);
      ctx.RunBuffer.Clear();
    }
  }
  for (const std::string& name : account.unused) host.NoteUnusedEntry(name);
  if (account.leftOutCount > 0) {
    ui.ShowMessage(LeftOutText(ctx, account));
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
    } else if (LoadUnzipLibrary(zip, settings, ui, sys)) {
      host.SetStatus(Status(n, "Удаление временных файлов"));
      ClearPreviousOutput(ctx, ui, sys);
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
          ctx.RunFinished = RunPasses(ctx, entry->TemplateFamily, *zip, host, ui, sys);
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
