// Staging the coding program's configuration into the per-system folder for a demonstration.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/SystemCatalogue.h"
#include "util/ConfinedTree.h"
#include "util/Errors.h"
#include "util/MemoryBuffer.h"

namespace pk {

struct StationData {
  double StationBarometerHeight = 0;  // metres, from the sample's height file
  uint32_t StationInd = 0;            // from the staged station.cnf
  double StationLat = 0;              // degrees
  double StationLon = 0;              // degrees
};

// What the staging takes from the run and what it gives back: the station read from the
// staged station.cnf. The copies go through the run's buffer, which keeps the last one.
struct StagingContext {
  pk::SystemCode SystemCode = 0;
  std::string WorkRoot;     // absolute, ending with the separator
  std::string CoderBinDir;  // likewise
  StationData Station;      // StationBarometerHeight in; StationInd, StationLat, StationLon out
  MemoryBuffer& RunBuffer;
  const ConfinedTree* Tree = nullptr;  // the tool's tree, WorkRoot held open: the staging's only way to write
};

// A staged destination that is not a file of the tool's own tree (a link into the coding
// program's folder or elsewhere that could not be replaced); the message says which and why.
class StagingError : public Exception {
 public:
  using Exception::Exception;
};

// WorkRoot + "cnf." + the code's suffix (ending with the separator).
std::string ConfigDir(const StagingContext& ctx);

// The coding program's input folder for the code, written literally (braces included).
std::string CoderSourceFolder(const StagingContext& ctx);

// Copies the six configuration files out of CoderBinDir (the originals are only read) and
// edits the copies. False when a required file is missing or empty, a copy came out empty,
// or the station is not set up; raises FileError or IniWriteError when a file cannot be
// read or written, StagingError when a destination is not the tool's own.
//
// Every copy is a regular file of its own inside WorkRoot: the copies and the edits go through
// the tree, which replaces a link or another name of a file at a staged place instead of writing
// through it, so neither can reach an original.
bool StageCoderConfiguration(StagingContext& ctx);

// Saves RunBuffer as folder + name (creating the folder), or as `name` when folder is empty.
// True when the destination then exists and is not empty.
bool SaveRunBuffer(StagingContext& ctx, const std::string& folder, const std::string& name);
bool StageConfigFile(StagingContext& ctx, const std::string& name);

// The demonstration edits; EditStationFile also reads StationInd, StationLat and StationLon
// back and is true when the station is accepted.
bool EditStationFile(StagingContext& ctx);
void EditSpoolingFile(const StagingContext& ctx);
void EditConverterFile(const StagingContext& ctx);

}  // namespace pk
