// The three simulated soundings of a run: their dates, time groups and output locations.
#pragma once

#include <cstdint>
#include <string>

#include "prepare/RunContext.h"

namespace pk {

// Before pass 1: the base time is `utcNow`, the release time 11:30.
void StartPasses(RunContext& ctx, TDateTime utcNow);

// At the start of each pass (1, 2, 3 in turn), before its archive is looked for: PassNumber,
// and on pass 2 the base time a day back, so that passes 2 and 3 are yesterday's soundings
// whether or not pass 1 or 2 found its archive.
void BeginPass(RunContext& ctx, uint16_t pass);

// For a pass whose archive was found, after BeginPass: date parts, ObservationTime, the time groups, OutputBase,
// RawFilePath; then creates the folder of OutputBase (silently: a failure shows when the first file is written).
void ComputePass(RunContext& ctx);

// The same fields without the folder: what a pass would use, for a look that writes nothing.
void ComputePassFields(RunContext& ctx);

}  // namespace pk
