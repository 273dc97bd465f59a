// Template recognition, placeholder forms and the written output of the text families.
#include "prepare/TemplatePatch.h"

#include <gtest/gtest.h>

#include "PassTestSupport.h"
#include "TestSupport.h"
#include "prepare/EntryDecision.h"
#include "prepare/PassSchedule.h"
#include "util/CodePage.h"
#include "util/Errors.h"
#include "files/Files.h"
#include "util/Paths.h"

namespace pk {
namespace {

// Drives the template patcher from a fixed run context through to the file it writes, and compares
// the results with tables of expected values. Context fills in the system code, work root and
// station and schedules up to the asked pass. Patch then puts the entry name and bytes into the
// same context and runs the patcher of the matching family, which leaves its result in
// EntryContent. WritePatchedTemplate takes that context afterwards, so the order is Context,
// Patch, write. The recogniser, the name check and ReplaceAll are called directly, without a
// context.
class TemplatePatchTest : public test::TempDirTest {
 protected:
  // A context for `pass` of a run on 7 May 2024 with the station 27612 at 55.75 N 37.615 E.
  void Context(RunContext& ctx, SystemCode code, int pass) {
    ctx.SystemCode = code;
    ctx.WorkRoot = Path();
    ctx.Station.StationInd = 27612;
    ctx.Station.StationLat = 55.75;
    ctx.Station.StationLon = 37.615;
    test::ScheduleUpTo(ctx, test::Utc(2024, 5, 7, 9, 0), pass);
  }

  // Patches one entry; the content after patching, or nothing when it is dropped.
  std::optional<std::string> Patch(RunContext& ctx, const std::string& name, const std::string& content) {
    ctx.EntryName = name;
    test::Fill(ctx.RunBuffer, content);
    // Codes 0 and 7 go to the Eol patcher; code 1, the other one in these tables, goes to the
    // telegram patcher.
    const bool eol = ctx.SystemCode == 0 || ctx.SystemCode == 7;
    const bool written = eol ? PatchEolTemplate(ctx) : PatchTelegramTemplate(ctx);
    // A refused name and an entry dropped in this pass both arrive here as false, so a test cannot
    // tell them apart by the result.
    if (!written) return std::nullopt;
    return ctx.EntryContent;
  }
};

TEST_F(TemplatePatchTest, RecognitionOrderAndOverlaps) {
  using K = TemplateKind;
  struct Case {
    TemplateFamily family;
    const char* name;
    std::optional<K> kind;
  };
  const auto T = TemplateFamily::Telegram, E = TemplateFamily::Eol;
  // The marker may stand anywhere in the name, as A.TUX shows. When two are present a fixed order
  // decides, not their position: A.RAW.TAE1 goes to the earlier marker, A.INFO.TU to the later
  // one. The families differ in spelling: LAYER is enough for Eol, while Telegram needs LAYERS.
  const Case cases[] = {
      {T, "XX.XX.XXXX-XX.XX.TU", K::Tu},
      {T, "A.CRD", K::Crd},
      {T, "A.INFO", K::Info},
      {T, "A.RAW", K::RawData},
      {T, "A.RAWDATA", K::RawData},
      {E, "A.RAWDATA", K::RawData},
      {E, "A.RAW", std::nullopt},
      {T, "A.TAE3", K::Tae},
      {T, "A.KN", K::Kn},
      {T, "A.SP", K::Points},
      {T, "A.SPOINTS", K::Points},
      {E, "A.SPOINTS", K::Points},
      {E, "A.SP", std::nullopt},
      {T, "A.GROUND", K::GroundLayer},
      {E, "A.GLAYER", K::GroundLayer},
      {E, "A.LAYER", K::Layers},
      {E, "A.LAYERS", K::Layers},
      {T, "A.LAYERS", K::Layers},
      {T, "A.LAYER", std::nullopt},
      {T, "A.PROF", K::Profile},
      {E, "A.PROF", std::nullopt},
      {T, "A.TXT", std::nullopt},
      {T, "A.RAW.TAE1", K::RawData},
      {T, "A.INFO.TU", K::Tu},
      {E, "A.TUX", K::Tu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecogniseTemplate(c.family, c.name), c.kind);
  }
}

TEST_F(TemplatePatchTest, DropsByPass) {
  struct Case {
    SystemCode code;
    const char* name;
    bool written[3];
  };
  // Raw data is left out of pass 2 and the ground layer out of pass 3, in both families. A name
  // its family does not recognise is dropped in all three passes, as x.prof is under code 0.
  const Case cases[] = {
      {1, "x.raw", {true, false, true}},
      {1, "x.raw.tae1", {true, false, true}},  // the drop wins at RawData's place in the order
      {0, "x.rawdata", {true, false, true}},
      {1, "x.ground", {true, true, false}},
      {7, "x.glayer", {true, true, false}},
      {7, "x.layer", {true, true, true}},
      {1, "x.kn", {true, true, true}},
      {1, "x.unknown", {false, false, false}},
      {0, "x.prof", {false, false, false}},
  };
  for (const Case& c : cases) {
    for (int pass = 1; pass <= 3; ++pass) {
      SCOPED_TRACE(std::string(c.name) + " pass " + std::to_string(pass));
      RunContext ctx;
      Context(ctx, c.code, pass);
      EXPECT_EQ(Patch(ctx, c.name, "STIND").has_value(), c.written[pass - 1]);
    }
  }
}

TEST_F(TemplatePatchTest, PlaceholderFormsByKind) {
  struct Case {
    SystemCode code;
    int pass;
    const char* name;
    const char* content;
    const char* expected;
  };
  // Holds the placeholders of all kinds at once, so a row also proves that a kind leaves the
  // others' placeholders untouched.
  const char* all =
      "STIND|LONLO|LATLO|LONHI|LATHI|YYYY-S|M-S|D-S|H-S|N-S|YYMMDDHHNNE|YYMMDDHHNN|XXXD|XXXM|DDMMYYYY|HH:NN";
  // Pass 1 starts at 11:30 on 7 May, pass 3 at 23:30 on 6 May. The Tae end time lies 84 minutes
  // later, so in pass 3 it crosses midnight: 23:30 becomes 00:54 on the 7th. Tae must take
  // YYMMDDHHNNE before its prefix YYMMDDHHNN, or the E would stay behind as it does for raw data.
  // Coordinates get five decimals in Info (37.61500) but whole degrees in raw data (38).
  const Case cases[] = {
      {1, 1, "x.tu", all, all},
      {1, 1, "x.crd", all, all},
      {1, 1, "x.sp", all, all},
      {0, 1, "x.info", all,
       "27612|37.61500|55.75000|LONHI|LATHI|2024|5|7|11|30|YYMMDDHHNNE|YYMMDDHHNN|XXXD|XXXM|DDMMYYYY|HH:NN"},
      {1, 3, "x.info", all,
       "27612|LONLO|LATLO|37.61500|55.75000|2024|5|6|23|30|YYMMDDHHNNE|YYMMDDHHNN|XXXD|XXXM|DDMMYYYY|HH:NN"},
      {1, 1, "x.raw", all,
       "27612|38|56|LONHI|LATHI|YYYY-S|M-S|D-S|H-S|N-S|07.05.2024 11:30E|07.05.2024 11:30|XXXD|XXXM|DDMMYYYY|HH:NN"},
      {0, 3, "x.rawdata", "YYMMDDHHNN LONLO LATLO", "06.05.2024 23:30 38 56"},
      {1, 1, "x.tae1", "YYMMDDHHNNE / YYMMDDHHNN", "07.05.2024 12:54 / 07.05.2024 11:30"},
      {1, 3, "x.tae3", "YYMMDDHHNNE / YYMMDDHHNN", "07.05.2024 00:54 / 06.05.2024 23:30"},
      {1, 1, "x.kn", "TTAA XXXD1 STIND 8XXXM", "TTAA 07121 27612 81130"},
      {1, 3, "x.kn", "TTAA XXXD1 STIND 8XXXM", "TTAA 07001 27612 82330"},
      {1, 2, "x.ground", "XXXD XXXM", "0612 XXXM"},
      {1, 2, "x.layers", "XXXD XXXM", "0612 XXXM"},
      {1, 3, "x.prof", "DDMMYYYY HH:NN STIND", "06.05.2024 23:30 27612"},
      {1, 1, "x.kn", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " pass " + std::to_string(c.pass));
    RunContext ctx;
    Context(ctx, c.code, c.pass);
    // The expected text is wrapped in an optional so that the empty template counts as written
    // with no content, not as dropped.
    EXPECT_EQ(Patch(ctx, c.name, c.content), std::optional<std::string>(c.expected));
  }
}

TEST_F(TemplatePatchTest, CyrillicBytesStayAsTheyAre) {
  RunContext ctx;
  Context(ctx, 1, 1);
  // The expected text goes through the same conversion, so STIND is the one place where the two
  // may differ.
  const std::string cp1251 = Utf8ToCp1251("Станция STIND\r\nЁж\x98");
  const auto out = Patch(ctx, "x.info", cp1251);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, Utf8ToCp1251("Станция 27612\r\nЁж\x98"));
}

TEST_F(TemplatePatchTest, WrittenNamesAndAppendedLines) {
  const std::string burst = Utf8ToCp1251("ЛОПНУЛА ОБОЛОЧКА\rН.Н.НАБЛЮДАТЕЛЬ\r\n");
  struct Case {
    SystemCode code;
    int pass;
    const char* name;
    const char* suffix;  // after the folder of OutputBase
    std::string expected;
  };
  // Codes 0 and 1 write the date without leading zeros, code 7 as 20240507-1130. The placeholder
  // is cut from the name in either letter case; a name without one follows the pass's base
  // directly, giving 11.30PLAIN.KN. The burst lines need both TAE3 and pass 3, and come after the
  // RadioZondType line when a name earns both.
  const Case cases[] = {
      {0, 1, "xx.xx.xxxx-xx.xx.info", "7.5.2024-11.30.INFO", "A"},
      {7, 1, "XX.XX.XXXX-XX.XX.info", "20240507-1130.INFO", "ARadioZondType:\t89\r\n"},
      {7, 1, "XX.XX.XXXX-XX.XX.tae3", "20240507-1130.TAE3", "A"},
      {7, 3, "XX.XX.XXXX-XX.XX.tae3", "20240506-2330.TAE3", "A" + burst},
      {1, 3, "XX.XX.XXXX-XX.XX.tae3", "6.5.2024-23.30.TAE3", "A" + burst},
      {1, 3, "XX.XX.XXXX-XX.XX.tae2", "6.5.2024-23.30.TAE2", "A"},
      {7, 3, "XX.XX.XXXX-XX.XX.info.tae3", "20240506-2330.INFO.TAE3", "ARadioZondType:\t89\r\n" + burst},
      {1, 1, "plain.kn", "7.5.2024-11.30PLAIN.KN", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunContext ctx;
    Context(ctx, c.code, c.pass);
    ASSERT_TRUE(Patch(ctx, c.name, "A"));
    WritePatchedTemplate(ctx);
    const std::string path = ParentPart(ctx.OutputBase) + c.suffix;
    ASSERT_TRUE(FileExists(path)) << path;
    EXPECT_EQ(ReadFileBytes(path), c.expected);
  }
}

TEST_F(TemplatePatchTest, EntryNamesThatLeaveTheOutputFolderAreNotWritten) {
  const char d = kPathDelim;
  // Covers a climb to the parent, a climb hidden behind a folder, an absolute path, a drive prefix
  // and a backslash, which must be refused even where the path delimiter is a slash.
  const std::string names[] = {
      std::string("..") + d + "XX.XX.XXXX-XX.XX.info",
      std::string("a") + d + ".." + d + ".." + d + "evil.info",
      std::string(1, d) + "tmp" + d + "evil.info",
      "C:evil.info",
      "..\\x.info",
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    RunContext ctx;
    Context(ctx, 1, 1);
    EXPECT_FALSE(Patch(ctx, name, "STIND"));
  }
  // Two dots count only as a whole path component, not inside a file name.
  EXPECT_TRUE(IsSafeEntryName("sub/XX.XX.XXXX-XX.XX..info"));
  EXPECT_TRUE(IsSafeEntryName("a..b.info"));
}

// A file of no kind is never written, so its name leads nowhere: the run only names it and loses
// nothing, whatever the name holds.
TEST_F(TemplatePatchTest, AFileOfNoKindIsOnlyNamedWhateverItsName) {
  for (const TemplateFamily family : {TemplateFamily::Telegram, TemplateFamily::Eol})
    for (const char* name : {"C:README.TXT", "../NOTES.TXT", "..\\NOTES.TXT", "/NOTES.TXT", ".."}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(DecideEntry(family, 1, name).fate, EntryFate::NoKind);
    }
}

// The run refuses such a sample before its passes; the patcher and the writer each refuse the
// entry too, so that neither can build the path with the folder in front of the pass's output.
TEST_F(TemplatePatchTest, FolderInFrontOfThePlaceholderFailsWithoutWriting) {
  RunContext ctx;
  Context(ctx, 1, 1);
  EXPECT_FALSE(Patch(ctx, std::string("sub") + kPathDelim + "XX.XX.XXXX-XX.XX.info", "x"));
  // The helper has already stored the entry name in the context, so the writer meets the same
  // folder by itself and must throw where the patcher returned false.
  EXPECT_THROW(WritePatchedTemplate(ctx), FileError);
}

TEST_F(TemplatePatchTest, UnwritableOutputRaisesFileError) {
  RunContext ctx;
  Context(ctx, 1, 1);
  ASSERT_TRUE(Patch(ctx, "XX.XX.XXXX-XX.XX.info", "x"));
  // The folder disappears between patching and writing; the writer must report that instead of
  // returning quietly.
  std::filesystem::remove_all(FsPath(ParentPart(ctx.OutputBase)));
  EXPECT_THROW(WritePatchedTemplate(ctx), FileError);
}

// Only whole "./" or ".\" steps in front go: a name that starts with a dot of its own, or with
// "..", keeps it, and a lone "./" stays the folder entry it is.
TEST(RootNameTest, DropsOnlyTheLeadingCurrentFolderSteps) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"./a.kn", "a.kn"},     {".\\a.kn", "a.kn"},      {"././a.kn", "a.kn"}, {".\\./a.kn", "a.kn"},
      {"../a.kn", "../a.kn"}, {"..\\a.kn", "..\\a.kn"}, {".a.kn", ".a.kn"},   {".x/a.kn", ".x/a.kn"},
      {"./", "./"},           {"a/./b.kn", "a/./b.kn"},
  };
  for (const auto& [name, root] : cases) EXPECT_EQ(RootName(name), root) << name;
}

TEST(ReplaceAllTest, InsertedTextIsNotScannedAgain) {
  EXPECT_EQ(ReplaceAll("aXbXc", "X", "XX"), "aXXbXXc");
  // Matches are taken from the left without overlap: the first two X become Y and the third is
  // left over.
  EXPECT_EQ(ReplaceAll("XXX", "XX", "Y"), "YX");
  // An empty pattern would match at any position, so the text comes back unchanged.
  EXPECT_EQ(ReplaceAll("abc", "", "Y"), "abc");
}

}  // namespace
}  // namespace pk
