// The options and the start that prepare and check share: which system and sample, the time of
// the run, and the installation found from -C with the window's three start-up checks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "prepare/Installation.h"
#include "util/DateTime.h"

namespace pk::cli {

struct SampleOptions {
  int system = -1;
  int sample = -1;
  std::optional<TDateTime> now;
};

// Reads --system, --sample and --now, and hands every other argument to `own` (the verb's own
// options), which returns false for an argument it does not know and may set `error`. Empty when
// the options are complete, else the reason of the usage error.
std::string ParseSampleOptions(const std::vector<std::string>& args, SampleOptions& options,
                               const std::function<bool(const std::string& arg, std::string& error)>& own);

// The installation whose bin folder is `dir`; nothing after printing the emergency stop's text
// when one of its parts is missing.
std::optional<InstallationFolders> InstallationOrStop(const std::string& dir);

}  // namespace pk::cli
