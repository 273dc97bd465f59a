// Pass dates, time groups and output locations, across month and year boundaries.
#include "prepare/PassSchedule.h"

#include <gtest/gtest.h>

#include <set>

#include "PassTestSupport.h"
#include "TestSupport.h"
#include "files/Files.h"
#include "util/Paths.h"

namespace pk {
namespace {

// These tests derive three soundings from one start time and check their observation times, output
// paths, time groups and date fields. Most reach a given pass through PassOf; two call the steps
// themselves, because the order carries meaning: StartPasses once, BeginPass for each number in
// turn, then ComputePass where the values are wanted. Paths are compared with forward slashes, so
// one table serves both kinds of delimiter.
std::string Slashed(std::string path) {
  for (char& c : path)
    if (c == kPathDelim) c = '/';
  return path;
}

// Runs the three passes as the run does and returns the context after `pass`.
void PassOf(RunContext& ctx, SystemCode code, TDateTime now, int pass, const std::string& root) {
  // The code and the root go in first, since the schedule builds its paths from them.
  ctx.SystemCode = code;
  ctx.WorkRoot = root;
  test::ScheduleUpTo(ctx, now, pass);
}

// The temporary folder serves as the work root, because computing a pass creates folders on disk.
class PassScheduleTest : public test::TempDirTest {};

TEST_F(PassScheduleTest, OutputLocationsAndGroups) {
  struct Case {
    SystemCode code;
    TDateTime now;
    int pass;
    const char* output;
    const char* raw;
    const char* dayHour;
    const char* release;
    int year, month, day, hour;
  };
  // An ordinary day, a day whose yesterday is 29 February, and a New Year's Day whose yesterday
  // lies in the old year.
  const TDateTime mar5 = test::Utc(2024, 3, 5, 8, 15), mar1 = test::Utc(2024, 3, 1, 0, 5),
                  jan1 = test::Utc(2025, 1, 1, 23, 59);
  // For example, code 4 at pass 3 from 5 March is the sounding of 4 March 23:30: its file name and
  // date fields keep the 4th, while its group is 0500, midnight of the 5th. Code 0 writes the
  // month folder as "3", code 1 as "03".
  const Case cases[] = {
      {0, mar5, 1, "eol/2024/3/5.3.2024-11.30", "", "0512", "1130", 2024, 3, 5, 11},
      {1, mar5, 2, "eol/2024/03/4.3.2024-11.30", "", "0412", "1130", 2024, 3, 4, 11},
      {4, mar5, 3, "apmarl/2024/03/4.3.2024-23.30", "", "0500", "2330", 2024, 3, 4, 23},
      {6, mar5, 3, "vector/archive/20240304-2330", "", "0500", "2330", 2024, 3, 4, 23},
      {7, mar5, 1, "vector/archive/20240305-1130", "", "0512", "1130", 2024, 3, 5, 11},
      {8, mar5, 1, "arm/result/2403/24030512.edt", "arm/raw/2403/24030512.stg", "0512", "1130", 2024, 3, 5, 11},
      {9, mar5, 3, "arm/result/2403/24030500.edt", "arm/raw/2403/24030500.stg", "0600", "2330", 2024, 3, 4, 23},
      {0, mar1, 2, "eol/2024/2/29.2.2024-11.30", "", "2912", "1130", 2024, 2, 29, 11},
      {2, mar1, 3, "eol/2024/02/29.2.2024-23.30", "", "0100", "2330", 2024, 2, 29, 23},
      {8, mar1, 2, "arm/result/2402/24022912.edt", "arm/raw/2402/24022912.stg", "2912", "1130", 2024, 2, 29, 11},
      {0, jan1, 3, "eol/2024/12/31.12.2024-23.30", "", "0100", "2330", 2024, 12, 31, 23},
      {3, jan1, 1, "apmarl/2025/01/1.1.2025-11.30", "", "0112", "1130", 2025, 1, 1, 11},
      {9, jan1, 3, "arm/result/2501/25010100.edt", "arm/raw/2501/25010100.stg", "0200", "2330", 2024, 12, 31, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("code ") + std::to_string(c.code) + " pass " + std::to_string(c.pass) + " " + c.output);
    RunContext ctx;
    PassOf(ctx, c.code, c.now, c.pass, Path());
    EXPECT_EQ(Slashed(ctx.OutputBase), Slashed(Path()) + c.output);
    // An empty `raw` in the table demands an empty path, so a code without a raw file must not get
    // one.
    EXPECT_EQ(Slashed(ctx.RawFilePath), *c.raw ? Slashed(Path()) + c.raw : std::string());
    EXPECT_EQ(ctx.DayHourGroup, c.dayHour);
    EXPECT_EQ(ctx.ReleaseTimeGroup, c.release);
    EXPECT_EQ(ctx.PassYear, c.year);
    EXPECT_EQ(ctx.PassMonth, c.month);
    EXPECT_EQ(ctx.PassDay, c.day);
    EXPECT_EQ(ctx.PassHour, c.hour);
    // The minute is 30 for the ARM codes too, although their observation time is on the hour: the
    // date fields follow the release time.
    EXPECT_EQ(ctx.PassMinute, 30);
    // The folder for the output must exist once the pass is computed, before any file is written.
    EXPECT_TRUE(DirExists(ParentPart(ctx.OutputBase)));
  }
}

// One context through the three passes in turn, as a run takes it: each pass's schedule follows
// from the one before, pass 2 moving the day back once.
TEST_F(PassScheduleTest, ThreePassesInTurnFromOneStart) {
  struct Row {
    uint16_t pass;
    const char* observation;
    const char* output;
    const char* dayHour;
    const char* release;
    int hour;
  };
  // From 1 March 00:05, pass 2 steps back to 29 February and pass 3 stays on that day, moving only
  // the hour from 11 to 23.
  const Row rows[] = {
      {1, "01.03.2024 11:30", "eol/2024/3/1.3.2024-11.30", "0112", "1130", 11},
      {2, "29.02.2024 11:30", "eol/2024/2/29.2.2024-11.30", "2912", "1130", 11},
      {3, "29.02.2024 23:30", "eol/2024/2/29.2.2024-23.30", "0100", "2330", 23},
  };
  RunContext ctx;
  ctx.SystemCode = 0;
  ctx.WorkRoot = Path();
  test::HoldTree(ctx);
  StartPasses(ctx, test::Utc(2024, 3, 1, 0, 5));
  // The context is not reset between rows, so a value left over from the pass before would show
  // here.
  for (const Row& row : rows) {
    SCOPED_TRACE("pass " + std::to_string(row.pass));
    BeginPass(ctx, row.pass);
    ComputePass(ctx);
    EXPECT_EQ(ctx.PassNumber, row.pass);
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", ctx.ObservationTime), row.observation);
    EXPECT_EQ(Slashed(ctx.OutputBase), Slashed(Path()) + row.output);
    EXPECT_EQ(ctx.DayHourGroup, row.dayHour);
    EXPECT_EQ(ctx.ReleaseTimeGroup, row.release);
    EXPECT_EQ(ctx.PassHour, row.hour);
  }
}

// A pass without its archive is not computed, yet the day still moves back at pass 2: pass 3
// after two missing archives is still yesterday's evening sounding.
TEST_F(PassScheduleTest, DayMovesBackAtPassTwoEvenWhenItsArchiveIsMissing) {
  RunContext ctx;
  ctx.SystemCode = 0;
  ctx.WorkRoot = Path();
  test::HoldTree(ctx);
  StartPasses(ctx, test::Utc(2024, 3, 5, 8, 15));
  // Passes 1 and 2 are begun but not computed, as when their archives are missing; skipping the
  // BeginPass calls would lose the step back.
  BeginPass(ctx, 1);
  BeginPass(ctx, 2);
  BeginPass(ctx, 3);
  ComputePass(ctx);
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", ctx.ObservationTime), "04.03.2024 23:30");
  EXPECT_EQ(ctx.DayHourGroup, "0500");
}

TEST_F(PassScheduleTest, ArmRawFolderIsLeftToTheRawFileWriter) {
  RunContext ctx;
  PassOf(ctx, 8, test::Utc(2024, 3, 5, 8, 0), 1, Path());
  // Only the result folder is made here, though the pass has a raw path as well.
  EXPECT_TRUE(DirExists(Path() + "arm" + kPathDelim + "result" + kPathDelim + "2403"));
  EXPECT_FALSE(DirExists(Path() + "arm" + kPathDelim + "raw"));
}

TEST_F(PassScheduleTest, BaseTimeIsRoundedToTheMillisecondBeforeItsDateIsTaken) {
  // 23:59:59.9996 rounds to midnight and so counts as the next day; 23:59:59.999 does not.
  const TDateTime roundsUp = test::Utc(2024, 3, 5, 0, 0) + 1.0 - 0.0004 / 86400.0;
  // A TDateTime counts days, so a second is 1/86400. One millisecond before midnight is already a
  // whole millisecond and stays on the 5th.
  const TDateTime lastMs = test::Utc(2024, 3, 5, 0, 0) + 1.0 - 0.001 / 86400.0;
  RunContext ctx;
  PassOf(ctx, 1, roundsUp, 1, Path());
  EXPECT_EQ(ctx.PassDay, 6);
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", ctx.ObservationTime), "06.03.2024 11:30");
  RunContext arm3;
  PassOf(arm3, 8, roundsUp, 3, Path());
  // Rounding gives the 6th and pass 2 steps back to the 5th, which the date field keeps; the ARM
  // observation is the midnight that ends that day.
  EXPECT_EQ(arm3.PassDay, 5);
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", arm3.ObservationTime), "06.03.2024 00:00");
  RunContext same;
  PassOf(same, 1, lastMs, 1, Path());
  EXPECT_EQ(same.PassDay, 5);
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", same.ObservationTime), "05.03.2024 11:30");
}

// Every base time the command line accepts (from 1900-01-01T00:00:00Z on) gives three passes of
// their own at the schedule's times: today 11:30, yesterday 11:30, yesterday 23:30 (ARM: 12:00,
// 12:00, 00:00 of today). Swept over the first days the range allows, a leap day and its last day.
TEST_F(PassScheduleTest, ThreeDistinctSoundingsFromTheFirstAcceptedDayOn) {
  // From the first start, pass 2 falls on 31 December 1899, before the accepted range; the last
  // start runs to the final day of 9999.
  const TDateTime starts[] = {test::Utc(1900, 1, 1, 0, 0), test::Utc(1900, 2, 28, 0, 0), test::Utc(2000, 2, 29, 0, 0),
                              test::Utc(9999, 12, 30, 0, 0)};
  for (const SystemCode code : {SystemCode{0}, SystemCode{5}, SystemCode{8}}) {
    const bool arm = code == 8;
    for (const TDateTime start : starts) {
      // 96 half-hour steps cover two days, so each start also crosses a midnight.
      for (int half = 0; half < 96 && start + half / 48.0 < test::Utc(9999, 12, 31, 23, 59) + 1.0; ++half) {
        // The added 0 to 6 seconds keep most times off the exact half hour; step 95 gives 23:30:04
        // on the second day.
        const TDateTime now = start + half / 48.0 + 1.0 / 86400.0 * (half % 7);
        SCOPED_TRACE(FormatDateTime("yyyy-mm-dd hh:nn:ss", now) + " code " + std::to_string(code));
        const DateParts today = DecodeDateTime(now);
        const TDateTime midnight = test::Utc(today.year, today.month, today.day, 0, 0);
        // Fractions of a day: 11.5/24 is 11:30 and 0.5 is noon. In the third entry -0.5/24 is half
        // an hour before today's midnight, yesterday 23:30.
        const TDateTime expected[] = {midnight + (arm ? 0.5 : 11.5 / 24), midnight - 1 + (arm ? 0.5 : 11.5 / 24),
                                      midnight + (arm ? 0.0 : -0.5 / 24)};
        std::set<std::string> names;
        RunContext ctx;
        for (int pass = 1; pass <= 3; ++pass) {
          PassOf(ctx, code, now, pass, Path());
          // Comparing text to the minute keeps tiny floating-point differences between the two
          // sums from failing the test.
          EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", ctx.ObservationTime),
                    FormatDateTime("yyyy-mm-dd hh:nn", expected[pass - 1]))
              << "pass " << pass;
          names.insert(ctx.OutputBase);
        }
        // The set drops duplicates, so three names mean that no pass would overwrite the output of
        // another.
        EXPECT_EQ(names.size(), 3u);
      }
    }
  }
}

}  // namespace
}  // namespace pk
