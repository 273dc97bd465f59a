// Whole runs on installations with links at the places the run writes or deletes: whatever the
// links, nothing outside the tool's tree changes, and the run's last word is true.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include "FakePlatform.h"
#include "PassTestSupport.h"
#include "QuietRunHost.h"
#include "TestSupport.h"
#include "prepare/SampleRun.h"
#include "files/ConfinedTree.h"
#include "files/Files.h"
#include "files/Links.h"
#include "util/Paths.h"

namespace pk {
namespace {

namespace fs = std::filesystem;
constexpr char d = kPathDelim;

using test::Native;

// What a folder holds, links not followed: each path with its kind and bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(FsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    const std::string path = PathText(it->path());
    if (fs::is_symlink(st)) out[path] = "link " + PathText(fs::read_symlink(it->path(), ec));
    else if (fs::is_regular_file(st)) out[path] = "file " + ReadFileBytes(path);
    else out[path] = "folder";
  }
  return out;
}

// The run's services as the command line has them: the clearing deletes through the tree.
struct TreeDeletingSystem : test::FakeSystem {
  bool DeleteFolderContents(const ConfinedTree& tree, const std::string& folder, const std::string& title) override {
    FakeSystem::DeleteFolderContents(tree, folder, title);
    return tree.DeleteContents(folder);
  }
};

enum class Kind { Symlink, HardLink, Dangling, Junction };
enum class Target { CoderFolder, CoderFile, OutsideFolder, OutsideFile, InsideFolder };

struct Outcome {
  bool finished = false;
  std::string lastWord;  // the last message, or the text of the exception that ended the run
};

class ConfinementTest : public test::TempDirTest {
 protected:
  // A fresh installation under `site`: the coder's folder, the tool's tree with its samples,
  // and a folder of someone else's beside them.
  void Install(const std::string& site) {
    base = Path() + site + d;
    tool = base + "praktikon" + d;
    coder = base + "bin" + d;
    outside = base + "outside" + d;
    test::WriteCoderFolder(coder);
    test::WriteFileBytes(outside + "keep.txt", "someone else's");
    test::WriteFileBytes(outside + Native("2024/deep.txt"), "deeper");
    test::WriteFileBytes(tool + Native("bin/keep"), "");
    const std::vector<std::pair<std::string, std::string>> text = {
        {"XX.XX.XXXX-XX.XX.info", "STIND D-S.M-S.YYYY-S\r\n"},
        {"XX.XX.XXXX-XX.XX.kn", "YYMMDDHHNN"},
        {"XX.XX.XXXX-XX.XX.tae3", "TAE\r\n"}};
    Sample("testt1", text);
    Sample("teste1", text);
    std::string stg(186, '\x11');
    stg[55] = 4;
    Sample("testa1", {{"sounding.edt", "result"}, {"sounding.stg", stg}});
  }

  void Sample(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    test::ZipLayout layout;
    for (const auto& [entry, data] : entries) {
      layout.entries.emplace_back();
      layout.entries.back().name = entry;
      layout.entries.back().data = data;
    }
    test::WriteFileBytes(tool + "data" + d + name + ".zip", test::BuildZip(layout));
    test::WriteFileBytes(tool + "data" + d + name + ".grh", "151.0");
  }

  std::string TargetPath(Target target) const {
    switch (target) {
      case Target::CoderFolder:
        return WithoutTrailingDelim(coder);
      case Target::CoderFile:
        return coder + "station.cnf";
      case Target::OutsideFolder:
        return WithoutTrailingDelim(outside);
      case Target::OutsideFile:
        return outside + "keep.txt";
      case Target::InsideFolder:
        return tool + "data";
    }
    return {};
  }

  // Puts a link of `kind` at `place` (relative to the tool's tree); why it cannot, or "".
  std::string Plant(const std::string& place, Kind kind, Target target) {
    const std::string at = WithoutTrailingDelim(tool + Native(place));
    test::ForceDirs(ParentPart(at));
    const bool folder =
        target == Target::CoderFolder || target == Target::OutsideFolder || target == Target::InsideFolder;
    switch (kind) {
      case Kind::Symlink:
        return test::MakeSymlink(at, TargetPath(target), folder);
      case Kind::Junction:
        return test::MakeJunction(at, TargetPath(target));
      case Kind::HardLink:
        return test::MakeHardLink(at, TargetPath(target));
      case Kind::Dangling:
        return test::MakeSymlink(at, base + "gone", folder);
    }
    return "?";
  }

  Outcome Run(SystemCode code, MsgAnswer answer) {
    test::FakeUi ui;
    ui.otherwise = answer;
    TreeDeletingSystem sys;
    DateParts p;
    p.year = 2024, p.month = 3, p.day = 1, p.hour = 6, p.minute = 40;
    sys.now = EncodeDateTime(p);
    test::QuietRunHost host;
    RunSettings settings;
    settings.systemCode = code;
    settings.workRoot = tool;
    settings.templateDir = tool + "data" + d;
    settings.coderBinDir = coder;
    Outcome outcome;
    try {
      outcome.finished = PrepareSample(settings, host, ui, sys);
    } catch (const std::exception& e) {
      ui.messages.push_back(e.what());
    }
    if (!ui.messages.empty()) outcome.lastWord = ui.messages.back();
    return outcome;
  }

  // The run's word is true: a success has its staged station file and its outputs as files of
  // the tool's own, and a failure says which link stopped it.
  void ExpectTruth(const Outcome& outcome, SystemCode code) {
    if (!outcome.finished) {
      EXPECT_NE(outcome.lastWord.find("ссылк"), std::string::npos) << outcome.lastWord;
      return;
    }
    EXPECT_NE(outcome.lastWord.find("готовы!"), std::string::npos) << outcome.lastWord;
    const std::string staged = tool + "cnf." + std::string(SystemByCode(code)->ConfigSuffix) + d + "station.cnf";
    EXPECT_FALSE(IsLink(staged));
    EXPECT_EQ(HardLinkCount(staged), 1u);
    EXPECT_TRUE(IsInsideFolder(staged, tool));
    EXPECT_NE(ReadFileBytes(staged).find("ARVK=" + std::to_string(code)), std::string::npos);
    const std::string first = code >= 8 ? "arm/raw/2403/24030112.stg" : "eol/2024/03/1.3.2024-11.30.INFO";
    EXPECT_TRUE(FileExists(tool + Native(first)));
    EXPECT_TRUE(IsInsideFolder(tool + Native(first), tool));
  }

  // Drops every link the test planted, so that the fixture's removal cannot follow one.
  void Unplant() { test::DropLinksBelow(base); }

  std::string base, tool, coder, outside;
};

// Every place the run writes or deletes, with each kind of link that fits there.
TEST_F(ConfinementTest, LinksAtEveryPlaceTheRunWritesReachNothingOutside) {
  struct Place {
    const char* where;
    SystemCode code;
    bool folder;
    bool output = false;  // inside an output folder
  };
  const Place places[] = {
      {"cnf.ahi", 1, true},
      {"cnf.ahi/station.cnf", 1, false},
      {"cnf.ahi/arvk2bfr.cnf", 1, false},
      {"cnf.ahi/bufrcodes.crc", 1, false},
      {"cnf.ahi/station.cnf.~new", 1, false},  // the temporary name of earlier versions
      {"bin/ascvar.cnf", 1, false},
      {"bin/ascvar.cnf.~new", 1, false},
      {"eol", 1, true, true},
      {"eol/2024", 1, true, true},
      {"eol/2024/03", 1, true, true},
      {"eol/2024/03/1.3.2024-11.30.INFO", 1, false},
      {"arm", 8, true, true},
      {"arm/raw/2403", 8, true, true},
      {"arm/raw/2403/24030112.stg", 8, false},
      {"arm/result/2403/24030112.edt", 8, false},
  };
  struct Link {
    const char* name;
    Kind kind;
    Target folderTarget, fileTarget;
  };
  const Link links[] = {
      {"link into the coder's folder", Kind::Symlink, Target::CoderFolder, Target::CoderFile},
      {"link outside everything", Kind::Symlink, Target::OutsideFolder, Target::OutsideFile},
      {"junction", Kind::Junction, Target::OutsideFolder, Target::OutsideFile},
      {"hard link", Kind::HardLink, Target::OutsideFolder, Target::CoderFile},
      {"dangling link", Kind::Dangling, Target::OutsideFolder, Target::OutsideFile},
  };
  const bool removable = test::FolderLinksRemovable(Path());
#ifdef _WIN32
  const bool real_junctions = !test::UnderWine();
#else
  const bool real_junctions = false;
#endif
  std::string skipped;
  int n = 0;
  for (const Place& place : places) {
    for (const Link& link : links) {
      if (link.kind == Kind::HardLink && place.folder) continue;
      // A junction is a link of its own only on Windows; elsewhere (and under Wine) it is made as
      // the symbolic link the table has already.
      if (link.kind == Kind::Junction && (!place.folder || !real_junctions)) continue;
      // A no matters where the run asks: about an output folder it would clear.
      for (const MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        if (answer == MsgAnswer::No && !(place.folder && place.output)) continue;
        const std::string name = std::string(place.where) + ", " + link.name + (answer == MsgAnswer::Yes ? "" : ", no");
        SCOPED_TRACE(name);
        Install("case" + std::to_string(++n));
        // Earlier output of the code, so that the clearing has something to delete.
        test::WriteFileBytes(tool + Native(place.code >= 8 ? "arm/raw/old.stg" : "eol/2023/old.KN"), "old");
        const std::string why = Plant(place.where, link.kind, place.folder ? link.folderTarget : link.fileTarget);
        if (!why.empty()) {
          skipped += name + ": " + why + "; ";
          Unplant();
          continue;
        }
        const auto coderBefore = Snapshot(coder);
        const auto outsideBefore = Snapshot(outside);
        const Outcome outcome = Run(place.code, answer);
        EXPECT_EQ(Snapshot(coder), coderBefore);
        EXPECT_EQ(Snapshot(outside), outsideBefore);
        ExpectTruth(outcome, place.code);
        // Where links can be removed as links, a yes always ends in a finished run.
        if (removable && answer == MsgAnswer::Yes) {
          EXPECT_TRUE(outcome.finished) << outcome.lastWord;
        }
        Unplant();
      }
    }
  }
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
}

// A top output folder that stays a link stops the run before anything is staged or written.
TEST_F(ConfinementTest, AnOutputFolderThatStaysALinkStopsTheRun) {
  Install("declined");
  ASSERT_EQ(Plant("eol", Kind::Symlink, Target::OutsideFolder), "");
  const Outcome outcome = Run(1, MsgAnswer::No);
  EXPECT_FALSE(outcome.finished);
  EXPECT_EQ(outcome.lastWord, tool + "eol\rявляется ссылкой на " + TargetPath(Target::OutsideFolder) +
                                  "\rПрограмма не пишет и не удаляет файлы за пределами своей папки."
                                  "\rПопросите администратора компьютера удалить её и повторите.");
  EXPECT_FALSE(DirExists(tool + "cnf.ahi"));
  EXPECT_TRUE(IsLink(tool + "eol"));
  Unplant();
}

// Random trees with links of every kind at random places, leading into the coder's folder,
// outside everything or back inside, and runs of random codes with random answers. After each
// run the coder's folder and the folder outside hold what they held. PRAKTIKON_CONFINEMENT_RUNS
// sets the number of runs (a few dozen by default, a dozen on Windows) and PRAKTIKON_CONFINEMENT_SEED the first seed.
TEST_F(ConfinementTest, RandomTreesNeverChangeAnythingOutside) {
  const char* runsText = std::getenv("PRAKTIKON_CONFINEMENT_RUNS");
  const char* seedText = std::getenv("PRAKTIKON_CONFINEMENT_SEED");
#ifdef _WIN32
  const int runs = runsText ? std::atoi(runsText) : 12;  // each link is a host process under Wine
#else
  const int runs = runsText ? std::atoi(runsText) : 36;
#endif
  const unsigned first = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261216u;
  const std::vector<std::string> folders = {"cnf.ahi",    "cnf.eol",        "cnf.arm",    "cnf.vhi", "eol",
                                            "eol/2024",   "eol/2024/03",    "eol/2024/3", "apmarl",  "apmarl/2024",
                                            "vector",     "vector/archive", "arm",        "arm/raw", "arm/raw/2403",
                                            "arm/result", "arm/result/2403"};
  const std::vector<std::string> files = {"cnf.ahi/station.cnf",
                                          "cnf.eol/aspd.cnf",
                                          "cnf.arm/arvk2bfr.cnf",
                                          "bin/ascvar.cnf",
                                          "eol/2024/03/1.3.2024-11.30.INFO",
                                          "eol/2024/3/1.3.2024-11.30.INFO",
                                          "arm/raw/2403/24030112.stg",
                                          "vector/archive/20240301-1130.INFO"};
  int findings = 0;
  for (int i = 0; i < runs; ++i) {
    const unsigned seed = first + static_cast<unsigned>(i);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto pick = [&rng](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(rng); };
    Install("random" + std::to_string(i));
    std::string planted;
    const size_t count = 1 + pick(4);
    for (size_t k = 0; k < count; ++k) {
      const bool folder = pick(2) == 0;
      const std::string place = folder ? folders[pick(folders.size())] : files[pick(files.size())];
      if (fs::exists(fs::symlink_status(FsPath(tool + Native(place))))) continue;
      const Kind kinds[] = {Kind::Symlink, Kind::Junction, Kind::HardLink, Kind::Dangling};
      Kind kind = kinds[pick(4)];
      if (folder && kind == Kind::HardLink) kind = Kind::Symlink;
      if (!folder && kind == Kind::Junction) kind = Kind::HardLink;
      const Target folderTargets[] = {Target::CoderFolder, Target::OutsideFolder, Target::InsideFolder};
      const Target fileTargets[] = {Target::CoderFile, Target::OutsideFile};
      const Target target = folder ? folderTargets[pick(3)] : fileTargets[pick(2)];
      if (Plant(place, kind, target).empty()) planted += place + " ";
    }
    const SystemCode code = static_cast<SystemCode>(pick(10));
    const MsgAnswer answer = pick(2) == 0 ? MsgAnswer::Yes : MsgAnswer::No;
    const auto coderBefore = Snapshot(coder);
    const auto outsideBefore = Snapshot(outside);
    const auto dataBefore = Snapshot(tool + "data");
    const Outcome outcome = Run(code, answer);
    const bool same =
        Snapshot(coder) == coderBefore && Snapshot(outside) == outsideBefore && Snapshot(tool + "data") == dataBefore;
    EXPECT_TRUE(same) << "seed " << seed << ", code " << int{code} << ", links at " << planted;
    if (!same) ++findings;
    Unplant();
  }
  std::cout << "[ CONFINED ] " << runs << " random runs from seed " << first << ", " << findings
            << " with a change outside the tool's tree\n";
}

}  // namespace
}  // namespace pk
