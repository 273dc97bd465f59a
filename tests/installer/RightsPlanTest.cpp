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

constexpr char kUsers[] = "BU";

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

// The entries of an access list in the system's notation ("O:BAD:P(A;OICI;FA;;;BA)..."): for
// each SID, its entries as "FLAGS;RIGHTS", in order.
std::map<std::string, std::vector<std::string>> Grants(const std::string& sddl) {
  std::map<std::string, std::vector<std::string>> grants;
  const std::regex ace(R"re(\(A;([A-Z]*);([0-9A-Za-z]+);;;([A-Z]+|S-[0-9-]+)\))re");
  for (std::sregex_iterator it(sddl.begin(), sddl.end(), ace), end; it != end; ++it)
    grants[(*it)[3]].push_back((*it)[1].str() + ";" + (*it)[2].str());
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
    if (e.kind != "folder" && e.kind != "file") continue;
    SCOPED_TRACE(e.path);
    EXPECT_TRUE(planned.insert(e.kind + " " + e.path).second) << "planned twice";
    // A folder: users create in it and change and delete what is in it, whatever list its maker
    // gave it (FILE_DELETE_CHILD, 0x40, on the folder and on folders made in it), but neither delete
    // nor rename the folder itself (its own entry lacks DELETE, 0x10000); what is made in it gives
    // its owner, through OWNER RIGHTS, no more than modify (not the owner's implicit WRITE_DAC).
    // A file: read and write, no DELETE. Besides them only the administrators and the system, with
    // full control.
    const auto grants = Grants(e.args);
    std::map<std::string, std::vector<std::string>> expected{
        {"BA", {e.kind == "folder" ? "OICI;FA" : ";FA"}},
        {"SY", {e.kind == "folder" ? "OICI;FA" : ";FA"}},
        {kUsers, e.kind == "folder" ? std::vector<std::string>{";0x1201ff", "OICIIO;0x1301ff"}
                                    : std::vector<std::string>{";0x12019f"}}};
    if (e.kind == "folder") expected["OW"] = {"OICIIO;0x1301bf"};
    EXPECT_EQ(grants, expected) << e.args;
    EXPECT_EQ(e.args.rfind("O:BAD:P(", 0), 0u) << "owned by the administrators, inheriting nothing";
  }
  EXPECT_EQ(planned, wanted);
}

// Everything else inherits the tool's folder's rights: users read and run, administrators and the
// system change. The folder inherits nothing, or a parent such as C:\ that lets every user change
// what is below it would still reach the programs; it gets its list first, before anything is
// made in it, and so does each folder of the release.
TEST_F(RightsPlanTest, TheToolsFolderIsChangedByAdministratorsOnlyAndSetFirst) {
  ASSERT_EQ(plan_.front().kind, "root");
  EXPECT_EQ(plan_.front().path, "");
  const std::map<std::string, std::vector<std::string>> expected{
      {"BA", {"OICI;FA"}}, {"SY", {"OICI;FA"}}, {kUsers, {"OICI;0x1200a9"}}};
  std::set<std::string> release;
  for (size_t i = 0; i < plan_.size(); ++i) {
    const Entry& e = plan_[i];
    if (i > 0) {
      EXPECT_NE(e.kind, "root") << i;
    }
    if (e.kind != "root" && e.kind != "release") continue;
    SCOPED_TRACE(e.path);
    EXPECT_EQ(e.args.rfind("O:BAD:P(", 0), 0u);
    EXPECT_EQ(Grants(e.args), expected);
    if (e.kind == "release") release.insert(e.path);
  }
  EXPECT_EQ(release, (std::set<std::string>{"bin", "data", "doc"}));
}

// The programs, the library, the uninstaller (run as administrator by "Programs and Features"),
// the templates and the guide: no entry names them or a folder above them.
TEST_F(RightsPlanTest, NothingTheProgramRunsOrReadsIsGranted) {
  const char* const kept[] = {"bin\\praktikon.exe", "bin\\praktikon-cli.exe", "bin\\UnzDll.dll",      "bin\\other.dll",
                              "uninstall.exe",      "data\\testt1.zip",       "doc\\rukovodstvo.html"};
  for (const Entry& e : plan_) {
    if (e.kind != "folder" && e.kind != "file") continue;
    for (const std::string path : kept) {
      SCOPED_TRACE(path);
      EXPECT_NE(e.path, path);
      EXPECT_NE(path.rfind(e.path + "\\", 0), 0u) << "granted through " << e.path;
    }
  }
}

// An owner may always change an access list: every list makes the administrators the owner. What
// each release folder already holds becomes theirs entry by entry (content), after every release
// folder has its own list and before the first entry the program writes; icacls, whose /T and
// grants reach every entry already in a folder, is not used at all.
TEST_F(RightsPlanTest, TheAdministratorsOwnEverythingBeforeTheFirstGrant) {
  const std::map<std::string, std::vector<std::string>> file{{"BA", {";FA"}}, {"SY", {";FA"}}, {kUsers, {";0x1200a9"}}};
  std::vector<std::string> content;
  bool releaseSeen = false, writtenSeen = false;
  for (const Entry& e : plan_) {
    SCOPED_TRACE(e.path);
    EXPECT_EQ(e.args.rfind("O:BAD:P(", 0), 0u);
    if (e.kind == "release") {
      EXPECT_TRUE(content.empty()) << "a release folder's list after its content's";
      releaseSeen = true;
    } else if (e.kind == "content") {
      EXPECT_TRUE(releaseSeen && !writtenSeen);
      EXPECT_EQ(Grants(e.args), file) << e.args;
      content.push_back(e.path);
    } else if (e.kind == "folder" || e.kind == "file") {
      writtenSeen = true;
    } else {
      EXPECT_EQ(e.kind, "root");
    }
  }
  EXPECT_EQ(content, (std::vector<std::string>{"bin", "data", "doc"}));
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
