// praktikon-cli systems: the system catalogue as tab-separated lines, for scripts and for people.
#include <string>
#include <vector>

#include "catalogue/SystemCatalogue.h"
#include "cli/Commands.h"
#include "platform/Console.h"

namespace pk::cli {

int RunSystems(const std::vector<std::string>& args) {
  if (!args.empty()) {
    PrintLine("usage: praktikon-cli systems", true);
    return 2;
  }
  KeepStandardOutputErrors();
  std::string text;
  for (const SystemEntry& e : AllSystems()) {
    text += std::to_string(e.SystemCode) + '\t';
    text += std::string(e.ConfigSuffix) + '\t';
    text += std::string(e.OutputFolder) + '\t';
    text += std::string(RowText(e.ListRow)) + '\n';
  }
  return WriteStandardOutput(text, "systems") ? 0 : 1;
}

}  // namespace pk::cli
