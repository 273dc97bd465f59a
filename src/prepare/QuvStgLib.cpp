// Raw sounding header: a bounded little-endian reader over the file's bytes; nothing is ever
// read from or written beyond the 186 bytes of the header image.
#include "prepare/QuvStgLib.h"

#include <cstring>

#include "prepare/PassSchedule.h"
#include "prepare/TemplatePatch.h"
#include "util/ByteReader.h"
#include "util/CodePage.h"
#include "util/Helpers.h"

namespace pk {
namespace {

// Shifts fix the low byte first whatever the host's byte order: 2024 (0x07E8) is stored as E8 07.
// The caller keeps `at` and the bytes after it inside the image.
void Put16(StgHeader& h, size_t at, uint16_t v) {
  h.bytes[at] = static_cast<uint8_t>(v & 0xFF);
  h.bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(StgHeader& h, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) h.bytes[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
// Narrows to a 4-byte float and stores its bit pattern, so 1.0 (0x3F800000) becomes 00 00 80 3F.
// The memcpy gets the bits without breaking the aliasing rules.
void PutSingle(StgHeader& h, size_t at, double v) {
  const float f = static_cast<float>(v);
  uint32_t bits;
  static_assert(sizeof bits == sizeof f);
  std::memcpy(&bits, &f, sizeof bits);
  Put32(h, at, bits);
}

}  // namespace

// The file's size picks the sonde type first, and a type byte in the file may then confirm or
// refine it. A header is usable only when the call returns: a throw after the size check leaves it
// partly filled.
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
  // Clears what a reused header held, so bytes that no read below fills are zero.
  header.bytes.fill(0);
  ByteReader in(file);
  in.Read(header.bytes.data(), StgHeader::kHeadSize);
  // Files of 154 and 184 bytes are read as having no type byte, so their middle part follows the
  // head directly.
  if (size != 154 && size != 184) {
    uint8_t t = 0;
    in.Read(&t, 1);
    if (in.ok()) {
      const bool valid = t <= 5 && (type == 1 ? t == 1 : t != 1);
      if (!valid) throw StgError(std::string(kUnknownSonde));
      // Only a 186-byte file takes its type from the byte. In a 185-byte file a 3 passes the test
      // above, yet the type stays 0.
      if (size == 186 && t != 0) type = t;
    }
  }
  // Stored before the next read, because MidSize() is asked of the header itself.
  header.bytes[StgHeader::kTypeOffset] = type;
  in.Read(header.bytes.data() + StgHeader::kMidOffset, header.MidSize());
  in.Read(header.bytes.data() + StgHeader::kTailOffset, StgHeader::kTailSize);
  if (!in.ok()) throw FileError("Read beyond end of file");
}

// A file that does not parse ends in an exception, not in false.
bool ReadStgHeader(const ConfinedTree& tree, const std::string& path, StgHeader& header) {
  // The parse tells every size up to its range limit; beyond it, no byte more changes its answer.
  ParseStgHeader(tree.ReadStart(path, kStgReadLimit), header);
  return true;
}

// The type byte is written for every header, even one read from a file without it. Image bytes
// between the end of the middle part and the tail are left out.
std::string StgFileBytes(const StgHeader& header) {
  const auto* b = reinterpret_cast<const char*>(header.bytes.data());
  std::string out(b, StgHeader::kHeadSize + 1);
  out.append(b + StgHeader::kMidOffset, header.MidSize());
  out.append(b + StgHeader::kTailOffset, StgHeader::kTailSize);
  return out;
}

// Needs the station height read and the pass's date and time computed beforehand.
void PatchStgHeader(StgHeader& header, const RunContext& ctx) {
  PutSingle(header, StgHeader::kHeightOffset, ctx.Station.StationBarometerHeight);
  Put32(header, StgHeader::kIndexOffset, ctx.Station.StationInd);
  Put16(header, StgHeader::kDayOffset, ctx.PassDay);
  Put16(header, StgHeader::kMonthOffset, ctx.PassMonth);
  Put16(header, StgHeader::kYearOffset, ctx.PassYear);
  // Time of day as a fraction of a day: 11:30 gives 11.5 / 24, about 0.479. Dividing by 60.0 keeps
  // the minutes, which integer division would drop.
  PutSingle(header, StgHeader::kTimeOffset, (ctx.PassHour + ctx.PassMinute / 60.0) / 24.0);
  header.bytes[StgHeader::kClearedOffset] = 0;
}

// Expects the entry's data in RunBuffer and leaves EntryName in upper case. An unsafe name or one
// with neither extension writes nothing and still returns true.
bool ProcessArmEntry(RunContext& ctx) {
  ctx.EntryName = AsciiUpper(ctx.EntryName);
  if (!IsSafeEntryName(ctx.EntryName)) return true;
  if (ctx.EntryName.find(".EDT") != std::string::npos) {
    ctx.Tree->WriteFile(ctx.OutputBase, ctx.RunBuffer.view(), ConfinedTree::Durability::Regenerable);
    return true;
  }
  if (ctx.EntryName.find(".STG") != std::string::npos) {
    ctx.Tree->ForceDirs(ParentPart(ctx.RawFilePath));
    // The raw bytes are written first and the header is read back from that file, so if parsing
    // throws, the unpatched copy stays on disk.
    ctx.Tree->WriteFile(ctx.RawFilePath, ctx.RunBuffer.view(), ConfinedTree::Durability::Regenerable);
    StgHeader header;
    if (!ReadStgHeader(*ctx.Tree, ctx.RawFilePath, header)) return false;
    PatchStgHeader(header, ctx);
    ctx.Tree->WriteFile(ctx.RawFilePath, StgFileBytes(header), ConfinedTree::Durability::Regenerable);
    return true;
  }
  return true;
}

}  // namespace pk
