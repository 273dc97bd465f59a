// praktikon-cli: the core's jobs without a window.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/Platform.h"

namespace {

int Usage() {
  pk::cli::PrintLine(
      "usage: praktikon-cli [-C DIR] prepare --system CODE --sample N [--now YYYY-MM-DDTHH:MM:SSZ] [--yes|--no]\n"
      "       praktikon-cli list ARCHIVE\n"
      "       praktikon-cli extract ARCHIVE NAME [--password P]",
      true);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  pk::UseUtf8Console();
  std::vector<std::string> args = pk::CommandLineArguments(argc, argv);
  std::string dir;
  if (args.size() >= 2 && args[0] == "-C") {
    dir = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  const std::string verb = args[0];
  args.erase(args.begin());
  if (verb == "prepare") return pk::cli::RunPrepare(dir, args);
  if (!dir.empty()) return Usage();
  if (verb == "list") return pk::cli::RunList(args);
  if (verb == "extract") return pk::cli::RunExtract(args);
  return Usage();
}
