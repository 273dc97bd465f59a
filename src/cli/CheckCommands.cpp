// praktikon-cli check: what a run would make of a sample, read as the run reads it and written
// nowhere, so that an instructor sees a mistake before a trainee does.
#include <string>
#include <vector>

#include "catalogue/SystemCatalogue.h"
#include "cli/Commands.h"
#include "prepare/Installation.h"
#include "prepare/SampleCheck.h"

namespace pk::cli {
namespace {

constexpr char kUsage[] = "usage: praktikon-cli [-C DIR] check --system CODE --sample N [--now YYYY-MM-DDTHH:MM:SSZ]";

int UsageError(const std::string& why) {
  PrintLine("check: " + why, true);
  PrintLine(kUsage, true);
  return 2;
}

std::string Escaped(const std::string& name) {
  std::string out;
  AppendEscapedName(out, name);
  return out;
}

}  // namespace

int RunCheck(const std::string& dir, const std::vector<std::string>& args) {
  int system = -1, sample = -1;
  std::optional<TDateTime> now;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--system") {
      if (!hasValue || !ParseNumber(args[++i], 0, kMaxSystemCode, system))
        return UsageError("--system takes a code 0.." + std::to_string(kMaxSystemCode));
    } else if (a == "--sample") {
      if (!hasValue || !ParseNumber(args[++i], 1, 3, sample)) return UsageError("--sample takes 1, 2 or 3");
    } else if (a == "--now") {
      TDateTime t = 0;
      if (!hasValue || !ParseNow(args[++i], t))
        return UsageError(std::string("--now takes YYYY-MM-DDTHH:MM:SSZ from ") + kNowRange);
      now = t;
    } else {
      return UsageError("unknown argument " + a);
    }
  }
  if (system < 0) return UsageError("--system is required");
  if (sample < 0) return UsageError("--sample is required");

  const InstallationFolders folders = ResolveInstallation(dir);
  if (const std::string missing = MissingInstallationPart(folders); !missing.empty()) {
    PrintLine("Аварийная остановка :" + missing);
    return 1;
  }
  SampleCheckSettings settings;
  settings.systemCode = static_cast<SystemCode>(system);
  settings.sample = sample;
  settings.workRoot = folders.workRoot;
  settings.templateDir = folders.templateDir;
  settings.coderBinDir = folders.coderBinDir;
  settings.now = now ? *now : SystemServices().UtcNow();
  ConsoleUi ui;
  ui.deleteAnswer = ConsoleUi::DeleteAnswer::No;
  const SampleCheckReport report = CheckSample(settings, ui, SystemServices());
  if (!report.heading.empty()) PrintLine(report.heading);
  if (report.failure) {
    PrintLine(*report.failure);
    return 1;
  }
  PrintLine("Файлов в архиве: " + std::to_string(report.entries.size()));
  for (const CheckedEntry& e : report.entries)
    PrintLine(Escaped(e.name) + "\t" + e.use + "\t" + e.placeholders + "\t" +
              (e.firstPath.empty() ? "-" : e.firstPath));
  if (!report.height.empty()) PrintLine("Высота станции: " + report.height + " м");
  for (const CheckWarning& w : report.warnings)
    PrintLine("Предупреждение: " + (w.entry.empty() ? "" : Escaped(w.entry) + ": ") + w.text);
  if (report.warnings.empty()) {
    PrintLine("Замечаний нет: прогон запишет все файлы примера.");
    return 0;
  }
  PrintLine("Предупреждений: " + std::to_string(report.warnings.size()));
  return 1;
}

}  // namespace pk::cli
