// Pass dates and output locations. Every split into calendar fields rounds the time of day to
// the millisecond first, the base time's date included.
#include "prepare/PassSchedule.h"

#include <string_view>

#include "util/NumberText.h"
#include "util/Paths.h"

namespace pk {
namespace {

// A catalogue path under `root`, its date parts in braces filled from `t`.
std::string ExpandPath(const std::string& root, std::string_view pattern, TDateTime t) {
  // Copies the pattern one character at a time after the root; a braced part goes to
  // FormatDateTime without its braces, and '/' becomes the platform's separator.
  std::string out = root;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{') {
      const size_t close = pattern.find('}', i);
      out += FormatDateTime(pattern.substr(i + 1, close - i - 1), t);
      i = close;
    } else {
      out += pattern[i] == '/' ? kPathDelim : pattern[i];
    }
  }
  return out;
}

}  // namespace

void StartPasses(RunContext& ctx, TDateTime utcNow) {
  // PassHour has to be set again for each run, because pass 3 leaves it at 23.
  ctx.PassBaseTime = utcNow;
  ctx.PassHour = 11;
  ctx.PassMinute = 30;
}

void BeginPass(RunContext& ctx, uint16_t pass) {
  ctx.PassNumber = pass;
  // The shift changes the shared base time itself, so pass 3 inherits it, and a second call for
  // pass 2 would go back another day.
  if (pass == 2) ctx.PassBaseTime -= 1.0;
}

void ComputePassFields(RunContext& ctx) {
  const DateParts date = DecodeDateTime(ctx.PassBaseTime);
  ctx.PassYear = static_cast<uint16_t>(date.year);
  ctx.PassMonth = static_cast<uint16_t>(date.month);
  ctx.PassDay = static_cast<uint16_t>(date.day);

  DateParts midnight;
  midnight.year = date.year;
  midnight.month = date.month;
  midnight.day = date.day;
  const SystemEntry system = SystemByCodeOrBlank(ctx.SystemCode);
  // Minutes become a fraction of a day: 690 would add 0.479167, which is 11:30.
  ctx.ObservationTime = EncodeDateTime(midnight) + system.ObservationMinute / (24.0 * 60.0);

  if (ctx.PassNumber == 3) {
    ctx.ObservationTime += 0.5;
    ctx.PassHour = 23;
    ctx.ReleaseTimeGroup = "2330";
    // The group names the following midnight, so an observation at 23:30 on 31 January gives
    // "0100" while PassDay stays 31.
    ctx.DayHourGroup = FormatDateTime("dd", ctx.ObservationTime + 1.0) + "00";
  } else {
    ctx.ReleaseTimeGroup = "1130";
    ctx.DayHourGroup = IntToZeroStr(ctx.PassDay, 2) + "12";
  }

  const TDateTime t = ctx.ObservationTime;
  // Cleared before the early return, so that no path of an earlier pass survives.
  ctx.RawFilePath.clear();
  if (system.OutputPath.empty()) {
    ctx.OutputBase.clear();
    return;
  }
  ctx.OutputBase = ExpandPath(ctx.WorkRoot, system.OutputPath, t);
  if (!system.RawPath.empty()) ctx.RawFilePath = ExpandPath(ctx.WorkRoot, system.RawPath, t);
}

void ComputePass(RunContext& ctx) {
  ComputePassFields(ctx);
  if (!ctx.OutputBase.empty()) ctx.Tree->ForceDirs(ParentPart(ctx.OutputBase));
}

}  // namespace pk
