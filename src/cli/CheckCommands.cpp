// praktikon-cli check: what a run would make of a sample, read as the run reads it and written
// nowhere, so that an instructor sees a mistake before a trainee does.
#include <string>
#include <vector>

#include "catalogue/SystemCatalogue.h"
#include "cli/Commands.h"
#include "cli/SampleOptions.h"
#include "prepare/SampleCheck.h"

namespace pk::cli {
namespace {

// Turns the command line into settings for CheckSample and prints the report it returns. Options
// are parsed first, then the installation folders are resolved, and a failure of either ends the
// command before the sample is checked. The exit status is 2 for wrong arguments, 0 for a sample
// with no warnings that a run would write in full, and 1 otherwise.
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

// The text for Writes speaks of warnings because RunCheck prints its own line when there are none.
// Stops leaves the switch to share the final return.
std::string VerdictText(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::Writes:
      return "Итог: прогон запишет все файлы примера и закончится успешно, но замечания стоит исправить.";
    case RunVerdict::LeavesOut:
      return "Итог: прогон пропустит записи архива и закончится сообщением «Файлы подготовлены не полностью!».";
    case RunVerdict::Refuses:
      return "Итог: прогон откажется от примера, ничего не удалив и не изменив.";
    case RunVerdict::Stops:
      break;
  }
  return "Итог: прогон остановится с сообщением об ошибке.";
}

}  // namespace

int RunCheck(const std::string& dir, const std::vector<std::string>& args) {
  SampleOptions options;
  // The callback accepts nothing, so an argument other than --system, --sample or --now, such as
  // --yes, is reported as unknown.
  const std::string wrong = ParseSampleOptions(args, options, [](const std::string&, std::string&) { return false; });
  if (!wrong.empty()) return UsageError(wrong);
  const auto folders = InstallationOrStop(dir);
  if (!folders) return 1;
  SampleCheckSettings settings;
  // The cast loses nothing: parsing has limited the code to 0..kMaxSystemCode.
  settings.systemCode = static_cast<SystemCode>(options.system);
  settings.sample = options.sample;
  settings.workRoot = folders->workRoot;
  settings.templateDir = folders->templateDir;
  settings.coderBinDir = folders->coderBinDir;
  settings.now = options.now ? *options.now : SystemServices().UtcNow();
  ConsoleUi ui;
  // With the default AskTerminal, a deletion question could wait for a reply at the terminal.
  ui.deleteAnswer = ConsoleUi::DeleteAnswer::No;
  const SampleCheckReport report = CheckSample(settings, ui, SystemServices());
  if (!report.heading.empty()) PrintLine(report.heading);
  // After a failure the entry list is not printed, and a verdict line follows just for Stops.
  if (report.failure) {
    PrintLine(*report.failure);
    if (report.verdict == RunVerdict::Stops) PrintLine(VerdictText(report.verdict));
    return 1;
  }
  PrintLine("Файлов в архиве: " + std::to_string(report.entries.size()));
  for (const CheckedEntry& e : report.entries)
    PrintLine(Escaped(e.name) + "\t" + e.use + "\t" + e.placeholders + "\t" +
              (e.firstPath.empty() ? "-" : e.firstPath));
  if (!report.height.empty()) PrintLine("Высота станции: " + report.height + " м");
  for (const CheckWarning& w : report.warnings)
    PrintLine(std::string("Предупреждение: ") + (w.entry.empty() ? "" : Escaped(w.entry) + ": ") + w.text);
  // Both conditions count: a report without warnings whose verdict is LeavesOut still ends with
  // status 1.
  if (report.warnings.empty() && report.verdict == RunVerdict::Writes) {
    PrintLine("Замечаний нет: прогон запишет все файлы примера.");
    return 0;
  }
  PrintLine(VerdictText(report.verdict));
  PrintLine("Предупреждений: " + std::to_string(report.warnings.size()));
  return 1;
}

}  // namespace pk::cli
