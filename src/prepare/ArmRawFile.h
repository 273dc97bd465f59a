// The ARM raw sounding file (".stg"): reading its header, recognising the sonde type, and the
// handler of one ARM sample entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "prepare/RunContext.h"
#include "util/Errors.h"

namespace pk {

// "Зонд не опознан": a size or a type byte the reader does not know.
class StgError : public Exception {
 public:
  using Exception::Exception;
};

// The header image: the long layout's 186 bytes. The short layout fills 64 bytes of the
// middle block and keeps the tail at the same place here (20 bytes earlier in the file).
struct StgHeader {
  static constexpr size_t kSize = 186;
  static constexpr size_t kHeadSize = 55, kTypeOffset = 55, kMidOffset = 56, kTailOffset = 140, kTailSize = 46;
  static constexpr size_t kHeightOffset = 8, kIndexOffset = 20;
  static constexpr size_t kDayOffset = 166, kMonthOffset = 168, kYearOffset = 170, kTimeOffset = 172,
                          kClearedOffset = 176;

  std::array<uint8_t, kSize> bytes{};

  uint8_t SondeType() const { return bytes[kTypeOffset]; }
  size_t MidSize() const { return SondeType() == 1 ? 64 : 84; }
};

inline constexpr std::string_view kUnknownSonde = "Зонд не опознан";
// A raw file of this many bytes or more is out of the reader's range.
inline constexpr size_t kStgReadLimit = 65536;

// Parses the bytes of a raw file. Raises StgError for an unknown size or type byte,
// Exception("Range check error") for 65,536 bytes or more, FileError for a file too short
// for its reads.
void ParseStgHeader(std::string_view file, StgHeader& header);

// The file image in the layout the header was read in: 166 or 186 bytes.
std::string StgFileBytes(const StgHeader& header);

// Station, date and time fields of the run; the cleared byte set to 0.
void PatchStgHeader(StgHeader& header, const RunContext& ctx);

// One extracted ARM entry: a result file (".EDT") is copied to OutputBase, a raw file
// (".STG") is saved to RawFilePath and its header, read from the entry in memory, rewritten.
// True when handled (the result the run's handler contract asks for); raises on file failures,
// headers too short and unknown sondes.
bool ProcessArmEntry(RunContext& ctx);

}  // namespace pk
