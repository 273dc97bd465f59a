// Staging the coding program's configuration into the per-system folder for a demonstration.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/SystemCatalogue.h"
#include "files/ConfinedTree.h"
#include "util/Errors.h"
#include "settings/IniFile.h"

namespace pk {

struct StationData {
  double StationBarometerHeight = 0;  // metres, from the sample's height file
  uint32_t StationInd = 0;            // from the staged station.cnf
  double StationLat = 0;              // degrees
  double StationLon = 0;              // degrees
};

// What the staging takes from the run and what it gives back: the station read from the
// staged station.cnf.
struct StagingContext {
  pk::SystemCode SystemCode = 0;
  std::string WorkRoot;                // absolute, ending with the separator
  std::string CoderBinDir;             // likewise
  StationData Station;                 // StationBarometerHeight in; StationInd, StationLat, StationLon out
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
// read or written (a source that is there but cannot be read too, ascvar.cnf included),
// StagingError when a destination is not the tool's own.
//
// Each copy is made whole in memory, the coder's bytes and every edit, and nothing is written
// until every required file was found and the station accepted: a missing or empty source and a
// refused station leave every staged file as the earlier run left it. Every staged file is then
// written and flushed beside its place (only bin's ascvar.cnf, where bin takes no new file, is
// rewritten in place instead, the first to change), and only when all are do they take their
// names, station.cnf last: a write that fails (a full disk) changes no staged file, and a run that
// stops anywhere leaves each staged file as the earlier run left it or as this run finished it,
// never a copy without its edits.
//
// Every copy is a regular file of its own inside WorkRoot: the copies go through the tree, which
// replaces a link or another name of a file at a staged place instead of writing through it, so
// neither can reach an original.
bool StageCoderConfiguration(StagingContext& ctx);

// The demonstration edits, on a settings file whose text is in memory; EditStationFile also
// reads StationInd, StationLat and StationLon back from that text and is true when the station
// is accepted (only then is the system code written).
bool EditStationFile(StagingContext& ctx, TMyIniFile& station);
void EditSpoolingFile(TMyIniFile& spooling);
void EditConverterFile(const StagingContext& ctx, TMyIniFile& converter);

}  // namespace pk
