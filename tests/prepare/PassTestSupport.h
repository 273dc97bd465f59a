// Shared by the preparation tests: UTC date-times, a run's schedule up to a pass, a filled buffer,
// and the coding program's folder of a fixture installation.
#pragma once

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "prepare/PassSchedule.h"
#include "util/Paths.h"

namespace pk::test {

inline TDateTime Utc(int y, int m, int d, int h, int n) {
  DateParts p;
  p.year = y, p.month = m, p.day = d, p.hour = h, p.minute = n;
  return EncodeDateTime(p);
}

// The tree the run would hold for the context's WorkRoot (made first when missing).
inline void HoldTree(RunContext& ctx) {
  if (ctx.Tree && ctx.Tree->Root() == ctx.WorkRoot) return;
  std::error_code ec;
  std::filesystem::create_directories(FsPath(ctx.WorkRoot), ec);
  ctx.Tree = std::make_unique<ConfinedTree>(ctx.WorkRoot);
}

// The schedule's pass `pass` for a run started at `now` (the context's system code and WorkRoot
// already set), its output folder created.
inline void ScheduleUpTo(RunContext& ctx, TDateTime now, int pass) {
  HoldTree(ctx);
  StartPasses(ctx, now);
  for (int p = 1; p <= pass; ++p) BeginPass(ctx, static_cast<uint16_t>(p));
  ComputePass(ctx);
}

// The buffer as an extraction leaves it: exactly these bytes, read position at the start.
inline void Fill(MemoryBuffer& buffer, const std::string& bytes) {
  buffer.SetSize(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  buffer.position = 0;
}

// The coding program's folder as the run reads it: its six configuration files, the station set
// up, and a stand-in for the program itself.
inline void WriteCoderFolder(const std::string& bin) {
  const std::string station = "[Station]\r\nStationInd=27612\r\nStationLat=55.75\r\nStationLon=37.62\r\n";
  for (const auto& [name, text] :
       std::vector<std::pair<std::string, std::string>>{{"station.cnf", station},
                                                        {"aspd.cnf", "[SPOOLING]\r\nTLG=0\r\n"},
                                                        {"ascvar.cnf", "[Vars]\r\nA=1\r\n"},
                                                        {"arvk2bfr.cnf", "[OPTIONS]\r\nsrc=C:\\\r\n"},
                                                        {"bufrcodes.cnf", "[Tables]\r\nMaster=13\r\n"},
                                                        {"bufrcodes.crc", "[CRC]\r\nX=1\r\n"},
                                                        {"sondix.exe", "stand-in"}})
    WriteFileBytes(bin + name, text);
}

}  // namespace pk::test
