// The three simulated soundings of a run: their dates, time groups and output locations.
#pragma once

#include <string>

#include "prepare/RunContext.h"

namespace pk {

// Before pass 1: the base time is `utcNow`, the release time 11:30.
void StartPasses(RunContext& ctx, TDateTime utcNow);

// For a pass whose archive was found (ctx.PassNumber 1..3, PassBaseTime already moved back
// on pass 2): date parts, ObservationTime, the time groups, OutputBase, RawFilePath; then
// creates the folder of OutputBase (silently: a failure shows when the first file is written).
void ComputePass(RunContext& ctx);

// Everything of a path up to and including its last separator.
std::string FolderOf(const std::string& path);

}  // namespace pk
