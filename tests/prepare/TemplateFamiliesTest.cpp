// The template families' rows against the catalogue that names them, against the rules their
// handlers follow, and against the sample build and the sample templates of samples/: a family, a
// kind or a placeholder missing from one of them fails here.
#include "prepare/TemplateFamilies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "files/Files.h"
#include "prepare/EntryDecision.h"
#include "prepare/RunContext.h"
#include "util/CodePage.h"
#include "util/Paths.h"

namespace pk {
namespace {

namespace fs = std::filesystem;

// A code whose family has no row could not be prepared; a row no code takes is dead. Two families
// with one prefix would read each other's samples, and the check tells families apart by name.
TEST(TemplateFamiliesTest, EveryFamilyOfTheCatalogueHasOneRow) {
  std::set<TemplateFamily> taken;
  for (const SystemEntry& e : AllSystems()) {
    SCOPED_TRACE(int(e.SystemCode));
    if (e.TemplateFamily == TemplateFamily::None) continue;
    taken.insert(e.TemplateFamily);
    const FamilyRow* row = FamilyOf(e.TemplateFamily);
    ASSERT_NE(row, nullptr) << "the code's family has no row";
    EXPECT_EQ(row->TemplateFamily, e.TemplateFamily);
    EXPECT_EQ(TemplatePrefix(e.TemplateFamily), row->prefix);
  }
  EXPECT_EQ(FamilyOf(TemplateFamily::None), nullptr);
  EXPECT_EQ(TemplatePrefix(TemplateFamily::None), "");
  std::set<TemplateFamily> rows;
  std::set<std::string_view> prefixes, names;
  for (const FamilyRow& f : AllFamilies()) {
    SCOPED_TRACE(f.prefix);
    EXPECT_TRUE(taken.count(f.TemplateFamily)) << "no code takes the family";
    EXPECT_TRUE(rows.insert(f.TemplateFamily).second) << "a second row of the family";
    EXPECT_TRUE(prefixes.insert(f.prefix).second) << "a prefix shared";
    EXPECT_TRUE(names.insert(f.name).second) << "a name shared";
  }
}

// Each kind is found by a name made of its own part, on the passes that write it: an earlier kind
// whose part it holds would take it whole, and a part in lower case is never found in an
// upper-cased name. A text kind goes where its entry's name says, an ARM one to the pass's own
// path. Within a kind, a placeholder replaced before a longer one that holds it would take part
// of that one.
TEST(TemplateFamiliesTest, EveryKindIsFoundByItsNameAndWrittenAsItsHandlerWrites) {
  for (const FamilyRow& f : AllFamilies()) {
    std::set<TemplateKind> kinds;
    for (const KindRow& k : f.kinds) {
      SCOPED_TRACE(std::string(f.prefix) + " " + std::string(k.namePart));
      EXPECT_TRUE(kinds.insert(k.kind).second) << "a second row of the kind";
      EXPECT_EQ(AsciiUpper(k.namePart), k.namePart);
      EXPECT_EQ(k.output == KindOutput::EntryName, f.handler == FamilyHandler::TextPatcher);
      EXPECT_LE(k.skippedPass, 3);
      const std::string name = std::string(kNamePlaceholder) + std::string(k.namePart);
      for (uint16_t pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        const EntryDecision d = DecideEntry(f.TemplateFamily, pass, name);
        EXPECT_EQ(d.kind, k.kind);
        EXPECT_EQ(d.output, k.output);
        EXPECT_EQ(d.fate, pass == k.skippedPass ? EntryFate::Dropped : EntryFate::Written);
      }
      for (size_t i = 0; i < k.placeholders.size(); ++i)
        for (size_t j = i + 1; j < k.placeholders.size(); ++j)
          EXPECT_EQ(k.placeholders[j].name.find(k.placeholders[i].name), std::string_view::npos)
              << k.placeholders[i].name << " replaced before " << k.placeholders[j].name;
    }
  }
}

// CMake cannot read the rows: the sample build keeps its own list of the prefixes.
TEST(TemplateFamiliesTest, TheSampleBuildMakesTheArchivesOfEveryFamily) {
  std::vector<std::string> built;
  std::stringstream list(PK_SAMPLE_FAMILIES);
  for (std::string prefix; std::getline(list, prefix, ',');) built.push_back(prefix);
  std::vector<std::string> rows;
  for (const FamilyRow& f : AllFamilies()) rows.emplace_back(f.prefix);
  EXPECT_EQ(built, rows) << "samples/CMakeLists.txt: PK_SAMPLE_FAMILIES";
}

// Each sample of each family has its height file and a template of every kind the family knows,
// nothing of no kind, and no placeholder left once its kind's are replaced: a kind missing from
// the rows leaves a sample's file unwritten, a placeholder missing from its kind leaves it in the
// file.
TEST(TemplateFamiliesTest, EverySampleHoldsEveryKindAndLeavesNoPlaceholder) {
  const std::string root = test::HostPath(PK_SAMPLES_DIR) + kPathDelim;
  RunContext pass;
  pass.DayHourGroup = "0112";
  pass.ReleaseTimeGroup = "1130";
  // The product's placeholders, written out here and not read from the rows, so that one dropped
  // from the only kind that has it is still looked for; with every family's, so that a new
  // family's kind lacking one its other kinds, or another family, have is seen.
  std::set<std::string_view> placeholders = {"STIND", "LONLO", "LATLO",    "LONHI", "LATHI",       "YYYY-S",
                                             "M-S",   "D-S",   "H-S",      "N-S",   "YYMMDDHHNNE", "YYMMDDHHNN",
                                             "XXXD",  "XXXM",  "DDMMYYYY", "HH:NN"};
  for (const FamilyRow& f : AllFamilies())
    for (std::string_view p : FamilyPlaceholders(f.TemplateFamily)) placeholders.insert(p);
  for (const FamilyRow& f : AllFamilies()) {
    for (int n = 1; n <= 3; ++n) {
      const std::string sample = std::string(f.prefix) + std::to_string(n);
      SCOPED_TRACE(sample);
      EXPECT_TRUE(fs::is_regular_file(FsPath(root + sample + ".grh")));
      ASSERT_TRUE(fs::is_directory(FsPath(root + sample)));
      std::set<TemplateKind> found;
      for (const fs::directory_entry& file : fs::directory_iterator(FsPath(root + sample))) {
        const std::string name = PathText(file.path().filename());
        SCOPED_TRACE(name);
        const EntryDecision d = DecideEntry(f.TemplateFamily, 1, AsciiUpper(name));
        ASSERT_TRUE(d.kind) << "a file of no kind";
        EXPECT_EQ(d.fate, EntryFate::Written);
        found.insert(*d.kind);
        const std::string patched = ApplyReplacements(ReadFileBytes(PathText(file.path())),
                                                      TemplateReplacements(f.TemplateFamily, *d.kind, pass));
        for (std::string_view p : placeholders) EXPECT_TRUE(patched.find(p) == std::string::npos) << p << " left";
      }
      EXPECT_EQ(found.size(), f.kinds.size()) << "a kind without its template";
    }
  }
}

}  // namespace
}  // namespace pk
