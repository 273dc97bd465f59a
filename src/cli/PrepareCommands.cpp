// praktikon-cli prepare (being built).
#include "cli/Commands.h"

namespace pk::cli {

int RunPrepare(const std::string&, const std::vector<std::string>&) {
  PrintLine("prepare: not available in this build", true);
  return 2;
}

}  // namespace pk::cli
