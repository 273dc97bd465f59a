// Fuzzes the template patchers: the first bytes choose the family, pass and entry name, the
// rest is the template; patching must never fault and never leave a placeholder it replaces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "prepare/PassSchedule.h"
#include "prepare/TemplatePatch.h"

// Builds a run context from the input, patches it with one of two patchers and traps when a
// template reported as written breaks a rule: its name must be recognised and safe, and a Kn
// result must hold no XXXM. A refused template is a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The first byte decides both: 5 gives the Eol family and pass 3.
  const bool eol = data[0] & 1;
  const uint8_t pass = static_cast<uint8_t>(1 + data[0] % 3);
  const size_t nameLength = data[1] % 40;
  if (size < 2 + nameLength) return 0;
  pk::RunContext ctx;
  ctx.SystemCode = eol ? 7 : 1;
  ctx.PassNumber = pass;
  ctx.PassYear = 2024, ctx.PassMonth = 3, ctx.PassDay = 1, ctx.PassHour = pass == 3 ? 23 : 11, ctx.PassMinute = 30;
  ctx.ObservationTime = 45352.479166666664;
  ctx.DayHourGroup = "0112";
  ctx.ReleaseTimeGroup = "1130";
  ctx.OutputBase = "/nonexistent/out/1.3.2024-11.30";
  ctx.Station.StationInd = 27612;
  // One byte spans -90 to 88.5 here and -180 to 177 below; it is also the name's first byte.
  ctx.Station.StationLat = data[2] * 0.7 - 90;
  ctx.Station.StationLon = data[2] * 1.4 - 180;
  ctx.EntryName.assign(reinterpret_cast<const char*>(data) + 2, nameLength);
  const size_t contentSize = size - 2 - nameLength;
  ctx.RunBuffer.SetSize(contentSize);
  // An empty template skips the copy, as memcpy must not get a null pointer even for zero bytes.
  if (contentSize) std::memcpy(ctx.RunBuffer.data(), data + 2 + nameLength, contentSize);
  const bool written = eol ? pk::PatchEolTemplate(ctx) : pk::PatchTelegramTemplate(ctx);
  if (written) {
    const auto kind =
        pk::RecogniseTemplate(eol ? pk::TemplateFamily::Eol : pk::TemplateFamily::Telegram, ctx.EntryName);
    if (!kind) __builtin_trap();
    if (*kind == pk::TemplateKind::Kn && ctx.EntryContent.find("XXXM") != std::string::npos) __builtin_trap();
    if (!pk::IsSafeEntryName(ctx.EntryName)) __builtin_trap();
    (void)pk::PatchedTemplatePath(ctx);
  }
  return 0;
}
