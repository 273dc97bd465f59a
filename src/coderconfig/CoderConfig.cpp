// Configuration staging: byte copies through the run's buffer, then INI edits of the copies.
#include "coderconfig/CoderConfig.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/SystemCatalogue.h"
#include "files/Files.h"
#include "files/Links.h"
#include "util/NumberText.h"
#include "util/Paths.h"
#include "util/SystemError.h"
#include "settings/IniFile.h"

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
                         "и не может быть заменена: " + SystemErrorText(error) + CR + AskAdministratorText(there) + CR +
                         std::string(kOriginalsKept));
    }
  }
  ctx.Tree->MakeFolders(dir);
}

// The source's bytes: the one place the staging reads a file of the coding program. False when
// it is missing or empty; a source that is there but cannot be read raises, since an optional
// file taken for missing would leave the earlier run's copy in place unannounced.
bool LoadSource(const StagingContext& ctx, const std::string& name, std::string& bytes) {
  try {
    bytes = ReadRegularFile(ctx.CoderBinDir + name, kMaxCoderFileBytes);
  } catch (const MissingFileError&) {
    return false;
  }
  return !bytes.empty();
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

// What a staged place holds before the staging replaces it: its text when it is a file of the
// tree's, none when nothing (or a link, which is never put back) stands there. A place that
// cannot be looked at stops the staging before anything changes.
std::optional<std::string> EarlierContent(const StagingContext& ctx, const std::string& path) {
  int error = 0;
  const TreeEntry there = ctx.Tree->Inspect(path, &error);
  if (there == TreeEntry::Unknown) ThrowFileError("Cannot open file", path, error);
  if (there != TreeEntry::File) return std::nullopt;
  return ctx.Tree->ReadFile(path, kMaxCoderFileBytes);
}

// bin's own file where users may rewrite it but not create files beside it: rewritten in place,
// as a settings file is (`old` is what it holds). True when it then is not empty.
bool RewriteBinFile(const StagingContext& ctx, const std::string& path, const std::string& bytes,
                    const std::string& old) {
  int error = 0;
  if (!ctx.Tree->SaveFile(path, bytes, old, &error)) {
    // Written in place only when it has no other name: the other could be anywhere, the coder's too.
    if (HardLinkCount(path) > 1)
      throw StagingError(path + CR + "имеет второе имя (жёсткую ссылку) и не может быть переписан на месте." + CR +
                         std::string(kOriginalsKept));
    ThrowFileError("Cannot create file", path, error);
  }
  return FileSizeOf(path) > 0;
}

bool EditStationFile(StagingContext& ctx, TMyIniFile& ini) {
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

void EditSpoolingFile(TMyIniFile& ini) {
  ini.WriteInteger("SPOOLING", "TLG", 1);
  ini.WriteInteger("SPOOLING", "BUFR", 0);
  ini.WriteString("SPOOLING", "BUFRSave", "");
  ini.WriteString("SPOOLING", "TLGSave", "");
}

void EditConverterFile(const StagingContext& ctx, TMyIniFile& ini) {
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

// The coder's files in the order they are looked for; ascvar.cnf may be missing or empty.
struct Source {
  const char* name;
  bool required;
};
constexpr Source kSources[] = {{"station.cnf", true},  {"aspd.cnf", true},      {"ascvar.cnf", false},
                               {"arvk2bfr.cnf", true}, {"bufrcodes.cnf", true}, {"bufrcodes.crc", true}};

// Every staged file is made whole in memory, the copy and all its edits, and the staging is
// decided (every required file there, the station set up) before anything is written: a staging
// that fails leaves the earlier run's files as they were. Each file is then written once, whole
// beside its place, and renamed into it only when all are written: no staged file is ever the copy
// without its edits, whenever a run stops. The station file, which carries the run's system code,
// goes last, so a run that stops on the way leaves the earlier run's station file (or none), never
// one of its own beside files it did not write.
bool StageAll(StagingContext& ctx) {
  const std::string dir = WithoutTrailingDelim(ConfigDir(ctx));
  std::vector<std::pair<std::string, std::string>> staged;  // name, final bytes, in the sources' order
  for (const Source& source : kSources) {
    std::string bytes;
    if (LoadSource(ctx, source.name, bytes)) staged.emplace_back(source.name, std::move(bytes));
    else if (source.required) return false;
  }
  bool accepted = false;
  for (auto& [name, bytes] : staged) {
    TMyIniFile ini(JoinPath(dir, name), TMyIniFile::InMemory{}, std::move(bytes));
    if (name == "station.cnf") accepted = EditStationFile(ctx, ini);
    else if (name == "aspd.cnf") EditSpoolingFile(ini);
    else if (name == "arvk2bfr.cnf") EditConverterFile(ctx, ini);
    bytes = ini.Text();
  }
  if (!accepted) return false;
  const auto placeOf = [&](const std::string& name) {
    return name == "ascvar.cnf" ? ctx.WorkRoot + "bin" + kPathDelim + name : JoinPath(dir, name);
  };
  // Every staged file is written and flushed beside its place before any of them changes: a full
  // disk or a failing write stops the staging with the earlier run's set whole. Only bin's own
  // file, where bin takes no new file, is rewritten in place instead, the first of the files to
  // change. Then the files take their names one by one, station.cnf last.
  struct Prepared {
    std::string path;
    const std::string* bytes;
    bool original;                                       // the place is the coder's file itself, never written
    std::unique_ptr<ConfinedTree::PendingFile> pending;  // none there, and where rewritten in place
    std::optional<std::string> earlier;                  // what the place held, put back if a later file fails
  };
  std::vector<Prepared> prepared;
  OwnFolder(ctx, dir);
  const auto prepare = [&](const std::string& name, const std::string& bytes) {
    const std::string path = placeOf(name);
    const bool original = SameFolder(ParentPart(path), ctx.CoderBinDir);
    bool refused = false;
    std::unique_ptr<ConfinedTree::PendingFile> pending;
    std::optional<std::string> earlier;
    if (!original) {
      pending = ctx.Tree->Prepare(path, bytes, name == "ascvar.cnf" ? &refused : nullptr);
      earlier = EarlierContent(ctx, path);
    }
    prepared.push_back({path, &bytes, original, std::move(pending), std::move(earlier)});
  };
  for (const char* order : {"ascvar.cnf", "", "station.cnf"})
    for (const auto& [name, bytes] : staged)
      if (*order ? name == order : name != "ascvar.cnf" && name != "station.cnf") prepare(name, bytes);
  // Each is to take its name where it was written: a folder swapped since (for one holding an
  // empty file of that name, say) is told before anything changes. The coder's own file, which
  // is never written, must be there.
  for (const Prepared& p : prepared)
    if (p.pending ? !p.pending->StillInPlace() : p.original && FileSizeOf(p.path) <= 0) return false;
  // A rename refused half-way (a file held open, a failing medium) puts back what the files
  // renamed before it replaced, so that the earlier run's set stays whole. Only a kill between
  // the renames leaves some files new, each of them whole.
  size_t done = 0;
  const auto putBack = [&](size_t upTo) {
    for (size_t i = upTo; i-- > 0;) {
      const Prepared& p = prepared[i];
      if (p.original) continue;
      try {
        if (!p.earlier) ctx.Tree->RemoveFile(p.path);
        else if (p.pending) ctx.Tree->WriteFile(p.path, *p.earlier);
        else RewriteBinFile(ctx, p.path, *p.earlier, *p.bytes);
      } catch (const std::exception&) {
        // The failure that led here is the one told; what could not be put back stays new, whole.
      }
    }
  };
  try {
    for (; done < prepared.size(); ++done) {
      Prepared& p = prepared[done];
      if (p.pending) p.pending->Commit();
      else if (!p.original && !RewriteBinFile(ctx, p.path, *p.bytes, p.earlier.value_or(std::string()))) {
        putBack(done + 1);  // a rewrite in place that failed may have changed its file
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    putBack(prepared[done].pending ? done : done + 1);
    throw;
  }
  // A staged file that became a link while the others were written is no staged file: the
  // coding program would read through it what this run never wrote. One that cannot be looked
  // at is not known to be one of the run's either.
  for (const auto& [name, bytes] : staged) {
    const std::string path = placeOf(name);
    int error = 0;
    const TreeEntry kind = ctx.Tree->Inspect(path, &error);
    if (kind == TreeEntry::Link || kind == TreeEntry::Foreign)
      throw ConfinementError(LinkRefusalText(path, LinkTarget(path)));
    if (kind == TreeEntry::Mount) throw ConfinementError(MountRefusalText(path));
    if (kind == TreeEntry::Unknown) ThrowFileError("Cannot open file", path, error);
  }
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
