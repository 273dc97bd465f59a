// The installer's rights plan as the build wrote it, against the system catalogue: ordinary users
// get every folder and file that the program writes, and nothing that it runs or reads.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/SystemCatalogue.h"

namespace pk {
namespace {

constexpr char kUsers[] = "*S-1-5-32-545";

struct Entry {
  std::string kind, path, args;
};

// Tests run in the build's bin folder; the plan is written beside it.
std::string ReadPlanText() {
  std::ifstream in("../installer/rights.nsh", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<Entry> ReadPlan(const std::string& text) {
  std::vector<Entry> plan;
  const std::regex line(R"re(^\s*!insertmacro \$\{M\} (\w+) "([^"]*)" "([^"]*)"\s*$)re");
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) plan.push_back({m[1], m[2], m[3]});
  }
  return plan;
}

// The grants of one icacls command line: SID to permission, one each.
std::map<std::string, std::string> Grants(const std::string& args) {
  std::map<std::string, std::string> grants;
  std::istringstream words(args);
  for (std::string w; words >> w;) {
    const auto colon = w.find(':', 1);
    if (w[0] != '*' || colon == std::string::npos) continue;
    EXPECT_TRUE(grants.emplace(w.substr(0, colon), w.substr(colon + 1)).second) << args;
  }
  return grants;
}

class RightsPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text_ = ReadPlanText();
    ASSERT_FALSE(text_.empty()) << "no ../installer/rights.nsh beside the test's folder";
    plan_ = ReadPlan(text_);
    ASSERT_FALSE(plan_.empty());
  }
  std::string text_;
  std::vector<Entry> plan_;
};

TEST_F(RightsPlanTest, UsersMayChangeEveryFolderAndFileTheProgramWrites) {
  std::set<std::string> wanted;
  for (const SystemEntry& e : AllSystems()) {
    ASSERT_FALSE(e.OutputFolder.empty()) << int(e.SystemCode);
    wanted.insert("folder " + std::string(e.OutputFolder));
    wanted.insert("folder cnf." + std::string(e.ConfigSuffix));
  }
  wanted.insert("file bin\\Praktikon.cnf");
  wanted.insert("file bin\\ascvar.cnf");

  std::set<std::string> planned;
  for (const Entry& e : plan_) {
    if (e.kind == "root" || e.kind == "owner") continue;
    SCOPED_TRACE(e.path);
    EXPECT_TRUE(planned.insert(e.kind + " " + e.path).second) << "planned twice";
    // Only the Users group is named below the tool's folder; a file gets no inheritance flags.
    const auto grants = Grants(e.args);
    ASSERT_EQ(grants.size(), 1u) << e.args;
    EXPECT_EQ(grants.begin()->first, kUsers);
    EXPECT_EQ(grants.begin()->second, e.kind == "folder" ? "(OI)(CI)M" : "W");
    EXPECT_EQ(e.args.rfind("/grant:r ", 0), 0u) << "an earlier grant must be replaced, not added to";
  }
  EXPECT_EQ(planned, wanted);
}

// Everything else inherits the tool's folder's rights: users read and run, administrators and the
// system change. The folder's own inheritance is cut, or a parent such as C:\ that lets every
// user change what is below it would still reach the programs.
TEST_F(RightsPlanTest, TheToolsFolderIsChangedByAdministratorsOnlyAndSetLast) {
  ASSERT_EQ(plan_.back().kind, "root");
  EXPECT_EQ(plan_.back().path, "");
  EXPECT_NE(plan_.back().args.find("/inheritance:r"), std::string::npos);
  const std::map<std::string, std::string> expected{
      {"*S-1-5-32-544", "(OI)(CI)F"}, {"*S-1-5-18", "(OI)(CI)F"}, {kUsers, "(OI)(CI)RX"}};
  EXPECT_EQ(Grants(plan_.back().args), expected);
  for (size_t i = 0; i + 1 < plan_.size(); ++i) EXPECT_NE(plan_[i].kind, "root") << i;
}

// The programs, the library, the uninstaller (run as administrator by "Programs and Features"),
// the templates and the guide: no entry names them or a folder above them.
TEST_F(RightsPlanTest, NothingTheProgramRunsOrReadsIsGranted) {
  const char* const kept[] = {"bin\\praktikon.exe", "bin\\praktikon-cli.exe", "bin\\UnzDll.dll",      "bin\\other.dll",
                              "uninstall.exe",      "data\\testt1.zip",       "doc\\rukovodstvo.html"};
  for (const Entry& e : plan_) {
    if (e.kind == "root" || e.kind == "owner") continue;
    for (const std::string path : kept) {
      SCOPED_TRACE(path);
      EXPECT_NE(e.path, path);
      EXPECT_NE(path.rfind(e.path + "\\", 0), 0u) << "granted through " << e.path;
    }
  }
}

// An owner may always change an access list: the administrators take the whole tool's folder
// over, whoever made it and what is in it, before the first grant.
TEST_F(RightsPlanTest, TheAdministratorsOwnEverythingBeforeTheFirstGrant) {
  ASSERT_FALSE(plan_.empty());
  EXPECT_EQ(plan_.front().kind, "owner");
  EXPECT_EQ(plan_.front().path, "");
  EXPECT_EQ(plan_.front().args, "/setowner *S-1-5-32-544 /T /C");
  for (size_t i = 1; i < plan_.size(); ++i) EXPECT_NE(plan_[i].kind, "owner") << i;
}

TEST_F(RightsPlanTest, TheUninstallersQuestionNamesEveryOutputFolder) {
  std::string names;
  std::set<std::string_view> seen;
  for (const SystemEntry& e : AllSystems())
    if (seen.insert(e.OutputFolder).second) names += (names.empty() ? "" : ", ") + std::string(e.OutputFolder);
  EXPECT_NE(text_.find("!define PK_OUTPUT_FOLDERS \"" + names + "\"\n"), std::string::npos) << names;
}

// The installer starts the settings file with the coding program's choice only when it is a code.
TEST_F(RightsPlanTest, TheSettingsFilesCheckAcceptsTheCataloguesCodes) {
  EXPECT_NE(text_.find("!define PK_MAX_SYSTEM_CODE " + std::to_string(kMaxSystemCode) + "\n"), std::string::npos);
}

}  // namespace
}  // namespace pk
