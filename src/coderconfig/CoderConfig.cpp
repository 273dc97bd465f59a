// Configuration staging: byte copies through the run's buffer, then INI edits of the copies.
#include "coderconfig/CoderConfig.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "catalogue/SystemCatalogue.h"
#include "util/Helpers.h"
#include "util/uMyIni.h"

namespace pk {
namespace {

constexpr char CR = '\r';
constexpr std::string_view kOriginalsKept = "Настройки программы кодирования не изменены.";

std::string WithoutDelim(std::string path) {
  if (path.size() > 1 && path.back() == kPathDelim) path.pop_back();
  return path;
}

bool SameFolder(const std::string& a, const std::string& b) { return IsInsideFolder(a, b) && IsInsideFolder(b, a); }

// The staged configuration folder as a folder of the tool's own: a link in its place (left by
// someone, or made to share the coder's folder) is replaced by a real folder.
void OwnFolder(const StagingContext& ctx, const std::string& folder) {
  const std::string dir = WithoutDelim(folder);
  if (IsLink(dir)) {
    const std::string target = LinkTarget(dir);
    int error = 0;
    if (!RemoveLink(dir, &error)) {
      throw StagingError("Папка настроек " + dir + CR + "является ссылкой на " + target + CR +
                         "и не может быть заменена: " + SystemErrorText(error) + CR + std::string(kOriginalsKept));
    }
  }
  ForceDirs(dir);
  if (DirExists(dir) && !IsInsideFolder(dir, ctx.WorkRoot)) {
    throw StagingError("Папка настроек " + dir + CR + "находится вне папки программы: " + RealPath(dir) + CR +
                       std::string(kOriginalsKept));
  }
}

// A link or a second name at a staged file's place goes before the copy is written, so the
// copy cannot land in the file behind it.
void OwnFileName(const std::string& destination) {
  const bool link = IsLink(destination);
  if (!link && HardLinkCount(destination) <= 1) return;
  const std::string target = LinkTarget(destination);
  int error = 0;
  if (!link) {
    // A second name of a file: removing the name leaves the file under its other names.
    std::error_code ec;
    if (std::filesystem::remove(FsPath(destination), ec)) return;
    throw StagingError("Файл настроек " + destination + CR + "является вторым именем файла " + target + CR +
                       "и не может быть заменён: " + ec.message() + CR + std::string(kOriginalsKept));
  }
  if (!RemoveLink(destination, &error)) {
    throw StagingError("Файл настроек " + destination + CR + "является ссылкой на " + target + CR +
                       "и не может быть заменён: " + SystemErrorText(error) + CR + std::string(kOriginalsKept));
  }
}

// Checked again right before each edit: the edits write through links, as settings files must.
void RequireOwnStagedFile(const StagingContext& ctx, const std::string& path) {
  if (!IsLink(path) && HardLinkCount(path) <= 1 && IsInsideFolder(path, ctx.WorkRoot)) return;
  throw StagingError("Файл настроек " + path + CR + "ведёт за пределы папки программы: " + LinkTarget(path) + CR +
                     std::string(kOriginalsKept));
}

bool LoadSource(StagingContext& ctx, const std::string& name) {
  const std::string source = ctx.CoderBinDir + name;
  if (!FileExists(source)) return false;
  const std::string bytes = ReadFileBytes(source);
  ctx.RunBuffer.SetSize(bytes.size());
  if (!bytes.empty()) std::memcpy(ctx.RunBuffer.data(), bytes.data(), bytes.size());
  ctx.RunBuffer.position = 0;
  return !ctx.RunBuffer.empty();
}

bool CopyRequired(StagingContext& ctx, const std::string& name) {
  return LoadSource(ctx, name) && StageConfigFile(ctx, name);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == kPathDelim) return folder + name;
  return folder + kPathDelim + name;
}

}  // namespace

std::string ConfigDir(const StagingContext& ctx) {
  return ctx.WorkRoot + "cnf." + std::string(SystemRow(ctx.SystemCode).configSuffix) + kPathDelim;
}

std::string CoderSourceFolder(const StagingContext& ctx) {
  std::string folder(SystemRow(ctx.SystemCode).coderSource);
  if (folder.empty()) return folder;
  for (char& c : folder)
    if (c == '/') c = kPathDelim;
  return ctx.WorkRoot + folder;
}

bool SaveRunBuffer(StagingContext& ctx, const std::string& folder, const std::string& name) {
  std::string destination = name;
  if (!folder.empty()) {
    OwnFolder(ctx, folder);
    destination = Join(folder, name);
  }
  // The coder's folder seen as the tool's own bin folder (a -C folder chosen so): the
  // destination is the original itself, which is never written.
  if (SameFolder(destination.substr(0, destination.find_last_of(kPathDelim) + 1), ctx.CoderBinDir)) {
    return FileSizeOf(destination) > 0;
  }
  OwnFileName(destination);
  ReplaceFileBytes(destination, ctx.RunBuffer.view());
  return FileSizeOf(destination) > 0;
}

bool StageConfigFile(StagingContext& ctx, const std::string& name) {
  std::string dir = ConfigDir(ctx);
  dir.pop_back();
  return SaveRunBuffer(ctx, dir, name);
}

bool EditStationFile(StagingContext& ctx) {
  RequireOwnStagedFile(ctx, ConfigDir(ctx) + "station.cnf");
  TMyIniFile ini(ConfigDir(ctx) + "station.cnf");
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
  RequireOwnStagedFile(ctx, ConfigDir(ctx) + "aspd.cnf");
  TMyIniFile ini(ConfigDir(ctx) + "aspd.cnf");
  ini.WriteInteger("SPOOLING", "TLG", 1);
  ini.WriteInteger("SPOOLING", "BUFR", 0);
  ini.WriteString("SPOOLING", "BUFRSave", "");
  ini.WriteString("SPOOLING", "TLGSave", "");
}

void EditConverterFile(const StagingContext& ctx) {
  RequireOwnStagedFile(ctx, ConfigDir(ctx) + "arvk2bfr.cnf");
  TMyIniFile ini(ConfigDir(ctx) + "arvk2bfr.cnf");
  ini.WriteString("OPTIONS", "src", CoderSourceFolder(ctx));
  ini.WriteBool("BUFR", "ViewDATA", true);
  ini.WriteBool("BUFR", "EditDATA", true);
  ini.WriteBool("TLG", "DisplayTLG", true);
  ini.WriteBool("TLG", "EditTLG", true);
  ini.WriteBool("TLG", "SaveTLG", true);
  ini.WriteBool("FM35", "InjectRaRa", true);
  ini.WriteBool("FM35", "61616", true);
}

bool StageCoderConfiguration(StagingContext& ctx) {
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

}  // namespace pk
