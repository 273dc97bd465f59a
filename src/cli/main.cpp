// praktikon-cli: the core's jobs without a window.
#include <cstdio>
#include <string>
#include <vector>

#include "Version.h"
#include "cli/Commands.h"
#include "platform/Console.h"
#include "platform/Platform.h"

namespace {

constexpr char kUsage[] =
    "usage: praktikon-cli [-C DIR] prepare --system CODE --sample N [--now YYYY-MM-DDTHH:MM:SSZ] [--yes|--no]\n"
    "       praktikon-cli [-C DIR] check --system CODE --sample N [--now YYYY-MM-DDTHH:MM:SSZ]\n"
    "       praktikon-cli list ARCHIVE\n"
    "       praktikon-cli extract ARCHIVE NAME [--password P]\n"
    "       praktikon-cli systems\n"
    "       praktikon-cli --help | --version";

// Status 2 marks a malformed command line; the true sends the text to the error stream, unlike the
// requested help below.
int Usage() {
  pk::cli::PrintLine(kUsage, true);
  return 2;
}

}  // namespace

namespace {

int Run(std::vector<std::string> args) {
  // Asked for, the usage is the answer and goes to standard output; only a mistake is an error.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    pk::cli::PrintLine(kUsage);
    return 0;
  }
  // Only a lone --version counts: with a further argument it is taken for a verb, matches none and
  // ends in Usage().
  if (args.size() == 1 && args[0] == "--version") {
    pk::cli::PrintLine(std::string("praktikon-cli ") + pk::kVersion);
    return 0;
  }
  std::string dir;
  if (args.size() >= 2 && args[0] == "-C") {
    dir = args[1];
    // Both words go, so the verb is args[0] again; "-C DIR" alone leaves nothing and gets the
    // usage error.
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  const std::string verb = args[0];
  args.erase(args.begin());
  if (verb == "prepare") return pk::cli::RunPrepare(dir, args);
  if (verb == "check") return pk::cli::RunCheck(dir, args);
  // The verbs below take no folder, so "-C DIR list X" is refused rather than DIR being silently
  // ignored.
  if (!dir.empty()) return Usage();
  if (verb == "list") return pk::cli::RunList(args);
  if (verb == "extract") return pk::cli::RunExtract(args);
  if (verb == "systems") return pk::cli::RunSystems(args);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  pk::RestrictLibrarySearch();
  pk::UseUtf8Console();
  pk::UseUserMessageLanguage();
  // Run's status passes through StatusAfterOutput, whose result is the exit code.
  return pk::cli::StatusAfterOutput(Run(pk::CommandLineArguments(argc, argv)));
}
