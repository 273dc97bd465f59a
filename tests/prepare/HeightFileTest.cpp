// The station height file and the clearing of previous output.
#include "prepare/HeightFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>

#include "FakePlatform.h"
#include "PassTestSupport.h"
#include "TestSupport.h"
#include "files/Files.h"
#include "files/Links.h"
#include "util/Paths.h"

namespace pk {
namespace {

TEST(HeightFileTest, FirstValueOfTheText) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"151.0", 151.0},
      {"\r\n\r\n  151.5\r\n22\r\n", 151.5},
      {"151.5 22", 151.5},
      {"", 0.0},
      {" \t\r\n ", 0.0},
      {"\x1a"
       "151",
       0.0},
      {"151,0", std::nullopt},
      {"abc", std::nullopt},
      {"1.5e2", 150.0},
      {"-12.5", -12.5},
      {"+7", 7.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e", std::nullopt},
      {"0x10", std::nullopt},
      {"nan", std::nullopt},
      {"151\x1a", 151.0},
      {"1e999", std::nullopt},
      {"1e-999", 0.0},
      {"-15e-400", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHeightText(c.text), c.value);
  }
  // Only the first 64 characters of a value are read.
  EXPECT_EQ(ParseHeightText(std::string(64, '1') + "x"), ParseHeightText(std::string(64, '1')));
}

class HeightFileFileTest : public test::TempDirTest {};

TEST_F(HeightFileFileTest, AcceptedRange) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"151.0", true},   {"2999.9", true}, {"-499.9", true}, {"3000", false},  {"-500", false},
      {"3000.1", false}, {"-600", false},  {"", true},       {"151,0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write("s.grh", c.text);
    RunContext ctx;
    ctx.TemplateBase = Path() + "s";
    EXPECT_EQ(ReadStationHeight(ctx), c.accepted);
  }
  RunContext missing;
  missing.TemplateBase = Path() + "none";
  EXPECT_FALSE(ReadStationHeight(missing));
  std::filesystem::create_directories(FsPath(Path() + "dir.grh"));
  missing.TemplateBase = Path() + "dir";
  EXPECT_FALSE(ReadStationHeight(missing));
}

// Only the height file's start is read: a value followed by a 2 GiB hole is read as fast as a
// small file, and a link to an endless device is refused at once, without reading it.
TEST_F(HeightFileFileTest, OnlyTheStartOfTheFileIsRead) {
  RunContext ctx;
  ctx.Tree = std::make_unique<ConfinedTree>(Path());
  ctx.TemplateBase = Path() + "s";
  Write("s.grh", "156.0 ");
  std::error_code ec;
  std::filesystem::resize_file(FsPath(Path() + "s.grh"), 2ull << 30, ec);
  if (ec) GTEST_SKIP() << "no 2 GiB file here: " << ec.message();
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ReadStationHeight(ctx));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_DOUBLE_EQ(ctx.Station.StationBarometerHeight, 156.0);
#ifndef _WIN32
  std::filesystem::remove(FsPath(Path() + "s.grh"));
  std::filesystem::create_symlink("/dev/zero", FsPath(Path() + "s.grh"));
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ReadStationHeight(ctx));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
#endif
}

// Every clearing question has one form; only its text varies.
void ExpectClearingQuestions(const test::FakeUi& ui) {
  for (const test::AskRecord& q : ui.asked) {
    SCOPED_TRACE(q.text);
    EXPECT_EQ(q.caption, "Запрос");
    EXPECT_EQ(q.buttons, MsgButtons::YesNo);
    EXPECT_EQ(q.icon, MsgIcon::Question);
  }
}

TEST_F(HeightFileFileTest, ClearingAsksOnlyForAFolderThatHoldsSomething) {
  struct Case {
    SystemCode code;
    const char* folder;
    const char* title;
  };
  const Case cases[] = {
      {0, "eol", "Удаляются временные файлы демонстрационных примеров для АВК-ЭОЛ-М"},
      {2, "eol", "Удаляются временные файлы демонстрационных примеров для АВК-ЭОЛ-М"},
      {4, "apmarl", "Удаляются временные файлы демонстрационных примеров для МАРЛ-А"},
      {7, "vector", "Удаляются временные файлы демонстрационных примеров для Вектор-М"},
      {9, "arm", "Удаляются временные файлы демонстрационных примеров для АВК-АРМ Аэролога"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    RunContext ctx;
    ctx.SystemCode = c.code;
    ctx.WorkRoot = Path() + std::to_string(c.code) + kPathDelim;
    test::HoldTree(ctx);
    const std::string folder = ctx.WorkRoot + c.folder + kPathDelim;
    test::FakeUi ui;
    test::FakeSystem sys;
    EXPECT_TRUE(ClearPreviousOutput(ctx, ui, sys));  // no folder: no question, deletion still asked for
    EXPECT_TRUE(ui.asked.empty());
    ASSERT_EQ(sys.deleted.size(), 1u);
    EXPECT_EQ(sys.deleted[0].first, folder);
    EXPECT_EQ(sys.deleted[0].second, c.title);

    test::ForceDirs(folder);  // empty, as the installer leaves it: nothing to lose, nothing asked
    EXPECT_TRUE(ClearPreviousOutput(ctx, ui, sys));
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(sys.deleted.size(), 2u);

    test::ForceDirs(folder + "2024");  // an empty subfolder is something earlier runs left
    ui.otherwise = MsgAnswer::No;
    EXPECT_FALSE(ClearPreviousOutput(ctx, ui, sys));
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].text, folder + "\rУдалить временные данные?");
    EXPECT_EQ(ui.asked[0].defaultButton, 1);  // Enter answers "Нет"
    EXPECT_EQ(sys.deleted.size(), 2u);
    ui.otherwise = MsgAnswer::Yes;
    EXPECT_TRUE(ClearPreviousOutput(ctx, ui, sys));
    EXPECT_EQ(sys.deleted.size(), 3u);
    ExpectClearingQuestions(ui);
  }
}

// A top output folder that is a link is cleared as a link inside it is: the link goes, the
// files of its target stay, wherever they are, and the question says what a yes removes.
TEST_F(HeightFileFileTest, ClearingATopFolderThatIsALinkRemovesOnlyTheLink) {
  const char d = kPathDelim;
  RunContext ctx;
  ctx.SystemCode = 1;
  ctx.WorkRoot = Path() + "tool" + d;
  const std::string top = ctx.WorkRoot + "eol";
  const std::string outside = Path() + "station-data";
  const std::string inside = ctx.WorkRoot + "old-eol";
  struct Case {
    const char* name;
    std::function<std::string()> make;
    std::string target;  // what the question names
  };
  const Case cases[] = {
      {"link outside the tool's tree", [&] { return test::MakeSymlink(top, outside, true); }, outside},
      {"junction outside the tool's tree", [&] { return test::MakeJunction(top, outside); }, outside},
      {"link inside the tool's tree", [&] { return test::MakeSymlink(top, inside, true); }, inside},
      {"dangling link", [&] { return test::MakeSymlink(top, Path() + "gone", true); }, Path() + "gone"},
  };
  // Where the system cannot remove a folder link (Wine), the link stays and the failure is shown.
  const bool removable = test::FolderLinksRemovable(Path());
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kept = Write(std::string("station-data") + d + "2024" + d + "sounding.KN", "real");
    Write("tool" + std::string(1, d) + "old-eol" + d + "earlier.KN", "earlier");
    const std::string why = c.make();
    if (!why.empty()) {
      skipped += std::string(c.name) + ": " + why + "; ";
      continue;
    }
    // Each case is a run of its own, and a run holds the tree from its start: under Wine a folder
    // held while the host removed a link in it and made another at the same name may go on not
    // finding that name (seen in the 32-bit stage), which no Windows does.
    ctx.Tree.reset();
    test::HoldTree(ctx);
    test::FakeUi ui;
    test::FakeSystem sys;
    ui.otherwise = MsgAnswer::No;
    EXPECT_FALSE(ClearPreviousOutput(ctx, ui, sys));
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].text,
              top + "\rЭто ссылка на " + c.target + "\rУдалить ссылку? Файлы, на которые она указывает, не удаляются.");
    EXPECT_EQ(ui.asked[0].defaultButton, 1);
    EXPECT_TRUE(IsLink(top));

    ui.otherwise = MsgAnswer::Yes;
    EXPECT_EQ(ClearPreviousOutput(ctx, ui, sys), removable);
    EXPECT_TRUE(sys.deleted.empty()) << "asked the platform to empty " << sys.deleted[0].first;
    EXPECT_EQ(IsLink(top), !removable);
    EXPECT_EQ(ReadFileBytes(kept), "real");
    EXPECT_EQ(Read("tool" + std::string(1, d) + "old-eol" + d + "earlier.KN"), "earlier");
    if (removable) {
      EXPECT_FALSE(DirExists(top));
      EXPECT_TRUE(ui.messages.empty());
    } else {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_TRUE(ui.messages[0].starts_with("Не удалось удалить ссылку " + top + "\r")) << ui.messages[0];
      test::DropLink(top);
    }
    ExpectClearingQuestions(ui);
  }
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
}

}  // namespace
}  // namespace pk
