// praktikon-cli prepare: the button's run on a chosen system and sample, without a window.
#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/SystemCatalogue.h"
#include "cli/Commands.h"
#include "cli/SampleOptions.h"
#include "platform/Console.h"
#include "prepare/Installation.h"
#include "prepare/SampleRun.h"
#include "util/DateTime.h"

namespace pk::cli {
namespace {

// The status panel becomes lines on standard output.
class ConsoleHost : public IRunHost {
 public:
  explicit ConsoleHost(int sampleIndex) : sampleIndex_(sampleIndex) {}
  bool Busy() const override { return busy_; }
  void SetBusy(bool busy) override { busy_ = busy; }
  void SetStatus(const std::string& text) override { PrintLine(text); }
  void SetStatusVisible(bool) override {}
  void SetStatusEnabled(bool) override {}
  bool HiResEnabled() const override { return hiRes_; }
  void SetHiResEnabled(bool enabled) override { hiRes_ = enabled; }
  int SampleIndex() const override { return sampleIndex_; }
  void NoteUnusedEntry(const std::string& name) override { PrintLine("Файл архива не используется: " + name); }
  void NoteEmptyEntry(const std::string& name) override { PrintLine("Пустой файл архива, записывать нечего: " + name); }

 private:
  int sampleIndex_;
  bool busy_ = false;
  bool hiRes_ = true;
};

// The platform's services as a console program needs them: the clock fixed by --now, and the
// previous output deleted without the shell's dialogs (the question was answered on the
// command line; a dialog nobody sees would stop the run).
class ConsoleServices : public ISystemServices {
 public:
  ConsoleServices(ISystemServices& real, std::optional<TDateTime> now) : real_(real), now_(now) {}
  bool DeleteFolderContents(const ConfinedTree& tree, const std::string& folder, const std::string&) override {
    return tree.DeleteContents(folder);
  }
  unsigned StartProgram(const std::string& exe, const std::vector<std::string>& args) override {
    return real_.StartProgram(exe, args);
  }
  TDateTime UtcNow() override { return now_ ? *now_ : real_.UtcNow(); }
  unsigned DriveType(const std::string& root) override { return real_.DriveType(root); }
  bool VolumeLabel(const std::string& root, std::string& label) override { return real_.VolumeLabel(root, label); }

 private:
  ISystemServices& real_;
  std::optional<TDateTime> now_;
};

int UsageError(const std::string& why) {
  PrintLine("prepare: " + why, true);
  PrintLine("usage: praktikon-cli [-C DIR] prepare --system CODE --sample N [--now YYYY-MM-DDTHH:MM:SSZ] [--yes|--no]",
            true);
  return 2;
}

bool ParseNumber(const std::string& text, int lo, int hi, int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end && value >= lo && value <= hi;
}

// The accepted --now: every pass's date-time then stays at or after the date-time origin
// (30 December 1899), where moving back a day or forward half a day is plain arithmetic. Below
// it the date-time values count days backwards but their time of day forwards, and the run's
// additions would give wrong dates and two passes of one name; a station's clock never stands
// there, so such a time is refused rather than computed another way.
constexpr char kNowRange[] = "1900-01-01T00:00:00Z to 9999-12-31T23:59:59Z";

// YYYY-MM-DDTHH:MM:SSZ, a real calendar date from 1900 on.
bool ParseNow(const std::string& text, TDateTime& value) {
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z')
    return false;
  DateParts p;
  const auto field = [&text](size_t at, size_t len, int lo, int hi, int& out) {
    const std::string part = text.substr(at, len);
    for (char c : part)
      if (c < '0' || c > '9') return false;
    return ParseNumber(part, lo, hi, out);
  };
  if (!field(0, 4, 1900, 9999, p.year) || !field(5, 2, 1, 12, p.month) || !field(8, 2, 1, 31, p.day) ||
      !field(11, 2, 0, 23, p.hour) || !field(14, 2, 0, 59, p.minute) || !field(17, 2, 0, 59, p.second))
    return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
  if (p.day > kDays[p.month - 1] + (p.month == 2 && leap ? 1 : 0)) return false;
  value = EncodeDateTime(p);
  return true;
}

}  // namespace

std::string ParseSampleOptions(const std::vector<std::string>& args, SampleOptions& options,
                               const std::function<bool(const std::string& arg, std::string& error)>& own) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--system") {
      if (!hasValue || !ParseNumber(args[++i], 0, kMaxSystemCode, options.system))
        return "--system takes a code 0.." + std::to_string(kMaxSystemCode);
    } else if (a == "--sample") {
      if (!hasValue || !ParseNumber(args[++i], 1, 3, options.sample)) return "--sample takes 1, 2 or 3";
    } else if (a == "--now") {
      TDateTime now = 0;
      if (!hasValue || !ParseNow(args[++i], now))
        return std::string("--now takes YYYY-MM-DDTHH:MM:SSZ from ") + kNowRange;
      options.now = now;
    } else {
      std::string error;
      if (!own(a, error)) return "unknown argument " + a;
      if (!error.empty()) return error;
    }
  }
  if (options.system < 0) return "--system is required";
  if (options.sample < 0) return "--sample is required";
  return {};
}

std::optional<InstallationFolders> InstallationOrStop(const std::string& dir) {
  // The folders resolve as the main window resolves them, from the bin folder given by -C.
  const InstallationFolders folders = ResolveInstallation(dir);
  if (const std::string missing = MissingInstallationPart(folders); !missing.empty()) {
    PrintLine("Аварийная остановка :" + missing);
    return std::nullopt;
  }
  return folders;
}

int RunPrepare(const std::string& dir, const std::vector<std::string>& args) {
  SampleOptions options;
  ConsoleUi ui;
  const std::string wrong = ParseSampleOptions(args, options, [&ui](const std::string& a, std::string& error) {
    if (a != "--yes" && a != "--no") return false;
    const auto answer = a == "--yes" ? ConsoleUi::DeleteAnswer::Yes : ConsoleUi::DeleteAnswer::No;
    if (ui.deleteAnswer != ConsoleUi::DeleteAnswer::AskTerminal && ui.deleteAnswer != answer)
      error = "--yes and --no exclude each other";
    ui.deleteAnswer = answer;
    return true;
  });
  if (!wrong.empty()) return UsageError(wrong);
  const auto folders = InstallationOrStop(dir);
  if (!folders) return 1;
  RunSettings settings;
  settings.systemCode = static_cast<SystemCode>(options.system);
  settings.workRoot = folders->workRoot;
  settings.templateDir = folders->templateDir;
  settings.coderBinDir = folders->coderBinDir;

  KeepFileSizeErrors();
  ConsoleHost host(options.sample - 1);
  ConsoleServices sys(SystemServices(), options.now);
  try {
    return PrepareSample(settings, host, ui, sys) ? 0 : 1;
  } catch (const std::exception& e) {
    PrintLine(e.what());
    return 1;
  }
}

}  // namespace pk::cli
