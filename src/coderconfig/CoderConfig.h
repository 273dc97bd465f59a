// Staging the coding program's configuration into the per-system folder for a demonstration.
#pragma once

#include <string>

#include "prepare/RunContext.h"
#include "util/Errors.h"

namespace pk {

// A staged destination that is not a file of the tool's own tree (a link into the coding
// program's folder or elsewhere that could not be replaced); the message says which and why.
class StagingError : public Exception {
 public:
  using Exception::Exception;
};

// WorkRoot + "cnf." + the code's suffix (ending with the separator).
std::string ConfigDir(const RunContext& ctx);

// The coding program's input folder for the code, written literally (braces included).
std::string CoderSourceFolder(const RunContext& ctx);

// Copies the six configuration files out of CoderBinDir (the originals are only read) and
// edits the copies. False when a required file is missing or empty, a copy came out empty,
// or the station is not set up; raises FileError or IniWriteError when a file cannot be
// read or written, StagingError when a destination is not the tool's own.
//
// Every copy is a regular file of its own inside WorkRoot: a staged folder or file that is a
// link (symbolic link, junction) or another name of a file is replaced before it is written,
// so neither the copies nor the edits after them can reach an original.
bool StageCoderConfiguration(RunContext& ctx);

// Saves RunBuffer as folder + name (creating the folder), or as `name` when folder is empty.
// True when the destination then exists and is not empty.
bool SaveRunBuffer(RunContext& ctx, const std::string& folder, const std::string& name);
bool StageConfigFile(RunContext& ctx, const std::string& name);

// The demonstration edits; EditStationFile also reads StationInd, StationLat and StationLon
// back and is true when the station is accepted.
bool EditStationFile(RunContext& ctx);
void EditSpoolingFile(const RunContext& ctx);
void EditConverterFile(const RunContext& ctx);

}  // namespace pk
