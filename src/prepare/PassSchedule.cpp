// Pass dates and output locations. Every split into calendar fields rounds the time of day to
// the millisecond first, the base time's date included.
#include "prepare/PassSchedule.h"

#include <initializer_list>

#include "util/Helpers.h"

namespace pk {
namespace {

bool IsArm(SystemCode code) { return code == 8 || code == 9; }

std::string Folder(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) {
    out += p;
    out += kPathDelim;
  }
  return out;
}

}  // namespace

void StartPasses(RunContext& ctx, TDateTime utcNow) {
  ctx.PassBaseTime = utcNow;
  ctx.PassHour = 11;
  ctx.PassMinute = 30;
}

std::string FolderOf(const std::string& path) {
  const auto pos = path.find_last_of(kPathDelim);
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

void ComputePass(RunContext& ctx) {
  const DateParts date = DecodeDateTime(ctx.PassBaseTime);
  ctx.PassYear = static_cast<uint16_t>(date.year);
  ctx.PassMonth = static_cast<uint16_t>(date.month);
  ctx.PassDay = static_cast<uint16_t>(date.day);

  DateParts midnight;
  midnight.year = date.year;
  midnight.month = date.month;
  midnight.day = date.day;
  const bool arm = IsArm(ctx.systemCode);
  ctx.ObservationTime = EncodeDateTime(midnight) + (arm ? 0.5 : 11.5 / 24.0);

  if (ctx.PassNumber == 3) {
    ctx.ObservationTime += 0.5;
    ctx.PassHour = 23;
    ctx.ReleaseTimeGroup = "2330";
    ctx.DayHourGroup = FormatDateTime("dd", ctx.ObservationTime + 1.0) + "00";
  } else {
    ctx.ReleaseTimeGroup = "1130";
    ctx.DayHourGroup = IntToZeroStr(ctx.PassDay, 2) + "12";
  }

  const TDateTime t = ctx.ObservationTime;
  const std::string& w = ctx.WorkRoot;
  ctx.RawFilePath.clear();
  switch (ctx.systemCode) {
    case 0:
      ctx.OutputBase =
          Folder({w + "eol", FormatDateTime("yyyy", t), FormatDateTime("m", t)}) + FormatDateTime("d.m.yyyy-h.n", t);
      break;
    case 1:
    case 2:
      ctx.OutputBase =
          Folder({w + "eol", FormatDateTime("yyyy", t), FormatDateTime("mm", t)}) + FormatDateTime("d.m.yyyy-h.n", t);
      break;
    case 3:
    case 4:
      ctx.OutputBase = Folder({w + "apmarl", FormatDateTime("yyyy", t), FormatDateTime("mm", t)}) +
                       FormatDateTime("d.m.yyyy-h.n", t);
      break;
    case 5:
    case 6:
    case 7:
      ctx.OutputBase = Folder({w + "vector", "archive"}) + FormatDateTime("yyyymmdd-hhnn", t);
      break;
    case 8:
    case 9: {
      const std::string month = FormatDateTime("yymm", t);
      const std::string stem = FormatDateTime("yymmddhh", t);
      ctx.OutputBase = Folder({w + "arm", "result", month}) + stem + ".edt";
      ctx.RawFilePath = Folder({w + "arm", "raw", month}) + stem + ".stg";
      break;
    }
    default:
      ctx.OutputBase.clear();
      return;
  }
  ForceDirs(FolderOf(ctx.OutputBase));
}

}  // namespace pk
