#include "catalogue/SystemCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace pk {
namespace {

// A suffix names a folder of its own and is handed to the coding program: two codes sharing one
// would stage into each other's configuration (the staging's tests check the folders it makes).
TEST(SystemCatalogueTest, SuffixesAreDistinctThreeLetterNames) {
  std::set<std::string_view> seen;
  for (unsigned code = 0; code <= kMaxSystemCode; ++code) {
    SCOPED_TRACE(code);
    const auto e = SystemByCode(code);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, code);
    ASSERT_EQ(e->configSuffix.size(), 3u);
    for (const char c : e->configSuffix) EXPECT_TRUE(c >= 'a' && c <= 'z') << e->configSuffix;
    EXPECT_TRUE(seen.insert(e->configSuffix).second) << "shared suffix " << e->configSuffix;
  }
  EXPECT_FALSE(SystemByCode(11));
  EXPECT_FALSE(SystemByCode(255));
  EXPECT_EQ(SystemRow(11).family, TemplateFamily::None);
  EXPECT_TRUE(SystemRow(11).outputPath.empty());
}

// The paths of a row all lie in its output folder, which is the folder cleared before a run;
// a path outside it would leave old output behind or clear the wrong system's.
TEST(SystemCatalogueTest, EveryPathOfACodeLiesInItsOutputFolder) {
  for (unsigned code = 0; code <= kMaxSystemCode; ++code) {
    SCOPED_TRACE(code);
    const SystemEntry e = SystemRow(code);
    const std::string folder = std::string(e.outputFolder) + "/";
    const bool prepared = e.family != TemplateFamily::None;
    EXPECT_EQ(!e.outputPath.empty(), prepared);
    EXPECT_EQ(!e.coderSource.empty(), prepared);
    EXPECT_EQ(!e.clearingTitle.empty(), prepared);
    EXPECT_EQ(!e.rawPath.empty(), e.family == TemplateFamily::Arm);
    for (const std::string_view path : {e.outputPath, e.rawPath, e.coderSource}) {
      if (path.empty()) continue;
      EXPECT_EQ(path.substr(0, folder.size()), folder) << path;
      EXPECT_EQ(std::count(path.begin(), path.end(), '{'), std::count(path.begin(), path.end(), '}')) << path;
    }
    // Systems writing into one folder clear it under one title.
    for (unsigned other = 0; other < code; ++other) {
      if (SystemRow(other).outputFolder != e.outputFolder) continue;
      EXPECT_EQ(SystemRow(other).clearingTitle, e.clearingTitle);
    }
  }
}

TEST(SystemCatalogueTest, RowsAndCodesRoundTrip) {
  for (int row = 0; row < kListRowCount; ++row) {
    SCOPED_TRACE(row);
    auto code = DefaultCodeForRow(row);
    ASSERT_TRUE(code);
    EXPECT_EQ(RowForCode(*code), row);
    const bool paired = row == 0 || row == 1 || row == 2 || row == 5;
    EXPECT_EQ(CodeForRow(row, true).has_value(), paired);
    EXPECT_EQ(CodeForRow(row, false).has_value(), paired);
    if (paired) {
      EXPECT_EQ(*CodeForRow(row, true), *code);  // a new row starts with its high code
      EXPECT_EQ(RowForCode(*CodeForRow(row, false)), row);
      EXPECT_EQ(SystemByCode(*CodeForRow(row, true))->resolution, Resolution::High);
      EXPECT_EQ(SystemByCode(*CodeForRow(row, false))->resolution, Resolution::Low);
    }
  }
  EXPECT_FALSE(DefaultCodeForRow(-1));
  EXPECT_FALSE(DefaultCodeForRow(7));
}

TEST(SystemCatalogueTest, PairsAndSharedFolders) {
  const int pairs[][3] = {{0, 3, 4}, {1, 5, 6}, {2, 1, 2}, {5, 8, 9}};
  for (auto& p : pairs) {
    EXPECT_EQ(*CodeForRow(p[0], true), p[1]);
    EXPECT_EQ(*CodeForRow(p[0], false), p[2]);
    auto hi = *SystemByCode(p[1]), lo = *SystemByCode(p[2]);
    EXPECT_EQ(hi.family, lo.family);
    EXPECT_EQ(hi.outputFolder, lo.outputFolder);
  }
  EXPECT_EQ(SystemByCode(0)->outputFolder, "eol");
  EXPECT_EQ(SystemByCode(2)->outputFolder, "eol");
  EXPECT_EQ(SystemByCode(7)->outputFolder, "vector");
  EXPECT_EQ(SystemByCode(0)->family, TemplateFamily::Eol);
  EXPECT_EQ(SystemByCode(7)->family, TemplateFamily::Eol);
  auto avp = *SystemByCode(10);
  EXPECT_EQ(avp.family, TemplateFamily::None);
  EXPECT_EQ(avp.listRow, 6);
  EXPECT_EQ(avp.outputFolder, "avp");
  EXPECT_EQ(TemplatePrefix(TemplateFamily::Arm), "testa");
  EXPECT_EQ(RowText(0), "МАРЛ-А    - Телеграмма");
  EXPECT_EQ(RowText(6), "АВК - \"Аэрология\"");
}

}  // namespace
}  // namespace pk
