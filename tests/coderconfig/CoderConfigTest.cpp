// Staging the coding program's configuration: the copies, the edits, the station check.
#include "coderconfig/CoderConfig.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "TestSupport.h"
#include "util/CodePage.h"
#include "files/Files.h"
#include "files/Links.h"
#include "util/Paths.h"
#include "settings/IniFile.h"

namespace pk {
namespace {

constexpr char d = kPathDelim;

size_t Entries(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(FsPath(folder)), {}));
}

class CoderConfigTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ctx.WorkRoot = Path() + "tool" + d;
    ctx.CoderBinDir = Path() + "bin" + d;
    ctx.SystemCode = 1;
    ctx.Station.StationBarometerHeight = 151.0;
    std::filesystem::create_directories(FsPath(ctx.WorkRoot + "bin"));  // where the tool itself runs
    UseTree(ctx.WorkRoot);
    Coder("station.cnf", Station("27612", "55.75", "37.62"));
    Coder("aspd.cnf", "[SPOOLING]\r\nTLG=0\r\nBUFR=1\r\nBUFRSave=C:\\OUT\r\nTLGSave=C:\\OUT\r\n");
    Coder("ascvar.cnf", Utf8ToCp1251("[Vars]\r\nЯзык=RU\r\n"));
    Coder("arvk2bfr.cnf", "[OPTIONS]\r\nsrc=C:\\DATA\\\r\n[FM35]\r\n61616=0\r\n");
    Coder("bufrcodes.cnf", "[Tables]\r\nMaster=13\r\n");
    Coder("bufrcodes.crc", "[CRC]\r\nX=1\r\n");
  }
  static std::string Station(const std::string& ind, const std::string& lat, const std::string& lon) {
    return "[Station]\r\nStationInd=" + ind + "\r\nStationLat=" + lat + "\r\nStationLon=" + lon + "\r\n";
  }
  void Coder(const std::string& name, const std::string& bytes) { Write("bin" + std::string(1, d) + name, bytes); }
  std::string Staged(const std::string& name) { return ReadFileBytes(ConfigDir(ctx) + name); }
  // Every staged file and its bytes: the configuration folder's and bin's ascvar.cnf.
  std::map<std::string, std::string> StagedSet() {
    std::map<std::string, std::string> files;
    const std::string ascvar = ctx.WorkRoot + "bin" + d + "ascvar.cnf";
    if (FileExists(ascvar)) files[ascvar] = ReadFileBytes(ascvar);
    if (DirExists(ConfigDir(ctx)))
      for (const auto& entry : std::filesystem::directory_iterator(FsPath(ConfigDir(ctx))))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
  }
  void UseTree(const std::string& root) {
    tree = std::make_unique<ConfinedTree>(root);
    tree->Protect(ctx.CoderBinDir);
    ctx.Tree = tree.get();
  }

  std::unique_ptr<ConfinedTree> tree;
  StagingContext ctx;
};

TEST_F(CoderConfigTest, StagesAndEditsTheCopies) {
  const std::string original = ReadFileBytes(ctx.CoderBinDir + "station.cnf");
  ASSERT_TRUE(StageCoderConfiguration(ctx));
  EXPECT_EQ(ctx.Station.StationInd, 27612u);
  EXPECT_DOUBLE_EQ(ctx.Station.StationLat, 55.75);
  EXPECT_DOUBLE_EQ(ctx.Station.StationLon, 37.62);
  EXPECT_EQ(ReadFileBytes(ctx.CoderBinDir + "station.cnf"), original);
  EXPECT_EQ(ConfigDir(ctx), ctx.WorkRoot + "cnf.ahi" + d);

  EXPECT_EQ(Staged("station.cnf"),
            "[Station]\r\nStationInd=27612\r\nStationLat=55.75\r\nStationLon=37.62\r\n"
            "StationBarometerHeight=151.0\r\nStationGroundHeight=149.0\r\nStationRSReleaseHeight=150.0\r\n"
            "[ARVK]\r\nARVK=1\r\n");
  EXPECT_EQ(Staged("aspd.cnf"), "[SPOOLING]\r\nTLG=1\r\nBUFR=0\r\nBUFRSave=\r\nTLGSave=\r\n");
  const std::string src = ctx.WorkRoot + "eol" + d + "{yyyy" + d + "mm}";
  EXPECT_EQ(Staged("arvk2bfr.cnf"),
            "[OPTIONS]\r\nsrc=" + src +
                "\r\n[FM35]\r\n61616=1\r\nInjectRaRa=1\r\n"
                "[BUFR]\r\nViewDATA=1\r\nEditDATA=1\r\n[TLG]\r\nDisplayTLG=1\r\nEditTLG=1\r\nSaveTLG=1\r\n");
  EXPECT_EQ(Staged("bufrcodes.crc"), "[CRC]\r\nX=1\r\n");
  EXPECT_EQ(ReadFileBytes(ctx.WorkRoot + "bin" + d + "ascvar.cnf"), Utf8ToCp1251("[Vars]\r\nЯзык=RU\r\n"));
}

TEST_F(CoderConfigTest, SourceFolderByCode) {
  const std::string w = ctx.WorkRoot;
  const std::pair<SystemCode, std::string> cases[] = {
      {0, w + "eol" + d + "{yyyy" + d + "m}"},     {2, w + "eol" + d + "{yyyy" + d + "mm}"},
      {3, w + "apmarl" + d + "{yyyy" + d + "mm}"}, {6, w + "vector" + d + "archive" + d},
      {7, w + "vector" + d + "archive" + d},       {9, w + "arm" + d},
  };
  for (const auto& [code, src] : cases) {
    SCOPED_TRACE(int(code));
    ctx.SystemCode = code;
    ASSERT_TRUE(StageCoderConfiguration(ctx));
    EXPECT_EQ(TMyIniFile(ConfigDir(ctx) + "arvk2bfr.cnf").ReadString("OPTIONS", "src", ""), src);
    EXPECT_EQ(TMyIniFile(ConfigDir(ctx) + "station.cnf").ReadInteger("ARVK", "ARVK", -1), code);
  }
}

// The coding program is started on the folder that the code's suffix names, so the staging must
// produce exactly that folder, and no code may stage into another's: after every code has been
// staged into one tool, each folder still holds its own code.
TEST_F(CoderConfigTest, EachCodeStagesIntoTheFolderItsSuffixNames) {
  const auto stagedFolders = [&] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(FsPath(ctx.WorkRoot))) {
      const std::string name = PathText(e.path().filename());
      if (name.rfind("cnf.", 0) == 0) names.insert(name);
    }
    return names;
  };
  std::vector<std::pair<SystemCode, std::string>> staged;
  for (const SystemEntry& system : AllSystems()) {
    const SystemCode code = system.SystemCode;
    SCOPED_TRACE(int(code));
    const std::set<std::string> before = stagedFolders();
    ctx.SystemCode = code;
    ASSERT_TRUE(StageCoderConfiguration(ctx));
    std::vector<std::string> added;
    for (const std::string& name : stagedFolders())
      if (!before.count(name)) added.push_back(name);
    ASSERT_EQ(added.size(), 1u) << "a folder shared with an earlier code";
    EXPECT_EQ(added[0], "cnf." + std::string(system.ConfigSuffix));
    EXPECT_EQ(ConfigDir(ctx), ctx.WorkRoot + added[0] + d);
    staged.emplace_back(code, added[0]);
  }
  for (const auto& [code, folder] : staged) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(TMyIniFile(ctx.WorkRoot + folder + d + "station.cnf").ReadInteger("ARVK", "ARVK", -1), code);
  }
}

TEST_F(CoderConfigTest, StationAcceptance) {
  struct Case {
    std::string station;
    bool accepted;
    uint32_t ind;
  };
  const Case cases[] = {
      {Station("10000", "1", "1"), true, 10000},
      {Station("9999", "1", "1"), false, 9999},
      {Station("-1", "1", "1"), true, 4294967295u},
      {Station("27612", "0", "37"), false, 27612},
      {Station("27612", "55", "0"), false, 27612},
      {Station("27612", "55,7", "37"), false, 27612},
      {"[Station]\r\nStationLat=1\r\nStationLon=1\r\n", false, 0},
      {"[Other]\r\nStationInd=27612\r\n[Station]\r\nStationLat=1\r\nStationLon=1\r\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    // An earlier run's set, from another height, which a refused station leaves whole.
    ctx.Station.StationBarometerHeight = 99.0;
    Coder("station.cnf", Station("27612", "55.75", "37.62"));
    ASSERT_TRUE(StageCoderConfiguration(ctx));
    const auto earlier = StagedSet();
    ctx.Station.StationBarometerHeight = 151.0;
    Coder("station.cnf", c.station + "[ARVK]\r\nARVK=7\r\n");
    EXPECT_EQ(StageCoderConfiguration(ctx), c.accepted);
    EXPECT_EQ(ctx.Station.StationInd, c.ind);
    if (!c.accepted) {
      EXPECT_EQ(StagedSet(), earlier);
      continue;
    }
    TMyIniFile staged(ConfigDir(ctx) + "station.cnf");
    EXPECT_EQ(staged.ReadInteger("ARVK", "ARVK", -1), 1);
    EXPECT_EQ(staged.ReadString("Station", "StationBarometerHeight", ""), "151.0");
  }
}

TEST_F(CoderConfigTest, HeightsAsWritten) {
  const std::pair<double, std::array<const char*, 3>> cases[] = {
      {151.0, {"151.0", "149.0", "150.0"}},
      {-12.5, {"-12.5", "-14.5", "-13.5"}},
      {1013.25, {"1013.3", "1011.3", "1012.3"}},
      {0.0, {"0.0", "-2.0", "-1.0"}},
  };
  for (const auto& [h, texts] : cases) {
    SCOPED_TRACE(h);
    ctx.Station.StationBarometerHeight = h;
    ASSERT_TRUE(StageCoderConfiguration(ctx));
    TMyIniFile staged(ConfigDir(ctx) + "station.cnf");
    EXPECT_EQ(staged.ReadString("Station", "StationBarometerHeight", ""), texts[0]);
    EXPECT_EQ(staged.ReadString("Station", "StationGroundHeight", ""), texts[1]);
    EXPECT_EQ(staged.ReadString("Station", "StationRSReleaseHeight", ""), texts[2]);
  }
}

TEST_F(CoderConfigTest, MissingOrEmptyFiles) {
  struct Case {
    const char* name;
    bool remove;  // else empty it
    bool staged;
  };
  const Case cases[] = {
      {"ascvar.cnf", true, true},      {"ascvar.cnf", false, true},   {"station.cnf", true, false},
      {"aspd.cnf", false, false},      {"arvk2bfr.cnf", true, false}, {"bufrcodes.cnf", false, false},
      {"bufrcodes.crc", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.remove ? " missing" : " empty"));
    tree.reset();  // Windows keeps a folder that is held open
    std::filesystem::remove_all(FsPath(Path()));
    SetUp();
    const std::string source = ReadFileBytes(ctx.CoderBinDir + c.name);
    const auto fail = [&] {
      if (c.remove) std::filesystem::remove(FsPath(ctx.CoderBinDir + c.name));
      else Coder(c.name, "");
      return StageCoderConfiguration(ctx);
    };
    // None made yet: a failed staging makes none.
    if (!c.staged) {
      EXPECT_FALSE(fail());
      EXPECT_FALSE(DirExists(ConfigDir(ctx)));
      Coder(c.name, source);
    }
    // An earlier run's set: a failed staging changes none of it.
    ASSERT_TRUE(StageCoderConfiguration(ctx));
    Write("tool" + std::string(1, d) + "bin" + d + "ascvar.cnf", "mine");
    const auto earlier = StagedSet();
    EXPECT_EQ(fail(), c.staged);
    if (c.staged) EXPECT_EQ(ReadFileBytes(ctx.WorkRoot + "bin" + d + "ascvar.cnf"), "mine");
    else EXPECT_EQ(StagedSet(), earlier);
  }
}

TEST_F(CoderConfigTest, ConfigurationFolderThatCannotBeCreatedRaises) {
  Write("tool" + std::string(1, d) + "cnf.ahi", "a file");
  EXPECT_THROW(StageCoderConfiguration(ctx), FileError);
}

TEST_F(CoderConfigTest, ToolBinFolderThatIsTheCodersIsNotWritten) {
  // The coder's folder seen as the tool's own bin folder: ascvar.cnf would be copied onto itself.
  ctx.WorkRoot = Path();
  UseTree(ctx.WorkRoot);
  const std::string before = ReadFileBytes(ctx.CoderBinDir + "ascvar.cnf");
  const auto stamp = std::filesystem::last_write_time(FsPath(ctx.CoderBinDir + "ascvar.cnf"));
  ASSERT_TRUE(StageCoderConfiguration(ctx));
  EXPECT_EQ(ReadFileBytes(ctx.CoderBinDir + "ascvar.cnf"), before);
  EXPECT_EQ(std::filesystem::last_write_time(FsPath(ctx.CoderBinDir + "ascvar.cnf")), stamp);
}

// A link put at a staged file while the staging writes, to a file only the running user may
// read, is never read: the staging makes every file in memory, replaces a link at a name that has
// still to take its file, and refuses, naming it, a link at a name that took its file before;
// nothing of the link's target reaches the staged folder.
TEST_F(CoderConfigTest, ALinkSwappedInAfterTheCopyIsNeitherReadNorAccepted) {
  const std::string cnf = ctx.WorkRoot + "cnf.ahi";
  const std::string secret =
      Write("secret" + std::string(1, d) + "private.cnf", "[Station]\r\nStationInd=99999\r\nSecret=1\r\n");
  struct Reset {
    ~Reset() { ConfinedTree::AfterResolve() = nullptr; }
  } reset;
  for (const char* name : {"station.cnf", "aspd.cnf", "arvk2bfr.cnf"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(FsPath(cnf));
    const std::string staged = cnf + d + name;
    std::string why;
    bool swapped = false;
    // The station file's place is taken while the files are written beside their places; the
    // others' once every file has its name.
    const bool writtenAfter = std::string(name) == "station.cnf";
    ConfinedTree::AfterResolve() = [&](const std::string& path) {
      if (swapped || path != cnf || FileExists(cnf + d + "bufrcodes.crc") == writtenAfter) return;
      swapped = true;
      std::filesystem::remove(FsPath(staged));
      why = test::MakeSymlink(staged, secret, false);
    };
    bool refused = false;
    try {
      StageCoderConfiguration(ctx);
    } catch (const StagingError& e) {
      refused = true;
      EXPECT_TRUE(std::string(e.what()).starts_with(staged + "\rявляется ссылкой на ")) << e.what();
    }
    ConfinedTree::AfterResolve() = nullptr;
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(swapped);
    // The station file, named after the swap, replaces the link with itself; a file named before
    // it and now a link leaves the staging refused, not taken for complete.
    EXPECT_EQ(refused, !writtenAfter);
    EXPECT_EQ(IsLink(staged), !writtenAfter);
    for (const auto& e : std::filesystem::directory_iterator(FsPath(cnf))) {
      if (IsLink(PathText(e.path()))) continue;
      EXPECT_EQ(ReadFileBytes(PathText(e.path())).find("Secret"), std::string::npos) << PathText(e.path());
    }
    EXPECT_EQ(ReadFileBytes(secret), "[Station]\r\nStationInd=99999\r\nSecret=1\r\n");
    test::DropLink(staged);
  }
}

// A staged file that is found empty where it was written (here the folder swapped, between its
// resolution and the check, for one holding an empty file of that name) is no staged copy: the
// staging is not taken as complete, for the configuration folder's files and bin's ascvar.cnf alike.
TEST_F(CoderConfigTest, AStagedFileFoundEmptyAfterItsWriteIsNoCopy) {
  struct Case {
    std::string folder, name;
    int resolution;  // the folder's resolution at which the write goes on: the one of the write itself
  };
  const Case cases[] = {{"cnf.ahi", "aspd.cnf", 2}, {"bin", "ascvar.cnf", 1}, {"cnf.ahi", "station.cnf", 6}};
  struct Reset {
    ~Reset() { ConfinedTree::AfterResolve() = nullptr; }
  } reset;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.reset();
    std::filesystem::remove_all(FsPath(Path()));
    SetUp();
    const std::string folder = ctx.WorkRoot + c.folder;
    int resolutions = 0;
    std::error_code moved;
    ConfinedTree::AfterResolve() = [&](const std::string& path) {
      if (path != folder || ++resolutions != c.resolution) return;
      std::filesystem::rename(FsPath(folder), FsPath(folder + ".moved"), moved);
      if (!moved) test::WriteFileBytes(folder + d + c.name, "");
    };
    bool staged = true;
    try {
      staged = StageCoderConfiguration(ctx);
    } catch (const FileError&) {
      staged = false;  // where the held folder, moved, takes no write
    }
    ConfinedTree::AfterResolve() = nullptr;
    if (moved) GTEST_SKIP() << "a held folder cannot be moved here: " << moved.message();
    ASSERT_GE(resolutions, c.resolution);
    EXPECT_FALSE(staged);
    EXPECT_EQ(ReadFileBytes(folder + d + c.name), "");
  }
}

// Where the tool's bin takes no new file, its ascvar.cnf is rewritten in place, but never when it
// has a hard link: the staging stops naming it, and the file behind both names stays as it was.
TEST_F(CoderConfigTest, AHardLinkAtTheToolsAscvarIsNamedWhereItWouldBeRewrittenInPlace) {
  namespace fs = std::filesystem;
  const std::string bin = ctx.WorkRoot + "bin" + d;
  const std::string other = Write("tool" + std::string(1, d) + "other.cnf", "[Other]\r\nKeep=1\r\n");
  if (const std::string why = test::MakeHardLink(bin + "ascvar.cnf", other); !why.empty()) GTEST_SKIP() << why;
  for (const std::string& place : {Path(), ctx.WorkRoot, ctx.CoderBinDir})
    fs::permissions(FsPath(place), fs::perms::all);
  for (const auto& e : fs::recursive_directory_iterator(FsPath(Path()))) fs::permissions(e.path(), fs::perms::all);
  std::string why;
  const std::optional<bool> named = test::RunUnprivilegedWhereFolderTakesNoNewEntries(
      bin,
      [&] {
        try {
          StageCoderConfiguration(ctx);
        } catch (const StagingError& e) {
          return std::string(e.what()) == bin + "ascvar.cnf" + CR +
                                              "имеет второе имя (жёсткую ссылку) и не может быть переписан на месте." +
                                              CR + "Настройки программы кодирования не изменены.";
        }
        return false;
      },
      why);
  if (!named) GTEST_SKIP() << why;
  EXPECT_TRUE(*named);
  EXPECT_EQ(ReadFileBytes(other), "[Other]\r\nKeep=1\r\n");
}

// Links at the staged places, made by hand or left by an installation: the copies and the
// edits after them stay in the tool's tree, and the coding program's files are never written.
TEST_F(CoderConfigTest, LinksAtStagedPlacesNeverReachTheOriginals) {
  namespace fs = std::filesystem;
  const std::string coder = Path() + "bin";
  const std::string cnf = ctx.WorkRoot + "cnf.ahi";
  const std::string outside = Path() + "outside";
  struct Case {
    const char* name;
    std::function<std::string()> make;  // why the link cannot be made here, or ""
    bool folder = true;                 // a link in the staged folder's place, not at a file's
  };
  const Case cases[] = {
      {"folder link into the coder's folder", [&] { return test::MakeSymlink(cnf, coder, true); }},
      {"junction into the coder's folder", [&] { return test::MakeJunction(cnf, coder); }},
      {"folder link outside the tool's tree", [&] { return test::MakeSymlink(cnf, outside, true); }},
      {"dangling folder link", [&] { return test::MakeSymlink(cnf, Path() + "gone", true); }},
      {"file link to the coder's station.cnf",
       [&] {
         test::ForceDirs(cnf);
         return test::MakeSymlink(cnf + d + "station.cnf", coder + d + "station.cnf", false);
       },
       false},
      {"hard link to the coder's station.cnf",
       [&] {
         test::ForceDirs(cnf);
         return test::MakeHardLink(cnf + d + "station.cnf", coder + d + "station.cnf");
       },
       false},
      {"tool's ascvar.cnf linked to the coder's",
       [&] { return test::MakeSymlink(ctx.WorkRoot + "bin" + d + "ascvar.cnf", coder + d + "ascvar.cnf", false); },
       false},
      {"tool's ascvar.cnf a hard link to the coder's",
       [&] { return test::MakeHardLink(ctx.WorkRoot + "bin" + d + "ascvar.cnf", coder + d + "ascvar.cnf"); }, false},
  };
  std::vector<std::pair<std::string, std::string>> originals;
  for (const auto& e : fs::directory_iterator(FsPath(coder)))
    originals.emplace_back(PathText(e.path()), ReadFileBytes(PathText(e.path())));
  const std::string outsideFile = Write("outside" + std::string(1, d) + "station.cnf", "[Station]\r\nKeep=1\r\n");
  // A link at a file's place is replaced by the new file; a folder link that cannot be removed
  // by its name (Wine) makes the staging refuse instead.
  const bool replaceable = test::FolderLinksRemovable(Path());
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (IsLink(cnf)) test::DropLink(cnf);
    if (DirExists(cnf)) test::DropLinksBelow(cnf);
    std::error_code ec;
    fs::remove_all(FsPath(cnf), ec);
    const std::string toolAscvar = ctx.WorkRoot + "bin" + d + "ascvar.cnf";
    if (IsLink(toolAscvar)) test::DropLink(toolAscvar);  // a delete through Wine reaches the target
    fs::remove(FsPath(toolAscvar), ec);
    const std::string why = c.make();
    if (!why.empty()) {
      skipped += std::string(c.name) + ": " + why + "; ";
      continue;
    }
    bool refused = false;
    try {
      EXPECT_TRUE(StageCoderConfiguration(ctx));
    } catch (const StagingError& e) {
      refused = true;
      EXPECT_NE(std::string(e.what()).find("\rявляется ссылкой на "), std::string::npos) << e.what();
      EXPECT_TRUE(std::string(e.what()).ends_with("\rНастройки программы кодирования не изменены.")) << e.what();
      // The folder's link stays, and only an administrator can remove it.
      EXPECT_EQ(std::string(e.what()).find("\rПопросите администратора компьютера удалить её и повторите.\r") !=
                    std::string::npos,
                c.folder)
          << e.what();
    }
    EXPECT_EQ(refused, c.folder && !replaceable);
    for (const auto& [path, bytes] : originals) EXPECT_EQ(ReadFileBytes(path), bytes) << path;
    EXPECT_EQ(ReadFileBytes(outsideFile), "[Station]\r\nKeep=1\r\n");
    EXPECT_EQ(Entries(outside), 1u);
    if (refused) continue;
    // The staged folder and files are the tool's own, and hold the edits.
    EXPECT_FALSE(IsLink(cnf));
    EXPECT_TRUE(IsInsideFolder(cnf, ctx.WorkRoot));
    for (const char* name : {"station.cnf", "aspd.cnf", "arvk2bfr.cnf", "bufrcodes.cnf", "bufrcodes.crc"}) {
      EXPECT_FALSE(IsLink(cnf + d + name)) << name;
      EXPECT_EQ(HardLinkCount(cnf + d + name), 1u) << name;
    }
    EXPECT_EQ(HardLinkCount(ctx.WorkRoot + "bin" + d + "ascvar.cnf"), 1u);
    EXPECT_FALSE(IsLink(ctx.WorkRoot + "bin" + d + "ascvar.cnf"));
    EXPECT_EQ(TMyIniFile(cnf + d + "station.cnf").ReadInteger("ARVK", "ARVK", -1), 1);
  }
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
}

// Where a link cannot be replaced (the tool's tree is not writable for the user), the staging
// is refused with a message naming the link and its target, and the originals stay as they are.
TEST_F(CoderConfigTest, ALinkThatCannotBeReplacedIsRefused) {
  namespace fs = std::filesystem;
  const std::string cnf = ctx.WorkRoot + "cnf.ahi";
  const std::string why = test::MakeSymlink(cnf, Path() + "bin", true);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string original = ReadFileBytes(ctx.CoderBinDir + "station.cnf");
  for (const std::string& p : {Path(), ctx.WorkRoot, ctx.WorkRoot + "bin", ctx.CoderBinDir})
    fs::permissions(FsPath(p), fs::perms::all);
  std::string reason;
  const std::optional<bool> refused = test::RunUnprivilegedWhereFolderTakesNoNewEntries(
      ctx.WorkRoot,
      [&] {
        try {
          StageCoderConfiguration(ctx);
        } catch (const StagingError& e) {
          const std::string text = e.what();
          return text.find(cnf) != std::string::npos &&
                 text.find("является ссылкой на " + Path() + "bin") != std::string::npos &&
                 text.ends_with(
                     "\rПопросите администратора компьютера удалить её и повторите.\r"
                     "Настройки программы кодирования не изменены.");
        }
        return false;
      },
      reason);
  if (!refused) GTEST_SKIP() << reason;
  EXPECT_TRUE(*refused);
  EXPECT_TRUE(IsLink(cnf));
  EXPECT_EQ(ReadFileBytes(ctx.CoderBinDir + "station.cnf"), original);
}

// Where users may rewrite bin's ascvar.cnf but create nothing beside it (the installation's
// rights), the staging rewrites it in place.
TEST_F(CoderConfigTest, BinsOwnFileIsRewrittenInPlaceWhereNoFileCanBeCreatedBesideIt) {
  namespace fs = std::filesystem;
  const std::string ascvar = ctx.WorkRoot + "bin" + d + "ascvar.cnf";
  test::WriteFileBytes(ascvar, "earlier");
  for (const std::string& p : {Path(), ctx.WorkRoot, ctx.CoderBinDir}) fs::permissions(FsPath(p), fs::perms::all);
  fs::permissions(FsPath(ascvar), fs::perms::all);
  std::string why;
  const std::optional<bool> staged = test::RunUnprivilegedWhereFolderTakesNoNewEntries(
      ctx.WorkRoot + "bin", [&] { return StageCoderConfiguration(ctx); }, why);
  if (!staged) GTEST_SKIP() << why;
  EXPECT_TRUE(*staged);
  EXPECT_EQ(ReadFileBytes(ascvar), ReadFileBytes(ctx.CoderBinDir + "ascvar.cnf"));
  EXPECT_EQ(Entries(ctx.WorkRoot + "bin"), 1u);
}

}  // namespace
}  // namespace pk
