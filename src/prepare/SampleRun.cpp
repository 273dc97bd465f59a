// The run behind "Подготовить пример": checks, clearing, staging and three passes over the
// sample's archive, with the window's status line after every step.
#include "prepare/SampleRun.h"

#include <exception>
#include <memory>

#include "archive/Zip.h"
#include "coderconfig/CoderConfig.h"
#include "prepare/HeightFile.h"
#include "prepare/PassSchedule.h"
#include "prepare/QuvStgLib.h"
#include "prepare/RunContext.h"
#include "prepare/TemplatePatch.h"
#include "util/Errors.h"
#include "util/Helpers.h"

namespace pk {
namespace {

std::string Status(unsigned n, std::string_view what) {
  return "Пример №" + std::to_string(n) + CR + std::string(what);
}

std::string PassStatus(unsigned p, unsigned n, std::string_view what) {
  return "Пример №" + std::to_string(p) + "/" + std::to_string(n) + CR + std::string(what);
}

// The three passes over the sample's archive and the success message; false when the run ended
// before that message.
bool RunPasses(RunContext& ctx, TemplateFamily family, TZip& zip, IRunHost& host, IUserInterface& ui,
               ISystemServices& sys) {
  const unsigned n = ctx.SampleNumber;
  StartPasses(ctx, sys.UtcNow());
  host.SetStatus(Status(n, "Копирование данных"));
  const std::string archive = ctx.TemplateBase + ".zip";
  for (uint16_t p = 1; p <= 3; ++p) {
    BeginPass(ctx, p);
    if (ctx.Tree->Inspect(archive) != TreeEntry::File) {
      ui.ShowMessage(PassStatus(p, n, "Не найден архив " + FileNameNoExt(ctx.TemplateBase)));
      continue;
    }
    zip.OpenArchive(archive);
    ComputePass(ctx);
    const int32_t count = zip.EntryCount();
    for (int32_t i = 0; i < count; ++i) {
      ctx.EntryName = zip.GetEntry(i).FileName;
      host.SetStatus(PassStatus(p, n, ctx.EntryName));
      zip.EntryNames.clear();
      zip.EntryNames.push_back(ctx.EntryName);
      if (zip.ExtractToMemory(ctx.RunBuffer)) {
        switch (family) {
          case TemplateFamily::Eol:
            if (PatchEolTemplate(ctx)) WritePatchedTemplate(ctx);
            break;
          case TemplateFamily::Telegram:
            if (PatchTelegramTemplate(ctx)) WritePatchedTemplate(ctx);
            break;
          case TemplateFamily::Arm:
            if (!ProcessArmEntry(ctx)) {
              ui.ShowMessage("Ошибка создания демофайлов?!");
              return false;
            }
            break;
          case TemplateFamily::None:
            break;
        }
      }
      ctx.RunBuffer.Clear();
    }
  }
  ui.ShowMessage("Файлы с данными для примера №" + std::to_string(host.SampleIndex() + 1) + " готовы!");
  return true;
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
    // The sample's files are the tree's too: a link, a pipe or a device there is no sample.
    ctx.Tree = std::make_unique<ConfinedTree>(ctx.WorkRoot);
    ctx.Tree->Protect(ctx.CoderBinDir);
    if (ctx.Tree->Inspect(ctx.TemplateBase + ".zip") != TreeEntry::File ||
        ctx.Tree->Inspect(ctx.TemplateBase + ".grh") != TreeEntry::File) {
      ui.ShowMessage(sample + "Нет исходных данных!");
    } else if (!ReadStationHeight(ctx)) {
      ui.ShowMessage(sample + "Ошибка GrH!");
    } else {
      host.SetStatus(Status(n, "Удаление временных файлов"));
      ClearPreviousOutput(ctx, ui, sys);
      const std::string linkStays = OutputFolderLinkText(ctx);
      ctx.RunBuffer.Clear();
      bool staged = false;
      if (linkStays.empty()) {
        host.SetStatus(Status(n, "Копирование настроек"));
        StagingContext staging{ctx.SystemCode, ctx.WorkRoot,  ctx.CoderBinDir,
                               ctx.Station,    ctx.RunBuffer, ctx.Tree.get()};
        staged = StageCoderConfiguration(staging);
        ctx.Station = staging.Station;
      }
      if (!linkStays.empty()) {
        ui.ShowMessage(linkStays);
      } else if (!staged) {
        host.SetStatus(Status(n, "INI Ошибка копирования!"));
      } else {
        zip = std::make_unique<TZip>(ui, sys);
        zip->OverwriteMode = TZip::kOverwriteOlder;
        try {
          ctx.RunFinished = RunPasses(ctx, entry->TemplateFamily, *zip, host, ui, sys);
        } catch (const std::exception& e) {
          ui.ShowMessage(e.what());
        }
      }
    }
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
  return ctx.RunFinished;
}

}  // namespace pk
