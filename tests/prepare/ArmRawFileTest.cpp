// The raw sounding header: sizes and type bytes, both layouts, and the fields the run rewrites.
#include "prepare/ArmRawFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "PassTestSupport.h"
#include "TestSupport.h"
#include "prepare/EntryDecision.h"
#include "prepare/PassSchedule.h"
#include "files/ConfinedTree.h"
#include "files/Files.h"
#include "util/CodePage.h"

namespace pk {
namespace {

// A file of `size` bytes whose byte i is (i * 7 + 1) & 0xFF, with the type byte at 55.
std::string StgFile(size_t size, int type) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 1) & 0xFF);
  if (type >= 0 && size > 55) bytes[55] = static_cast<char>(type);
  return bytes;
}

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
float Single(const std::string& b, size_t at) {
  const uint32_t bits = U32(b, at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

enum class Outcome { Read, Unknown, PastEnd };

TEST(ArmRawHeaderTest, SizesAndTypeBytes) {
  struct Case {
    size_t size;
    int type;
    Outcome outcome;
    int sondeType;
  };
  const Case cases[] = {
      {186, 0, Outcome::Read, 0},    {186, 3, Outcome::Read, 3},    {186, 5, Outcome::Read, 5},
      {186, 1, Outcome::Unknown, 0}, {186, 6, Outcome::Unknown, 0}, {186, 255, Outcome::Unknown, 0},
      {166, 1, Outcome::Read, 1},    {166, 0, Outcome::Unknown, 0}, {166, 2, Outcome::Unknown, 0},
      {165, 1, Outcome::PastEnd, 0}, {155, 1, Outcome::PastEnd, 0}, {155, 3, Outcome::Unknown, 0},
      {154, 9, Outcome::PastEnd, 0}, {184, 9, Outcome::PastEnd, 0}, {185, 2, Outcome::PastEnd, 0},
      {185, 1, Outcome::Unknown, 0}, {0, -1, Outcome::Unknown, 0},  {153, 1, Outcome::Unknown, 0},
      {167, 1, Outcome::Unknown, 0}, {183, 0, Outcome::Unknown, 0}, {187, 0, Outcome::Unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " type " + std::to_string(c.type));
    StgHeader h;
    const std::string file = StgFile(c.size, c.type);
    switch (c.outcome) {
      case Outcome::Read:
        ParseStgHeader(file, h);
        EXPECT_EQ(h.SondeType(), c.sondeType);
        EXPECT_EQ(StgFileBytes(h), file);  // written back unchanged in its own layout
        break;
      case Outcome::Unknown:
        try {
          ParseStgHeader(file, h);
          ADD_FAILURE() << "read";
        } catch (const StgError& e) {
          EXPECT_STREQ(e.what(), "Зонд не опознан");
        }
        break;
      case Outcome::PastEnd:
        EXPECT_THROW(ParseStgHeader(file, h), FileError);
        break;
    }
  }
  // A file of the read's whole limit is refused as too long, before its size is judged.
  StgHeader h;
  try {
    ParseStgHeader(std::string(65536, '\0'), h);
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Range check error");
  }
}

class ArmRawFileTest : public test::TempDirTest {
 protected:
  void Context(RunContext& ctx, int pass) {
    ctx.SystemCode = 8;
    ctx.WorkRoot = Path();
    ctx.Station.StationInd = 27612;
    ctx.Station.StationBarometerHeight = 156.0;
    test::ScheduleUpTo(ctx, test::Utc(2024, 3, 5, 7, 0), pass);
  }
};

TEST_F(ArmRawFileTest, BothLayoutsAreRewrittenInPlace) {
  struct Case {
    size_t size;
    int type;
    int pass;
    size_t tail;  // file offset of the tail block
  };
  const Case cases[] = {{186, 3, 1, 140}, {186, 0, 3, 140}, {166, 1, 2, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    RunContext ctx;
    Context(ctx, c.pass);
    const std::string original = StgFile(c.size, c.type);
    ctx.EntryName = "sounding.stg";
    test::Fill(ctx.RunBuffer, original);
    ASSERT_TRUE(ProcessArmEntry(ctx));
    EXPECT_EQ(ctx.EntryName, "SOUNDING.STG");
    const std::string out = ReadFileBytes(ctx.RawFilePath);
    ASSERT_EQ(out.size(), c.size);
    EXPECT_EQ(static_cast<uint8_t>(out[55]), c.type);
    EXPECT_EQ(Single(out, 8), 156.0f);
    EXPECT_EQ(U32(out, 20), 27612u);
    EXPECT_EQ(U16(out, c.tail + 26), ctx.PassDay);
    EXPECT_EQ(U16(out, c.tail + 28), 3);
    EXPECT_EQ(U16(out, c.tail + 30), 2024);
    EXPECT_EQ(Single(out, c.tail + 32), static_cast<float>((c.pass == 3 ? 23.5 : 11.5) / 24.0));
    EXPECT_EQ(out[c.tail + 36], 0);
    for (size_t i = 0; i < c.size; ++i) {
      const bool patched = (i >= 8 && i < 12) || (i >= 20 && i < 24) || (i >= c.tail + 26 && i < c.tail + 37);
      if (!patched) {
        ASSERT_EQ(out[i], original[i]) << "offset " << i;
      }
    }
  }
}

// The raw file takes its name once, patched: at no step of the run's file work (each folder the
// tree resolves) does the name hold the template's unpatched bytes, which would look complete.
TEST_F(ArmRawFileTest, TheRawFileIsNeverOnDiskUnpatched) {
  struct Reset {
    ~Reset() { ConfinedTree::AfterResolve() = nullptr; }
  } reset;
  for (const auto& [size, type] : {std::pair<size_t, int>{186, 3}, {166, 1}}) {
    SCOPED_TRACE(size);
    RunContext ctx;
    Context(ctx, 1);
    const std::string original = StgFile(size, type);
    ctx.EntryName = "sounding.stg";
    test::Fill(ctx.RunBuffer, original);
    size_t looks = 0;
    ConfinedTree::AfterResolve() = [&](const std::string&) {
      ++looks;
      if (FileExists(ctx.RawFilePath)) {
        EXPECT_NE(ReadFileBytes(ctx.RawFilePath), original);
      }
    };
    ASSERT_TRUE(ProcessArmEntry(ctx));
    ConfinedTree::AfterResolve() = nullptr;
    EXPECT_GT(looks, 0u);
    EXPECT_NE(ReadFileBytes(ctx.RawFilePath), original);
    EXPECT_EQ(ReadFileBytes(ctx.RawFilePath).size(), size);
  }
}

TEST_F(ArmRawFileTest, ResultFilesAndOtherEntries) {
  RunContext ctx;
  Context(ctx, 1);
  ctx.EntryName = "a.edt.stg";  // a result file, however else it is named
  test::Fill(ctx.RunBuffer, "result 1");
  EXPECT_TRUE(ProcessArmEntry(ctx));
  ctx.EntryName = "b.EDT";
  test::Fill(ctx.RunBuffer, "result 2");
  EXPECT_TRUE(ProcessArmEntry(ctx));
  EXPECT_EQ(ReadFileBytes(ctx.OutputBase), "result 2");
  EXPECT_FALSE(FileExists(ctx.RawFilePath));

  ctx.EntryName = "readme.txt";
  EXPECT_TRUE(ProcessArmEntry(ctx));
  EXPECT_FALSE(FileExists(ctx.RawFilePath));
}

// The ARM entries go to the pass's own paths, so a folder of the archive changes nothing; a name
// that could lead out of the pass's folder is still never taken (the run counts it as left out).
TEST_F(ArmRawFileTest, ANameThatCouldLeadOutIsNotWrittenAFolderIs) {
  for (const char* name : {"../a.edt", "sub/../../a.edt", "sub\\..\\a.stg", "..\\a.stg", "C:a.edt", "/abs/a.edt"}) {
    SCOPED_TRACE(name);
    RunContext ctx;
    Context(ctx, 1);
    EXPECT_EQ(DecideEntry(TemplateFamily::Arm, 1, AsciiUpper(name)).fate, EntryFate::UnsafeName);
    ctx.EntryName = name;
    test::Fill(ctx.RunBuffer, StgFile(186, 3));
    EXPECT_TRUE(ProcessArmEntry(ctx));
    EXPECT_FALSE(FileExists(ctx.OutputBase));
    EXPECT_FALSE(FileExists(ctx.RawFilePath));
  }
  // A nameless entry leads nowhere: it is of no kind, as a note is.
  EXPECT_EQ(DecideEntry(TemplateFamily::Arm, 1, "").fate, EntryFate::NoKind);
  RunContext ctx;
  Context(ctx, 1);
  ctx.EntryName = "sub/a.edt";
  test::Fill(ctx.RunBuffer, "result");
  EXPECT_TRUE(ProcessArmEntry(ctx));
  EXPECT_EQ(ReadFileBytes(ctx.OutputBase), "result");
}

TEST_F(ArmRawFileTest, UnknownSondeLeavesTheUnpatchedCopy) {
  RunContext ctx;
  Context(ctx, 1);
  ctx.EntryName = "x.stg";
  const std::string bad = StgFile(170, 0);
  test::Fill(ctx.RunBuffer, bad);
  EXPECT_THROW(ProcessArmEntry(ctx), StgError);
  EXPECT_EQ(ReadFileBytes(ctx.RawFilePath), bad);
}

}  // namespace
}  // namespace pk
