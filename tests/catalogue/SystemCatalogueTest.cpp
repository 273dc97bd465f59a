#include "catalogue/SystemCatalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pk {
namespace {

TEST(SystemCatalogueTest, SuffixesByCodeAreDistinctAndInOrder) {
  const char* expected[] = {"eol", "ahi", "alo", "mhi", "mlo", "vhi", "vlo", "vae", "arm", "arl", "avp"};
  std::set<std::string_view> seen;
  for (unsigned code = 0; code <= 10; ++code) {
    auto e = SystemByCode(code);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->configSuffix, expected[code]);
    seen.insert(e->configSuffix);
  }
  EXPECT_EQ(seen.size(), 11u);
  EXPECT_FALSE(SystemByCode(11));
  EXPECT_FALSE(SystemByCode(255));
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
