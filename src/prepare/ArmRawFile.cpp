// Raw sounding header: a bounded little-endian reader over the file's bytes; nothing is ever
// read from or written beyond the 186 bytes of the header image.
#include "prepare/ArmRawFile.h"

#include <cstring>

#include "prepare/EntryDecision.h"
#include "prepare/PassSchedule.h"
#include "prepare/TemplatePatch.h"
#include "util/ByteReader.h"
#include "util/CodePage.h"
#include "util/Paths.h"

namespace pk {
namespace {

void Put16(StgHeader& h, size_t at, uint16_t v) {
  h.bytes[at] = static_cast<uint8_t>(v & 0xFF);
  h.bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(StgHeader& h, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) h.bytes[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
void PutSingle(StgHeader& h, size_t at, double v) {
  const float f = static_cast<float>(v);
  uint32_t bits;
  static_assert(sizeof bits == sizeof f);
  std::memcpy(&bits, &f, sizeof bits);
  Put32(h, at, bits);
}

}  // namespace

void ParseStgHeader(std::string_view file, StgHeader& header) {
  if (file.size() >= kStgReadLimit) throw Exception("Range check error");
  const size_t size = file.size();
  uint8_t type;
  switch (size) {
    case 184:
    case 185:
    case 186:
      type = 0;
      break;
    case 154:
    case 155:
    case 165:
    case 166:
      type = 1;
      break;
    default:
      throw StgError(std::string(kUnknownSonde));
  }
  header.bytes.fill(0);
  ByteReader in(file);
  in.Read(header.bytes.data(), StgHeader::kHeadSize);
  if (size != 154 && size != 184) {
    uint8_t t = 0;
    in.Read(&t, 1);
    if (in.ok()) {
      const bool valid = t <= 5 && (type == 1 ? t == 1 : t != 1);
      if (!valid) throw StgError(std::string(kUnknownSonde));
      if (size == 186 && t != 0) type = t;
    }
  }
  header.bytes[StgHeader::kTypeOffset] = type;
  in.Read(header.bytes.data() + StgHeader::kMidOffset, header.MidSize());
  in.Read(header.bytes.data() + StgHeader::kTailOffset, StgHeader::kTailSize);
  if (!in.ok()) throw FileError("Read beyond end of file");
}

std::string StgFileBytes(const StgHeader& header) {
  const auto* b = reinterpret_cast<const char*>(header.bytes.data());
  std::string out(b, StgHeader::kHeadSize + 1);
  out.append(b + StgHeader::kMidOffset, header.MidSize());
  out.append(b + StgHeader::kTailOffset, StgHeader::kTailSize);
  return out;
}

void PatchStgHeader(StgHeader& header, const RunContext& ctx) {
  PutSingle(header, StgHeader::kHeightOffset, ctx.Station.StationBarometerHeight);
  Put32(header, StgHeader::kIndexOffset, ctx.Station.StationInd);
  Put16(header, StgHeader::kDayOffset, ctx.PassDay);
  Put16(header, StgHeader::kMonthOffset, ctx.PassMonth);
  Put16(header, StgHeader::kYearOffset, ctx.PassYear);
  PutSingle(header, StgHeader::kTimeOffset, (ctx.PassHour + ctx.PassMinute / 60.0) / 24.0);
  header.bytes[StgHeader::kClearedOffset] = 0;
}

bool ProcessArmEntry(RunContext& ctx) {
  ctx.EntryName = AsciiUpper(ctx.EntryName);
  const EntryDecision decision = DecideEntry(TemplateFamily::Arm, ctx.PassNumber, ctx.EntryName);
  if (decision.fate != EntryFate::Written) return true;
  const std::string path = EntryOutputPath(decision, ctx.EntryName, ctx);
  if (decision.kind == TemplateKind::Result) {
    ctx.Tree->WriteFile(path, ctx.RunBuffer.view(), ConfinedTree::Durability::Regenerable);
    return true;
  }
  ctx.Tree->ForceDirs(ParentPart(path));
  // Patched in memory and written once under its name: a run stopped at any moment leaves no
  // unpatched copy there that looks complete. Only a header that cannot be read leaves the
  // template's bytes, as the file it is, before the run ends with the reason.
  StgHeader header;
  try {
    ParseStgHeader(ctx.RunBuffer.view(), header);
  } catch (const Exception&) {
    ctx.Tree->WriteFile(path, ctx.RunBuffer.view(), ConfinedTree::Durability::Regenerable);
    throw;
  }
  PatchStgHeader(header, ctx);
  ctx.Tree->WriteFile(path, StgFileBytes(header), ConfinedTree::Durability::Regenerable);
  return true;
}

}  // namespace pk
