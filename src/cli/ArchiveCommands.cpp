// praktikon-cli list and extract (being built).
#include "cli/Commands.h"

namespace pk::cli {

int RunList(const std::vector<std::string>&) {
  PrintLine("list: not available in this build", true);
  return 2;
}

int RunExtract(const std::vector<std::string>&) {
  PrintLine("extract: not available in this build", true);
  return 2;
}

}  // namespace pk::cli
