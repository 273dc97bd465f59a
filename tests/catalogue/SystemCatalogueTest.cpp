// The catalogue's rows against each other, and against the values the product must have. Other
// tests take the table from the catalogue; this file alone writes its values out, on purpose.
#include "catalogue/SystemCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "prepare/TemplateFamilies.h"

namespace pk {
namespace {

// A suffix names a folder of its own and is handed to the coding program: two codes sharing one
// would stage into each other's configuration (the staging's tests check the folders it makes).
TEST(SystemCatalogueTest, SuffixesAreDistinctThreeLetterNames) {
  std::set<std::string_view> seen;
  for (unsigned code = 0; code <= kMaxSystemCode; ++code) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(IsSystemCode(code));
    const auto e = SystemByCode(code);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->SystemCode, code);
    ASSERT_EQ(e->ConfigSuffix.size(), 3u);
    for (const char c : e->ConfigSuffix) EXPECT_TRUE(c >= 'a' && c <= 'z') << e->ConfigSuffix;
    EXPECT_TRUE(seen.insert(e->ConfigSuffix).second) << "shared suffix " << e->ConfigSuffix;
  }
  EXPECT_EQ(AllSystems().size(), kMaxSystemCode + 1u);
  for (const unsigned beyond : {kMaxSystemCode + 1u, 255u, ~0u}) {
    SCOPED_TRACE(beyond);
    EXPECT_FALSE(IsSystemCode(beyond));
    EXPECT_FALSE(SystemByCode(beyond));
    EXPECT_EQ(SystemByCodeOrBlank(beyond).TemplateFamily, TemplateFamily::None);
    EXPECT_TRUE(SystemByCodeOrBlank(beyond).OutputPath.empty());
  }
}

// The paths of a row all lie in its output folder, which is the folder cleared before a run;
// a path outside it would leave old output behind or clear the wrong system's.
TEST(SystemCatalogueTest, EveryPathOfACodeLiesInItsOutputFolder) {
  for (const SystemEntry& e : AllSystems()) {
    SCOPED_TRACE(int(e.SystemCode));
    const std::string folder = std::string(e.OutputFolder) + "/";
    const bool prepared = e.TemplateFamily != TemplateFamily::None;
    EXPECT_EQ(!e.OutputPath.empty(), prepared);
    EXPECT_EQ(!e.CoderSource.empty(), prepared);
    EXPECT_EQ(!e.ClearingTitle.empty(), prepared);
    EXPECT_EQ(!e.RawPath.empty(), e.TemplateFamily == TemplateFamily::Arm);
    for (const std::string_view path : {e.OutputPath, e.RawPath, e.CoderSource}) {
      if (path.empty()) continue;
      EXPECT_EQ(path.substr(0, folder.size()), folder) << path;
      EXPECT_EQ(std::count(path.begin(), path.end(), '{'), std::count(path.begin(), path.end(), '}')) << path;
    }
    // Systems writing into one folder clear it under one title.
    for (const SystemEntry& other : AllSystems().first(e.SystemCode)) {
      if (other.OutputFolder != e.OutputFolder) continue;
      EXPECT_EQ(other.ClearingTitle, e.ClearingTitle);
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
      EXPECT_EQ(SystemByCode(*CodeForRow(row, true))->Resolution, Resolution::High);
      EXPECT_EQ(SystemByCode(*CodeForRow(row, false))->Resolution, Resolution::Low);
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
    EXPECT_EQ(hi.TemplateFamily, lo.TemplateFamily);
    EXPECT_EQ(hi.OutputFolder, lo.OutputFolder);
  }
  EXPECT_EQ(SystemByCode(0)->OutputFolder, "eol");
  EXPECT_EQ(SystemByCode(2)->OutputFolder, "eol");
  EXPECT_EQ(SystemByCode(7)->OutputFolder, "vector");
  EXPECT_EQ(SystemByCode(0)->TemplateFamily, TemplateFamily::Eol);
  EXPECT_EQ(SystemByCode(7)->TemplateFamily, TemplateFamily::Eol);
  auto avp = *SystemByCode(10);
  EXPECT_EQ(avp.TemplateFamily, TemplateFamily::None);
  EXPECT_EQ(avp.ListRow, 6);
  EXPECT_EQ(avp.OutputFolder, "avp");
  EXPECT_EQ(TemplatePrefix(TemplateFamily::Arm), "testa");
  EXPECT_EQ(RowText(0), "МАРЛ-А    - Телеграмма");
  EXPECT_EQ(RowText(6), "АВК - \"Аэрология\"");
}

// The values that are seen outside the program: the folders it makes, the suffix handed to the
// coding program, the list's rows and texts, and the templates a code prepares from. Written out
// here, not read from the catalogue, so that an edit of a row shows up as a failure.
TEST(SystemCatalogueTest, RowsHoldTheProductsFixedValues) {
  struct Row {
    std::string_view suffix;
    int listRow;
    Resolution resolution;
    TemplateFamily family;
    std::string_view folder;
  };
  using enum Resolution;
  using F = TemplateFamily;
  const Row expected[] = {
      {"eol", 4, None, F::Eol, "eol"},        {"ahi", 2, High, F::Telegram, "eol"},
      {"alo", 2, Low, F::Telegram, "eol"},    {"mhi", 0, High, F::Telegram, "apmarl"},
      {"mlo", 0, Low, F::Telegram, "apmarl"}, {"vhi", 1, High, F::Telegram, "vector"},
      {"vlo", 1, Low, F::Telegram, "vector"}, {"vae", 3, None, F::Eol, "vector"},
      {"arm", 5, High, F::Arm, "arm"},        {"arl", 5, Low, F::Arm, "arm"},
      {"avp", 6, None, F::None, "avp"},
  };
  ASSERT_EQ(AllSystems().size(), std::size(expected));
  for (const SystemEntry& e : AllSystems()) {
    SCOPED_TRACE(int(e.SystemCode));
    const Row& want = expected[e.SystemCode];
    EXPECT_EQ(e.ConfigSuffix, want.suffix);
    EXPECT_EQ(e.ListRow, want.listRow);
    EXPECT_EQ(e.Resolution, want.resolution);
    EXPECT_EQ(e.TemplateFamily, want.family);
    EXPECT_EQ(e.OutputFolder, want.folder);
  }
  const std::string_view texts[] = {"МАРЛ-А    - Телеграмма", "Вектор-М - Телеграмма", "АВК - Телеграмма",
                                    "Вектор-М - АП \"ЭОЛ\"",  "АВК - АП \"ЭОЛ\"",      "АВК - АРМ Аэролога",
                                    "АВК - \"Аэрология\""};
  ASSERT_EQ(std::size(texts), size_t(kListRowCount));
  for (int row = 0; row < kListRowCount; ++row) EXPECT_EQ(RowText(row), texts[row]) << row;
  EXPECT_EQ(TemplatePrefix(TemplateFamily::Telegram), "testt");
  EXPECT_EQ(TemplatePrefix(TemplateFamily::Eol), "teste");
  EXPECT_EQ(TemplatePrefix(TemplateFamily::None), "");
}

}  // namespace
}  // namespace pk
