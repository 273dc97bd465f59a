// Configuration staging: byte copies through the run's buffer, then INI edits of the copies.
#include "coderconfig/CoderConfig.h"

#include <cstring>
#include <string_view>

#include "catalogue/SystemCatalogue.h"
#include "util/Helpers.h"
#include "util/uMyIni.h"

namespace pk {
namespace {

constexpr std::string_view kOriginalsKept = "Настройки программы кодирования не изменены.";
// Far above any configuration file of the coding program's; a longer one is refused, not copied.
constexpr uint64_t kMaxCoderFileBytes = 16u << 20;

bool SameFolder(const std::string& a, const std::string& b) { return IsInsideFolder(a, b) && IsInsideFolder(b, a); }

// The staged configuration folder as a folder of the tool's own: a link in its place (left by
// someone, or made to share the coder's folder) is removed as a link and a real folder made.
void OwnFolder(const StagingContext& ctx, const std::string& folder) {
  const std::string dir = WithoutTrailingDelim(folder);
  const TreeEntry there = ctx.Tree->Inspect(dir);
  if (there == TreeEntry::Link || there == TreeEntry::Foreign) {
    const std::string target = LinkTarget(dir);
    int error = 0;
    if (!ctx.Tree->RemoveLink(dir, &error)) {
      throw StagingError("Папка настроек " + dir + CR + "является ссылкой на " + target + CR +
                         "и не может быть заменена: " + SystemErrorText(error) + CR + std::string(kOriginalsKept));
    }
  }
  ctx.Tree->MakeFolders(dir);
}

bool LoadSource(StagingContext& ctx, const std::string& name) {
  const std::string source = ctx.CoderBinDir + name;
  if (!FileExists(source)) return false;
  const std::string bytes = ReadRegularFile(source, kMaxCoderFileBytes);
  ctx.RunBuffer.SetSize(bytes.size());
  if (!bytes.empty()) std::memcpy(ctx.RunBuffer.data(), bytes.data(), bytes.size());
  ctx.RunBuffer.position = 0;
  return !ctx.RunBuffer.empty();
}

bool CopyRequired(StagingContext& ctx, const std::string& name) {
  return LoadSource(ctx, name) && StageConfigFile(ctx, name);
}

}  // namespace

std::string ConfigDir(const StagingContext& ctx) {
  return ctx.WorkRoot + "cnf." + std::string(SystemByCodeOrBlank(ctx.SystemCode).ConfigSuffix) + kPathDelim;
}

std::string CoderSourceFolder(const StagingContext& ctx) {
  std::string folder(SystemByCodeOrBlank(ctx.SystemCode).CoderSource);
  if (folder.empty()) return folder;
  return ctx.WorkRoot + WithNativeSeparators(folder);
}

bool SaveRunBuffer(StagingContext& ctx, const std::string& folder, const std::string& name) {
  std::string destination = name;
  if (!folder.empty()) {
    OwnFolder(ctx, folder);
    destination = JoinPath(folder, name);
  }
  // The coder's folder seen as the tool's own bin folder (a -C folder chosen so): the
  // destination is the original itself, which is never written.
  if (SameFolder(ParentPart(destination), ctx.CoderBinDir)) {
    return FileSizeOf(destination) > 0;
  }
  // A link or a second name at the destination is replaced by the new file, never written through.
  if (!folder.empty()) {
    ctx.Tree->WriteFile(destination, ctx.RunBuffer.view());
    return FileSizeOf(destination) > 0;
  }
  // bin's own file: where users may rewrite it but not create files beside it, it is rewritten
  // in place, as a settings file is.
  const std::string old = ctx.Tree->Inspect(destination) == TreeEntry::File
                              ? ctx.Tree->ReadFile(destination, kMaxCoderFileBytes)
                              : std::string();
  if (!ctx.Tree->SaveFile(destination, std::string(ctx.RunBuffer.view()), old)) {
    const int error = LastSystemError();
    // Written in place only when it has no other name: the other could be anywhere, the coder's too.
    if (HardLinkCount(destination) > 1)
      throw StagingError(destination + CR + "имеет второе имя (жёсткую ссылку) и не может быть переписан на месте." +
                         CR + std::string(kOriginalsKept));
    ThrowFileError("Cannot create file", destination, error);
  }
  return FileSizeOf(destination) > 0;
}

bool StageConfigFile(StagingContext& ctx, const std::string& name) {
  std::string dir = ConfigDir(ctx);
  dir.pop_back();
  return SaveRunBuffer(ctx, dir, name);
}

bool EditStationFile(StagingContext& ctx) {
  TMyIniFile ini(ConfigDir(ctx) + "station.cnf", *ctx.Tree);
  const double h = ctx.Station.StationBarometerHeight;
  ini.WriteString("Station", "StationBarometerHeight", RealToStr(h, 5, 1));
  ini.WriteString("Station", "StationGroundHeight", RealToStr(h - 2, 5, 1));
  ini.WriteString("Station", "StationRSReleaseHeight", RealToStr(h - 1, 5, 1));
  ctx.Station.StationInd = static_cast<uint32_t>(ini.ReadInteger("Station", "StationInd", 0));
  ctx.Station.StationLat = ini.ReadFloat("Station", "StationLat", 0);
  ctx.Station.StationLon = ini.ReadFloat("Station", "StationLon", 0);
  if (ctx.Station.StationInd < 10000 || ctx.Station.StationLat == 0 || ctx.Station.StationLon == 0) return false;
  ini.WriteInteger("ARVK", "ARVK", ctx.SystemCode);
  return true;
}

void EditSpoolingFile(const StagingContext& ctx) {
  TMyIniFile ini(ConfigDir(ctx) + "aspd.cnf", *ctx.Tree);
  ini.WriteInteger("SPOOLING", "TLG", 1);
  ini.WriteInteger("SPOOLING", "BUFR", 0);
  ini.WriteString("SPOOLING", "BUFRSave", "");
  ini.WriteString("SPOOLING", "TLGSave", "");
}

void EditConverterFile(const StagingContext& ctx) {
  TMyIniFile ini(ConfigDir(ctx) + "arvk2bfr.cnf", *ctx.Tree);
  ini.WriteString("OPTIONS", "src", CoderSourceFolder(ctx));
  ini.WriteBool("BUFR", "ViewDATA", true);
  ini.WriteBool("BUFR", "EditDATA", true);
  ini.WriteBool("TLG", "DisplayTLG", true);
  ini.WriteBool("TLG", "EditTLG", true);
  ini.WriteBool("TLG", "SaveTLG", true);
  ini.WriteBool("FM35", "InjectRaRa", true);
  ini.WriteBool("FM35", "61616", true);
}

namespace {

bool StageAll(StagingContext& ctx) {
  if (!CopyRequired(ctx, "station.cnf")) return false;
  if (!CopyRequired(ctx, "aspd.cnf")) return false;
  if (LoadSource(ctx, "ascvar.cnf") && !SaveRunBuffer(ctx, "", ctx.WorkRoot + "bin" + kPathDelim + "ascvar.cnf"))
    return false;
  if (!CopyRequired(ctx, "arvk2bfr.cnf")) return false;
  if (!CopyRequired(ctx, "bufrcodes.cnf")) return false;
  if (!CopyRequired(ctx, "bufrcodes.crc")) return false;
  if (!EditStationFile(ctx)) return false;
  EditSpoolingFile(ctx);
  EditConverterFile(ctx);
  return true;
}

}  // namespace

bool StageCoderConfiguration(StagingContext& ctx) {
  try {
    return StageAll(ctx);
  } catch (const ConfinementError& e) {
    throw StagingError(std::string(e.what()) + CR + std::string(kOriginalsKept));
  }
}

}  // namespace pk
