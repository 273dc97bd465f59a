// The main window's behaviour against a recording view, without any window.
#include "app/WindowLogic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "util/Errors.h"
#include "util/Paths.h"

namespace pk {
namespace {

using ::testing::ElementsAre;

// Tests compare these texts with the recorded messages exactly, so the carriage return between the
// two sentences is part of what is expected.
constexpr char kPraktikonInvalid[] = "Проверьте настройки в файле Praktikon.cnf\rСистема зондирования указана неверно!";
constexpr char kStationInvalid[] = "Проверьте настройки в файле station.cnf\rСистема зондирования указана неверно!";
constexpr char kStationMissing[] = "Рекомендуется сначала настроить программу Sondix";

// Thrown by the fake EndProcess and caught in Open. EndProcess is declared noreturn, so the fake
// must leave it by an exception to let the test carry on after a fatal stop.
struct ProcessEnded {};

// Two kinds of toolkit: one that reports the program's own check-box changes as clicks (as the
// classic desktop frameworks do) and one that does not (plain Win32 controls).
class FakeView : public IDemoView {
 public:
  explicit FakeView(bool reportsProgramChanges) : reports_(reportsProgramChanges) {}
  // The form's constructor takes the view by reference, so the view exists first and gets this
  // pointer afterwards. It must be set before FormCreate or any simulated user action, because
  // those paths call back into the form through it.
  TfrmDemo* form = nullptr;

  void SelectRow(int row) override { row_ = row; }
  int SelectedRow() const override { return row_; }
  void SetHiResChecked(bool checked) override {
    const bool changed = checked != checked_;
    checked_ = checked;
    // The new state is stored before the callback, so the handler already sees it through
    // HiResChecked. Setting the box to the state it already has reports nothing in either kind of
    // toolkit.
    if (changed && reports_) form->cbxHiResClick();
  }
  bool HiResChecked() const override { return checked_; }
  void SetHiResEnabled(bool enabled) override { hiResEnabled = enabled; }
  bool HiResEnabled() const override { return hiResEnabled; }
  void SetButtonsEnabled(bool enabled) override { buttonsEnabled = enabled; }
  void SetStatus(const std::string& text) override { status = text; }
  void SetStatusVisible(bool visible) override { statusVisible = visible; }
  void SetStatusEnabled(bool enabled) override { statusEnabled = enabled; }
  int SampleIndex() const override { return sample; }
  void SetSampleIndex(int index) override { sample = index; }
  void RequestClose() override {
    ++closeRequests;
    // A refused query leaves `closed` false, and the attempt is still counted. After an accepted
    // one the fake keeps working, which lets a test close the same window twice.
    if (form->FormCloseQuery()) {
      form->FormClose();
      closed = true;
    }
  }
  void HideForever() override { hidden = true; }
  [[noreturn]] void EndProcess() override { throw ProcessEnded{}; }

  // What the user does: the toolkit changes the box, then reports the click.
  void UserSelectsRow(int row) {
    row_ = row;
    form->lbxUASystemClick();
  }
  void UserClicksHiRes() {
    // The box flips even when it is disabled. CheckBoxOnARowWithoutVariantsIsAnError needs this to
    // reach the handler on a row that has no second variant.
    checked_ = !checked_;
    form->cbxHiResClick();
  }

  bool hiResEnabled = false;
  bool buttonsEnabled = false;
  std::string status;
  bool statusVisible = false;
  bool statusEnabled = false;
  // Starts at -1 so that the 0 expected after opening can only come from a SetSampleIndex call.
  int sample = -1;
  int closeRequests = 0;
  bool closed = false;
  bool hidden = false;

 private:
  bool reports_;
  int row_ = -1;
  bool checked_ = false;
};

// A fixture installation: <root>/bin is the coder's folder, <root>/tool the program's tree,
// with <root>/tool/bin as the current directory.
class WindowLogicTest : public test::TempDirTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The current directory belongs to the whole process, so the old one is saved before the
    // change and put back in TearDown.
    savedCwd_ = std::filesystem::current_path();
    Write("bin/sondix.exe", "stand-in");
    Write("tool/data/testt1.zip", "");
    std::filesystem::create_directories(FsPath(ToolBin()));
    std::filesystem::current_path(FsPath(ToolBin()));
  }
  void TearDown() override {
    // Leave the temporary folder before the base class tears down: Windows refuses to delete a
    // directory that is some process's current directory.
    std::filesystem::current_path(savedCwd_);
    TempDirTest::TearDown();
  }

  // A path inside the test's temporary folder, written with '/' in the test.
  std::string InTempDir(const std::string& relative) const { return test::Native(Path() + relative); }
  std::string ToolBin() const { return InTempDir("tool/bin/"); }
  std::string SettingsFile() const { return InTempDir("tool/bin/Praktikon.cnf"); }
  // Builds a minimal settings file: Arvk("5") gives a section line [ARVK] followed by ARVK=5, both
  // ended by CR LF.
  static std::string Arvk(const std::string& value) { return "[ARVK]\r\nARVK=" + value + "\r\n"; }

  // Creates the window; `reports` picks the kind of toolkit. FatalStop leaves `ended` set.
  TfrmDemo& Open(bool reports = false) {
    // Every call builds a fresh view and form, so the box starts unchecked with no row selected.
    // ui_, sys_, runs_ and ended_ carry over from earlier calls, and a test that opens several
    // windows resets what it checks.
    view_.emplace(reports);
    form_.emplace(
        *view_, ui_, sys_,
        [this](const RunSettings& s, IRunHost& host, IUserInterface& ui, ISystemServices&) {
          ++runs_;
          lastRun_ = s;
          // duringRun_ is looked up when the run starts, not when the window is created, so a test
          // can assign it after Open and capture the form. Left empty, the run just records its
          // settings and returns.
          if (duringRun_) duringRun_(host, ui);
        },
        ToolBin());
    // This has to come before FormCreate: restoring a high code checks the box, and the reporting
    // toolkit then calls the form's click handler at once.
    view_->form = &*form_;
    try {
      form_->FormCreate();
    } catch (const ProcessEnded&) {
      ended_ = true;
    }
    return *form_;
  }
  FakeView& View() { return *view_; }

  test::FakeUi ui_;
  test::FakeSystem sys_;
  std::optional<FakeView> view_;
  std::optional<TfrmDemo> form_;
  // Open sets this but does not clear it, so a test that loops over fatal stops resets it for each
  // case.
  bool ended_ = false;
  int runs_ = 0;
  RunSettings lastRun_;
  std::function<void(IRunHost&, IUserInterface&)> duringRun_;

 private:
  std::filesystem::path savedCwd_;
};

TEST_F(WindowLogicTest, ResolvesFoldersFromTheCurrentDirectory) {
  Write("bin/station.cnf", Arvk("5"));
  TfrmDemo& form = Open();
  ASSERT_FALSE(ended_);
  // With tool/bin as the current directory, the work root is one level up, the templates lie in
  // data beneath it, and the coder's bin folder sits beside tool.
  EXPECT_EQ(form.WorkRoot(), InTempDir("tool/"));
  EXPECT_EQ(form.TemplateDir(), InTempDir("tool/data/"));
  EXPECT_EQ(form.CoderBinDir(), InTempDir("bin/"));
  EXPECT_EQ(View().sample, 0);
  EXPECT_FALSE(form.Busy());
}

TEST_F(WindowLogicTest, FatalStopOnMissingInstallationInOrder) {
  struct Case {
    std::vector<std::string> remove;
    std::string message;
  };
  const Case cases[] = {
      {{"bin", "tool/data"}, "Аварийная остановка :Не найдена папка программы кодирования!"},
      {{"tool/data"}, "Аварийная остановка :Не найдена папка с заготовками для примеров!"},
      {{"bin/sondix.exe"}, "Аварийная остановка :Не найдена программа кодирования!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    for (const auto& r : c.remove) std::filesystem::remove_all(FsPath(InTempDir(r)));
    // The reset assigns to the existing object instead of replacing it, so references to ui_ held
    // by a form stay valid.
    ui_ = test::FakeUi{};
    ended_ = false;
    Open();
    EXPECT_TRUE(ended_);
    EXPECT_THAT(ui_.messages, ElementsAre(c.message));
    EXPECT_TRUE(View().hidden);
    EXPECT_TRUE(View().closed);
    EXPECT_GE(ui_.pumped, 1);
    // The window does close on this path, but nothing was chosen, so closing must not create a
    // settings file.
    EXPECT_FALSE(std::filesystem::exists(FsPath(SettingsFile())));
    // Puts back what this case removed, so the next case fails for its own reason alone.
    Write("bin/sondix.exe", "stand-in");
    Write("tool/data/testt1.zip", "");
  }
}

TEST_F(WindowLogicTest, AcceptanceRuleOfTheSettingValue) {
  struct Case {
    std::string file;
    std::optional<int> code;
  };
  // The cases fit one rule: take the absolute value modulo 255 and accept 0 to 10. So 265 gives 10
  // and passes, 266 gives 11 and fails, and 2147483520 gives 0 while 2147483647 gives 127.
  // Hexadecimal is read after 0x, 0X or $. The text abc counts as 0, but a missing section or key
  // is a rejection.
  const Case cases[] = {
      {Arvk("255"), 0},
      {Arvk("256"), 1},
      {Arvk("-8"), 8},
      {Arvk("0x0A"), 10},
      {Arvk("$A"), 10},
      {Arvk("0X0a"), 10},
      {Arvk("265"), 10},
      {Arvk("11"), {}},
      {Arvk("266"), {}},
      {Arvk("abc"), 0},
      {Arvk(""), 0},
      {Arvk("-2147483648"), {}},
      {Arvk("2147483647"), {}},
      {Arvk("-2147483647"), {}},
      {Arvk("2147483520"), 0},
      {"[Other]\r\nARVK=3\r\n", {}},
      {"[ARVK]\r\nOther=3\r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = Write("case.cnf", c.file);
    // 99 lies outside the accepted range, so a reader that reports success without storing a code
    // fails the comparison below.
    SystemCode code = 99;
    EXPECT_EQ(ReadSystemCodeSetting(file, code), c.code.has_value());
    if (c.code) {
      EXPECT_EQ(code, *c.code);
    }
  }
}

TEST_P(WindowLogicTest, RestoredLowCodeLeavesTheBoxUncheckedAndTheClickMakesItHigh) {
  Write("tool/bin/Praktikon.cnf", Arvk("4"));
  TfrmDemo& form = Open(GetParam());
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(form.Code(), 4);
  EXPECT_EQ(View().SelectedRow(), 0);
  EXPECT_FALSE(View().HiResChecked());
  EXPECT_TRUE(View().hiResEnabled);
  EXPECT_TRUE(View().buttonsEnabled);
  // Restoring a code is not a user's choice. If it counted as one, closing an untouched window
  // would rewrite the settings file.
  EXPECT_FALSE(form.SelectionChanged());
  View().UserClicksHiRes();
  EXPECT_TRUE(View().HiResChecked());
  // Codes 3 and 4 are the two variants of row 0: checked means 3, unchecked means 4.
  EXPECT_EQ(form.Code(), 3);
}

TEST_P(WindowLogicTest, FirstClickAfterRestoringAHighCodeIsHonoured) {
  Write("tool/bin/Praktikon.cnf", Arvk("3"));
  TfrmDemo& form = Open(GetParam());
  EXPECT_EQ(form.Code(), 3);
  EXPECT_TRUE(View().HiResChecked());
  EXPECT_TRUE(View().hiResEnabled);
  // Restoring 3 checks the box from the program, which one toolkit reports as a click and the
  // other does not. If the suppression flag stayed set in the silent toolkit, it would swallow the
  // user's first real click.
  EXPECT_FALSE(form.SuppressHiResClick());
  View().UserClicksHiRes();
  EXPECT_FALSE(View().HiResChecked());
  EXPECT_EQ(form.Code(), 4);
  EXPECT_TRUE(form.SelectionChanged());
}

TEST_P(WindowLogicTest, RestoredCodesWithoutVariantsLeaveTheBoxOff) {
  // These codes belong to rows with a single variant, so the box must end up both unchecked and
  // disabled.
  for (int code : {0, 7, 10}) {
    SCOPED_TRACE(code);
    Write("tool/bin/Praktikon.cnf", Arvk(std::to_string(code)));
    TfrmDemo& form = Open(GetParam());
    EXPECT_EQ(form.Code(), code);
    EXPECT_EQ(View().SelectedRow(), RowForCode(static_cast<SystemCode>(code)));
    EXPECT_FALSE(View().HiResChecked());
    EXPECT_FALSE(View().hiResEnabled);
    EXPECT_TRUE(View().buttonsEnabled);
  }
}

TEST_P(WindowLogicTest, RowSelectionPicksTheHighVariantWhateverTheBoxWas) {
  Write("bin/station.cnf", Arvk("9"));
  TfrmDemo& form = Open(GetParam());
  ASSERT_EQ(form.Code(), 9);
  const struct {
    int row;
    int code;
    bool box;
  } rows[] = {{0, 3, true}, {3, 7, false},  {1, 5, true}, {4, 0, false},
              {2, 1, true}, {6, 10, false}, {5, 8, true}, {5, 8, true}};
  // The window starts at code 9, row 5 with the box unchecked. Along this list the extra click
  // happens just before the last entry: the box is enabled and checked after the first selection
  // of row 5, the click moves the code from 8 to 9, and selecting row 5 again must bring back 8.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // Leave the box in the other state first where the user can.
    if (View().hiResEnabled && View().HiResChecked() == r.box) View().UserClicksHiRes();
    View().UserSelectsRow(r.row);
    EXPECT_EQ(form.Code(), r.code);
    EXPECT_EQ(View().HiResChecked(), r.box);
    EXPECT_EQ(View().hiResEnabled, r.box);
    EXPECT_TRUE(View().buttonsEnabled);
    EXPECT_FALSE(form.SuppressHiResClick());
    EXPECT_TRUE(form.SelectionChanged());
  }
  // The user's first click after a selection is honoured.
  View().UserClicksHiRes();
  // The loop ended on code 8 with the box checked, so one click unchecks it and gives the low
  // variant, 9.
  EXPECT_EQ(form.Code(), 9);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_P(WindowLogicTest, CheckBoxOnARowWithoutVariantsIsAnError) {
  Write("bin/station.cnf", Arvk("0"));
  TfrmDemo& form = Open(GetParam());
  View().UserClicksHiRes();
  EXPECT_THAT(ui_.messages, ElementsAre("Извините, ошибка!"));
  EXPECT_EQ(form.Code(), 0);
  // The failed click leaves the code at 0 but still marks the choice as changed.
  EXPECT_TRUE(form.SelectionChanged());
}

// Bool() runs each TEST_P once per kind of toolkit. The TEST_F tests on the same fixture have no
// parameter, so they must not call GetParam and rely on Open's default, the silent kind.
INSTANTIATE_TEST_SUITE_P(Toolkits, WindowLogicTest, ::testing::Bool(), [](const auto& paramInfo) {
  return paramInfo.param ? "ReportsProgramChanges" : "SilentProgramChanges";
});

TEST_F(WindowLogicTest, SettingsFilesAndTheirMessages) {
  struct Case {
    const char* name;
    std::optional<std::string> own, station;
    std::vector<std::string> messages;
    std::optional<int> code;
  };
  // The program's own file is tried first and station.cnf is the fallback. A missing own file is
  // passed over silently, while an invalid one is reported even if the station file then supplies
  // a code.
  const Case cases[] = {
      {"own wins", Arvk("6"), Arvk("1"), {}, 6},
      {"own invalid, station used", Arvk("11"), Arvk("1"), {kPraktikonInvalid}, 1},
      {"own missing, station used", std::nullopt, Arvk("2"), {}, 2},
      {"both invalid", Arvk("266"), "[Other]\r\nARVK=1\r\n", {kPraktikonInvalid, kStationInvalid}, std::nullopt},
      {"own invalid, station missing", "[ARVK]\r\n", std::nullopt, {kPraktikonInvalid, kStationMissing}, std::nullopt},
      {"none", std::nullopt, std::nullopt, {kStationMissing}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files from the previous case must go first, or a case that expects a missing file would find
    // the old one. Removing a file that does not exist is no error here.
    std::filesystem::remove(FsPath(SettingsFile()));
    std::filesystem::remove(FsPath(InTempDir("bin/station.cnf")));
    if (c.own) Write("tool/bin/Praktikon.cnf", *c.own);
    if (c.station) Write("bin/station.cnf", *c.station);
    ui_ = test::FakeUi{};
    TfrmDemo& form = Open();
    EXPECT_EQ(ui_.messages, c.messages);
    if (c.code) {
      EXPECT_EQ(form.Code(), *c.code);
      EXPECT_TRUE(View().buttonsEnabled);
    } else {
      // Without a usable code the window opens with no row selected and its buttons disabled.
      EXPECT_EQ(View().SelectedRow(), -1);
      EXPECT_FALSE(View().buttonsEnabled);
      EXPECT_FALSE(View().hiResEnabled);
    }
  }
}

TEST_F(WindowLogicTest, SavesOnlyAChangedChoice) {
  const std::string original = "; kept\r\n[Other]\r\nX=1\r\n[ARVK]\r\nARVK=5\r\n";
  Write("tool/bin/Praktikon.cnf", original);
  Open();
  View().RequestClose();
  EXPECT_TRUE(View().closed);
  // The whole file is compared, so an untouched window must leave every byte as it was.
  EXPECT_EQ(Read("tool/bin/Praktikon.cnf"), original);

  // The same code chosen again is written all the same.
  Open();
  // Row 1 selects code 5, the value already stored. What counts is that the user chose, not that
  // the value differs, and the comment and the other section must survive the write.
  View().UserSelectsRow(1);
  View().RequestClose();
  const std::string saved = Read("tool/bin/Praktikon.cnf");
  EXPECT_NE(saved.find("; kept"), std::string::npos);
  EXPECT_NE(saved.find("X=1"), std::string::npos);
  EXPECT_NE(saved.find("ARVK=5"), std::string::npos);

  View().UserClicksHiRes();
  View().RequestClose();
  SystemCode code = 0;
  ASSERT_TRUE(ReadSystemCodeSetting(SettingsFile(), code));
  // The click unchecks the box on row 1, turning 5 into its low variant 6, and the second close of
  // the same window saves it.
  EXPECT_EQ(code, 6);
}

TEST_F(WindowLogicTest, SaveCreatesTheFileBesideTheExecutable) {
  Write("bin/station.cnf", Arvk("8"));
  Open();
  View().UserSelectsRow(2);
  View().RequestClose();
  EXPECT_EQ(Read("tool/bin/Praktikon.cnf"), "[ARVK]\r\nARVK=1\r\n");
}

TEST_F(WindowLogicTest, UnwritableSettingsAreReportedAndTheWindowStillCloses) {
  Write("bin/station.cnf", Arvk("8"));
  view_.emplace(false);
  // Built by hand because Open passes a settings folder that exists. The installation folders
  // still resolve from the current directory, so FormCreate succeeds and only saving fails. The
  // run callback is null, so this test must not press the make button.
  form_.emplace(*view_, ui_, sys_, nullptr, InTempDir("no such folder/"));
  view_->form = &*form_;
  form_->FormCreate();
  View().UserSelectsRow(2);
  View().RequestClose();
  EXPECT_TRUE(View().closed);
  // An assertion rather than an expectation, because the next lines index the first entry.
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].caption, kApplicationTitle);
  EXPECT_EQ(ui_.asked[0].icon, MsgIcon::Error);
}

TEST_F(WindowLogicTest, EscClosesOnlyOutsideARun) {
  Write("bin/station.cnf", Arvk("1"));
  TfrmDemo& form = Open();
  EXPECT_FALSE(form.FormKeyPress('a'));
  EXPECT_EQ(View().closeRequests, 0);

  duringRun_ = [&](IRunHost& host, IUserInterface&) {
    host.SetBusy(true);
    // 27 is the Esc character. During a run the key is still reported as handled, but no close
    // request reaches the view, so nothing is left to close the window when the run ends.
    EXPECT_TRUE(form.FormKeyPress(27));
    EXPECT_EQ(View().closeRequests, 0);
    host.SetBusy(false);
  };
  form.btnMakeClick();
  EXPECT_EQ(runs_, 1);
  EXPECT_FALSE(View().closed);

  EXPECT_TRUE(form.FormKeyPress(27));
  EXPECT_TRUE(View().closed);
}

TEST_F(WindowLogicTest, HandlersDoNothingDuringARunAndACloseWaitsForItsEnd) {
  Write("bin/station.cnf", Arvk("3"));
  TfrmDemo& form = Open();
  duringRun_ = [&](IRunHost& host, IUserInterface&) {
    host.SetBusy(true);
    View().UserSelectsRow(4);
    // The fake has already moved the selection to row 4, so the handler must put it back to row 0,
    // the row of code 3.
    EXPECT_EQ(View().SelectedRow(), 0);
    View().UserClicksHiRes();
    form.btnRunClick();
    // A nested run would call this same callback again, so runs_ staying at 1 shows that the busy
    // check stops it.
    form.btnMakeClick();
    View().RequestClose();
    EXPECT_FALSE(View().closed);
    EXPECT_EQ(form.Code(), 3);
    EXPECT_FALSE(form.SelectionChanged());
    EXPECT_TRUE(test::CallsOf(sys_.Log(), "start").empty());
    host.SetBusy(false);
  };
  form.btnMakeClick();
  EXPECT_EQ(runs_, 1);
  // The close refused during the run is remembered and carried out by the time btnMakeClick
  // returns. No settings file appears, since clicks made during the run do not count as a choice.
  EXPECT_TRUE(View().closed);
  EXPECT_FALSE(std::filesystem::exists(FsPath(SettingsFile())));
}

// A close during a run is heard at once: the panel's first line says the window will close,
// the step or entry under way stays below it, and each later status keeps the note.
TEST_F(WindowLogicTest, ACloseDuringARunIsShownInTheStatusPanel) {
  Write("bin/station.cnf", Arvk("3"));
  TfrmDemo& form = Open();
  const std::string note = "Окно закроется после подготовки";
  EXPECT_EQ(note, kClosePendingNote);
  duringRun_ = [&](IRunHost& host, IUserInterface&) {
    host.SetBusy(true);
    host.SetStatus("Пример №1\rУдаление временных файлов");
    EXPECT_EQ(View().status, "Пример №1\rУдаление временных файлов");
    View().RequestClose();
    EXPECT_FALSE(View().closed);
    EXPECT_EQ(View().status, note + "\rУдаление временных файлов");
    // While a close is pending, the note replaces the first line of a two-line status. A one-line
    // status is kept whole beneath the note, and an empty one leaves the note alone.
    const std::pair<std::string, std::string> later[] = {
        {"Пример №1/3\r2024/03/1.3.2024-11.30.KN", note + "\r2024/03/1.3.2024-11.30.KN"},
        {"Пример №2", note + "\rПример №2"},
        {"", note},
    };
    for (const auto& [status, shown] : later) {
      host.SetStatus(status);
      EXPECT_EQ(View().status, shown);
    }
    View().RequestClose();  // asked again: one note
    EXPECT_EQ(View().status, note);
    host.SetBusy(false);
  };
  form.btnMakeClick();
  EXPECT_TRUE(View().closed);
}

TEST_F(WindowLogicTest, DeferredCloseAlsoFollowsARunEndedByAnException) {
  Write("bin/station.cnf", Arvk("3"));
  TfrmDemo& form = Open();
  duringRun_ = [&](IRunHost& host, IUserInterface&) {
    host.SetBusy(true);
    View().RequestClose();
    host.SetBusy(false);
    throw Exception("Ошибка");
  };
  // The exception must reach the caller of btnMakeClick, and the remembered close must happen all
  // the same.
  EXPECT_THROW(form.btnMakeClick(), Exception);
  EXPECT_TRUE(View().closed);
}

TEST_F(WindowLogicTest, RunGetsTheWindowsStateAndDrivesItsPanel) {
  Write("bin/station.cnf", Arvk("6"));
  TfrmDemo& form = Open();
  // Set after Open, because creating the window resets the sample index to 0.
  View().sample = 2;
  duringRun_ = [&](IRunHost& host, IUserInterface&) {
    EXPECT_EQ(host.SampleIndex(), 2);
    EXPECT_TRUE(host.HiResEnabled());
    host.SetHiResEnabled(false);
    host.SetStatus("Пример №3\rПодготовка файлов");
    host.SetStatusVisible(true);
    host.SetStatusEnabled(true);
  };
  form.btnMakeClick();
  EXPECT_EQ(lastRun_.systemCode, 6);
  EXPECT_EQ(lastRun_.workRoot, InTempDir("tool/"));
  EXPECT_EQ(lastRun_.templateDir, InTempDir("tool/data/"));
  EXPECT_EQ(lastRun_.coderBinDir, InTempDir("bin/"));
  EXPECT_EQ(View().status, "Пример №3\rПодготовка файлов");
  // The run disabled the box and did not enable it again; the form leaves it that way afterwards.
  EXPECT_FALSE(View().hiResEnabled);
  form.sttInfoClick();
  EXPECT_FALSE(View().statusVisible);
  EXPECT_FALSE(View().statusEnabled);
}

TEST_F(WindowLogicTest, StartsTheCoderOnTheStagedFolder) {
  const std::string up = std::string("..") + kPathDelim;
  const std::string exe = InTempDir("bin/sondix.exe");
  Write("bin/station.cnf", Arvk("10"));
  TfrmDemo& form = Open();
  form.btnRunClick();
  View().UserSelectsRow(4);
  form.btnRunClick();
  // Code 10 starts the coder on cnf.avp, and row 4, which selects code 0, on cnf.eol. The folders
  // are relative to the current directory tool/bin, so they lie directly under tool, and each
  // keeps its trailing separator.
  EXPECT_THAT(test::CallsOf(sys_.Log(), "start"), ElementsAre(exe + "|/C|" + up + "cnf.avp" + kPathDelim + "|/aC",
                                                              exe + "|/C|" + up + "cnf.eol" + kPathDelim + "|/aC"));
  EXPECT_TRUE(ui_.messages.empty());

  sys_.startResult = 2;
  form.btnRunClick();
  // The result of the failed start is appended to the message, and the selected code stays as it
  // was.
  EXPECT_THAT(ui_.messages, ElementsAre("Ошибка запуска:2"));
  EXPECT_EQ(form.Code(), 0);
}

}  // namespace
}  // namespace pk
