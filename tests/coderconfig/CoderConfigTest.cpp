// Staging the coding program's configuration: the copies, the edits, the station check.
#include "coderconfig/CoderConfig.h"

#include <gtest/gtest.h>

#include <array>

#include "TestSupport.h"
#include "util/CodePage.h"
#include "util/Helpers.h"
#include "util/uMyIni.h"

namespace pk {
namespace {

constexpr char d = kPathDelim;

class CoderConfigTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ctx.WorkRoot = Path() + "tool" + d;
    ctx.CoderBinDir = Path() + "bin" + d;
    ctx.SystemCode = 1;
    ctx.Station.StationBarometerHeight = 151.0;
    std::filesystem::create_directories(FsPath(ctx.WorkRoot + "bin"));  // where the tool itself runs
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

  MemoryBuffer buffer;
  StagingContext ctx{0, {}, {}, {}, buffer};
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
    Coder("station.cnf", c.station + "[ARVK]\r\nARVK=7\r\n");
    EXPECT_EQ(StageCoderConfiguration(ctx), c.accepted);
    EXPECT_EQ(ctx.Station.StationInd, c.ind);
    TMyIniFile staged(ConfigDir(ctx) + "station.cnf");
    EXPECT_EQ(staged.ReadInteger("ARVK", "ARVK", -1), c.accepted ? 1 : 7);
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
    std::filesystem::remove_all(FsPath(Path()));
    SetUp();
    Write("tool" + std::string(1, d) + "bin" + d + "ascvar.cnf", "mine");
    if (c.remove) std::filesystem::remove(FsPath(ctx.CoderBinDir + c.name));
    else Coder(c.name, "");
    EXPECT_EQ(StageCoderConfiguration(ctx), c.staged);
    if (std::string(c.name) == "ascvar.cnf") {
      EXPECT_EQ(ReadFileBytes(ctx.WorkRoot + "bin" + d + "ascvar.cnf"), "mine");
    }
  }
  // The files before the failing one stay staged.
  EXPECT_TRUE(FileExists(ConfigDir(ctx) + "bufrcodes.cnf"));
  EXPECT_FALSE(FileExists(ConfigDir(ctx) + "bufrcodes.crc"));
}

TEST_F(CoderConfigTest, ConfigurationFolderThatCannotBeCreatedRaises) {
  Write("tool" + std::string(1, d) + "cnf.ahi", "a file");
  EXPECT_THROW(StageCoderConfiguration(ctx), FileError);
}

TEST_F(CoderConfigTest, ToolBinFolderThatIsTheCodersIsNotWritten) {
  // The coder's folder seen as the tool's own bin folder: ascvar.cnf would be copied onto itself.
  ctx.WorkRoot = Path();
  const std::string before = ReadFileBytes(ctx.CoderBinDir + "ascvar.cnf");
  const auto stamp = std::filesystem::last_write_time(FsPath(ctx.CoderBinDir + "ascvar.cnf"));
  ASSERT_TRUE(StageCoderConfiguration(ctx));
  EXPECT_EQ(ReadFileBytes(ctx.CoderBinDir + "ascvar.cnf"), before);
  EXPECT_EQ(std::filesystem::last_write_time(FsPath(ctx.CoderBinDir + "ascvar.cnf")), stamp);
}

}  // namespace
}  // namespace pk
