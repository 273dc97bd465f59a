// praktikon.exe driven through its own window, as a user would, in a fixture installation.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ProgramWindows.h"
#include "TestSupport.h"
#include "app/ControlIds_win32.h"
#include "platform/Platform.h"
#include "util/CodePage.h"
#include "util/Paths.h"
#include "util/WideText_win32.h"

namespace pk {
namespace {

namespace fs = std::filesystem;
using test::ClassOf;
using test::FindTopLevel;

// Steps take milliseconds; the first start in a fresh Wine prefix takes seconds.
constexpr int kStepMs = 15000;

bool WaitFor(const std::function<bool()>& done, int ms = kStepMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string Text(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kStepMs, &length)) return "<no answer>";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, kStepMs,
                      &copied);
  text.resize(copied);
  return Narrow(text);
}

std::string FolderOfThisProgram() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return Narrow(fs::path(std::wstring(path, n)).parent_path().wstring()) + "\\";
}

struct Box {
  HWND hwnd = nullptr;
  std::string caption;
  std::string text;
};

// One running praktikon.exe. It is killed if a test leaves it running.
class App {
 public:
  App(const std::string& exe, const std::string& currentDir) {
    std::wstring commandLine = L"\"" + Wide(exe) + L"\"";
    started_ = test::StartWithoutOutput(Wide(exe), commandLine, Wide(currentDir).c_str(), 0, pi_);
  }
  ~App() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(pi_.hProcess, 99);
      WaitForSingleObject(pi_.hProcess, kStepMs);
    }
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  bool Started() const { return started_; }
  DWORD Pid() const { return pi_.dwProcessId; }
  HANDLE Process() const { return pi_.hProcess; }

  // The main window once it exists (visible or not).
  HWND Main() {
    if (!main_) WaitFor([&] { return (main_ = FindTopLevel(Pid(), ids::kMainWindowClass, false)) != nullptr; });
    return main_;
  }
  HWND Ctl(int id) { return GetDlgItem(Main(), id); }
  bool WaitShown() {
    return WaitFor([&] { return Main() && IsWindowVisible(Main()); });
  }

  // The next message box or dialog the program shows, with its caption and text.
  Box NextBox() {
    Box box;
    if (!WaitFor([&] { return (box.hwnd = FindTopLevel(Pid(), L"#32770", true)) != nullptr; })) return box;
    box.caption = Text(box.hwnd);
    if (HWND text = GetDlgItem(box.hwnd, 0xFFFF)) box.text = Text(text);
    return box;
  }
  // Presses the box's button with that id and waits until the box is gone.
  bool Answer(const Box& box, int id) {
    HWND button = GetDlgItem(box.hwnd, id);
    if (!button) return false;
    PostMessageW(button, BM_CLICK, 0, 0);
    return WaitFor([&] { return !IsWindow(box.hwnd) || !IsWindowVisible(box.hwnd); });
  }

  // Exit status, or -1 when it did not end in time.
  int WaitExit(int ms = kStepMs) {
    if (WaitForSingleObject(pi_.hProcess, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<int>(code);
  }

  // What the user does.
  void SelectRow(int row) {
    SendMessageW(Ctl(ids::kLbxUASystem), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageW(Main(), WM_COMMAND, MAKEWPARAM(ids::kLbxUASystem, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Ctl(ids::kLbxUASystem)));
  }
  // Posted: the click may open a modal box.
  void Click(int id) { PostMessageW(Ctl(id), BM_CLICK, 0, 0); }
  // Sent: done when it returns (for clicks that open nothing).
  void ClickNow(int id) { SendMessageW(Ctl(id), BM_CLICK, 0, 0); }
  void ClickStatusPanel() {
    HWND stt = Ctl(ids::kSttInfo);
    SendMessageW(stt, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(stt, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
  void PressEsc() {
    HWND focus = Ctl(ids::kLbxUASystem);
    PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(focus, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
  }

  bool Checked() { return SendMessageW(Ctl(ids::kCbxHiRes), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Enabled(int id) { return IsWindowEnabled(Ctl(id)) != FALSE; }
  bool Visible(int id) { return IsWindowVisible(Ctl(id)) != FALSE; }
  int SelectedRow() { return static_cast<int>(SendMessageW(Ctl(ids::kLbxUASystem), LB_GETCURSEL, 0, 0)); }

 private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
  HWND main_ = nullptr;
};

// The tooltips of the program's window, by control id; a control whose tools disagree shows
// both texts. The tool records are read through memory lent in the program's process.
std::map<int, std::string> ToolTips(App& app) {
  std::map<int, std::string> hints;
  HWND tips = FindTopLevel(app.Pid(), TOOLTIPS_CLASSW, false);
  if (!tips) return hints;
  const int count = static_cast<int>(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0));
  constexpr size_t kTextOffset = 512;
  auto* remote = static_cast<char*>(VirtualAllocEx(app.Process(), nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  if (!remote) return hints;
  for (int i = 0; i < count; ++i) {
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.lpszText = reinterpret_cast<wchar_t*>(remote + kTextOffset);
    wchar_t text[256] = {};
    SIZE_T done = 0;
    WriteProcessMemory(app.Process(), remote, &ti, sizeof ti, &done);
    WriteProcessMemory(app.Process(), remote + kTextOffset, text, sizeof text, &done);
    if (!SendMessageW(tips, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote))) continue;
    ReadProcessMemory(app.Process(), remote, &ti, sizeof ti, &done);
    ReadProcessMemory(app.Process(), remote + kTextOffset, text, sizeof text - sizeof(wchar_t), &done);
    const int id = (ti.uFlags & TTF_IDISHWND) ? GetDlgCtrlID(reinterpret_cast<HWND>(ti.uId)) : static_cast<int>(ti.uId);
    std::string& hint = hints[id];
    if (hint.empty()) hint = Narrow(text);
    else if (hint != Narrow(text)) hint += " | " + Narrow(text);
  }
  VirtualFreeEx(app.Process(), remote, 0, MEM_RELEASE);
  return hints;
}

class PraktikonWindowTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const std::string here = FolderOfThisProgram();
    const std::string demo = here + "..\\demo\\";
    if (!fs::exists(FsPath(demo + "bin\\sondix.exe")) || !fs::exists(FsPath(here + "praktikon.exe")))
      GTEST_SKIP() << "the demo installation has not been built";
    fs::create_directories(FsPath(ToolBin()));
    fs::copy(FsPath(demo + "bin"), FsPath(CoderBin()), fs::copy_options::recursive);
    fs::remove(FsPath(CoderBin() + "sondix-calls.txt"));
    fs::copy(FsPath(demo + "praktikon\\data"), FsPath(Path() + "praktikon\\data"), fs::copy_options::recursive);
    fs::copy_file(FsPath(here + "praktikon.exe"), FsPath(ToolBin() + "praktikon.exe"));
    fs::copy_file(FsPath(here + "UnzDll.dll"), FsPath(ToolBin() + "UnzDll.dll"));
    station_ = Read("bin\\station.cnf");
  }

  std::string CoderBin() const { return Path() + "bin\\"; }
  std::string ToolBin() const { return Path() + "praktikon\\bin\\"; }
  std::string Settings() const { return ToolBin() + "Praktikon.cnf"; }
  bool Exists(const std::string& relative) const { return fs::exists(FsPath(Path() + relative)); }

  // The coder's station.cnf with another value of its system key.
  void SetStationCode(const std::string& value) {
    std::string s = station_;
    const auto at = s.find("ARVK=");
    ASSERT_NE(at, std::string::npos);
    s.replace(at, s.find('\r', at) - at, "ARVK=" + value);
    Write("bin\\station.cnf", s);
  }

  // The demo coder's window, which says how it was started: its text once it is closed.
  static std::string CloseCoderWindow() {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindWindowW(L"#32770", L"Sondix \u2014 демонстрация")) != nullptr; })) return {};
    const std::string text = Text(GetDlgItem(box, 0xFFFF));
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    WaitFor([&] { return !IsWindow(box); });
    return text;
  }

  std::unique_ptr<App> Start() {
    auto app = std::make_unique<App>(ToolBin() + "praktikon.exe", ToolBin());
    EXPECT_TRUE(app->Started());
    return app;
  }

  std::string station_;
};

TEST_F(PraktikonWindowTest, StartUpFailuresStopTheProgramBeforeItsWindowShows) {
  struct Case {
    std::string remove;
    std::string message;
  };
  const Case cases[] = {
      {"bin\\sondix.exe", "Аварийная остановка :Не найдена программа кодирования!"},
      {"praktikon\\data", "Аварийная остановка :Не найдена папка с заготовками для примеров!"},
      {"bin", "Аварийная остановка :Не найдена папка программы кодирования!"},
  };
  // Each case removes one more piece; the first failing check is the one reported.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    fs::remove_all(FsPath(Path() + c.remove));
    auto app = Start();
    const Box box = app->NextBox();
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.caption, kApplicationTitle);
    ASSERT_NE(app->Main(), nullptr);
    EXPECT_FALSE(IsWindowVisible(app->Main()));
    EXPECT_EQ(FindTopLevel(app->Pid(), ids::kOwnerWindowClass, true), nullptr);
    ASSERT_TRUE(app->Answer(box, IDOK));
    EXPECT_EQ(app->WaitExit(), 0);
    EXPECT_FALSE(fs::exists(FsPath(Settings())));
  }
}

TEST_F(PraktikonWindowTest, WindowLooksAsDesigned) {
  SetStationCode("1");
  auto app = Start();
  ASSERT_TRUE(app->WaitShown());
  HWND main = app->Main();
  EXPECT_EQ(Text(main), "BUFR:cамоподготовка");
  RECT client{}, frame{};
  GetClientRect(main, &client);
  GetWindowRect(main, &frame);
  EXPECT_EQ(client.right, 225);
  EXPECT_EQ(client.bottom, 263);
  EXPECT_EQ(frame.left, 535);
  EXPECT_EQ(frame.top, 228);
  EXPECT_FALSE(GetWindowLongPtrW(main, GWL_STYLE) & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

  // The owner stands for the program on the taskbar.
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(main, GWLP_HWNDPARENT));
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(ClassOf(owner), ids::kOwnerWindowClass);
  EXPECT_EQ(Text(owner), kApplicationTitle);
  EXPECT_TRUE(IsWindowVisible(owner));
  RECT ownerRect{};
  GetWindowRect(owner, &ownerRect);
  EXPECT_EQ(ownerRect.right - ownerRect.left, 0);
  EXPECT_EQ(ownerRect.bottom - ownerRect.top, 0);

  const struct {
    int id;
    RECT pos;
    const char* text;
  } controls[] = {
      {ids::kLabel1, {40, 1, 164, 32}, "Система зондирования - ПО обработки"},
      {ids::kLbxUASystem, {7, 40, 210, 137}, ""},
      // The buttons and the box show these texts with the letter after '&' underlined.
      {ids::kCbxHiRes, {9, 180, 200, 25}, "&Высокое разрешение"},
      {ids::kBtnMake, {6, 205, 149, 25}, "&Подготовить пример"},
      {ids::kLabel2, {160, 209, 16, 16}, "№"},
      {ids::kCmbSample, {177, 207, 41, 21}, "1"},
      {ids::kBtnRun, {5, 235, 212, 25}, "&Запустить ПО кодирования"},
      {ids::kSttInfo, {0, 80, 225, 36}, ""},
      {ids::kImage1, {1, 3, 32, 32}, nullptr},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.id);
    HWND ctl = app->Ctl(c.id);
    ASSERT_NE(ctl, nullptr);
    RECT r{};
    GetWindowRect(ctl, &r);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c.pos.left);
    EXPECT_EQ(r.top, c.pos.top);
    EXPECT_EQ(r.right - r.left, c.pos.right);
    EXPECT_EQ(r.bottom - r.top, c.pos.bottom);
    if (c.text) {
      EXPECT_EQ(Text(ctl), c.text);
    }
  }

  HWND lbx = app->Ctl(ids::kLbxUASystem);
  ASSERT_EQ(SendMessageW(lbx, LB_GETCOUNT, 0, 0), 7);
  const char* rows[] = {"МАРЛ-А    - Телеграмма", "Вектор-М - Телеграмма", "АВК - Телеграмма",
                        "Вектор-М - АП \"ЭОЛ\"",  "АВК - АП \"ЭОЛ\"",      "АВК - АРМ Аэролога",
                        "АВК - \"Аэрология\""};
  for (int row = 0; row < 7; ++row) {
    wchar_t text[64] = {};
    SendMessageW(lbx, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(Narrow(text), rows[row]);
  }
  EXPECT_EQ(SendMessageW(lbx, LB_GETITEMHEIGHT, 0, 0), 16);
  HWND cmb = app->Ctl(ids::kCmbSample);
  EXPECT_EQ(SendMessageW(cmb, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(cmb, CB_GETCURSEL, 0, 0), 0);
  // Both lists use one font; its rows are the system list's 16 pixels at this DPI.
  EXPECT_EQ(SendMessageW(cmb, CB_GETITEMHEIGHT, 0, 0), SendMessageW(lbx, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(GetWindowLongPtrW(app->Ctl(ids::kBtnMake), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_FALSE(app->Visible(ids::kSttInfo));
  EXPECT_FALSE(app->Enabled(ids::kSttInfo));

  // sttInfo lies on top; the controls that take the focus follow in tab order.
  std::vector<int> order;
  for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetWindowLongPtrW(c, GWL_STYLE) & WS_TABSTOP) order.push_back(GetDlgCtrlID(c));
  EXPECT_EQ(GetDlgCtrlID(GetWindow(main, GW_CHILD)), ids::kSttInfo);
  EXPECT_EQ(order, (std::vector<int>{ids::kLbxUASystem, ids::kCbxHiRes, ids::kBtnMake, ids::kCmbSample, ids::kBtnRun}));

  // Hints: each hinted control has a tool of its own and one over its place in the window (for
  // when it is disabled), both with the hint's text.
  const std::map<int, std::string> hints = ToolTips(*app);
  EXPECT_EQ(hints, (std::map<int, std::string>{
                       {ids::kLbxUASystem, "Выберите систему зондирования"},
                       {ids::kCbxHiRes, "Для ПО \"Телеграмма\" в. 2.189 и выше и АРМ Аэролога"},
                       {ids::kBtnMake, "Создать демо-данные"},
                       {ids::kCmbSample, "Выберите номер примера"},
                       {ids::kBtnRun, "Запустить программу кодирования"},
                   }));

  app->PressEsc();
  EXPECT_EQ(app->WaitExit(), 0);
  EXPECT_FALSE(fs::exists(FsPath(Settings())));
}

TEST_F(PraktikonWindowTest, ChoiceReachesTheCoderAndIsRestoredNextTime) {
  SetStationCode("1");
  {
    auto app = Start();
    ASSERT_TRUE(app->WaitShown());
    EXPECT_EQ(app->SelectedRow(), 2);
    EXPECT_TRUE(app->Checked());
    app->SelectRow(0);
    EXPECT_TRUE(app->Checked());
    EXPECT_TRUE(app->Enabled(ids::kCbxHiRes));
    app->ClickNow(ids::kCbxHiRes);
    EXPECT_FALSE(app->Checked());
    app->Click(ids::kBtnRun);
    // The stand-in makes its file before it writes its line: wait for the whole line.
    ASSERT_TRUE(
        WaitFor([&] { return Exists("bin\\sondix-calls.txt") && Read("bin\\sondix-calls.txt").ends_with("\n"); }));
    const std::string calls = Read("bin\\sondix-calls.txt");
    EXPECT_NE(calls.find("switches: /C ..\\cnf.mlo\\ /aC\t"), std::string::npos) << calls;
    EXPECT_NE(calls.find("praktikon\\bin"), std::string::npos) << calls;
    const std::string shown = CloseCoderWindow();
    EXPECT_NE(shown.find("Запущена с ключами:  /C ..\\cnf.mlo\\ /aC\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Текущая папка:  " + ToolBin().substr(0, ToolBin().size() - 1) + "\r\n"), std::string::npos)
        << shown;

    // The coder removed after start-up: the platform's number for a missing file. The stand-in
    // may still be running for a moment, and its file cannot go before it has ended.
    ASSERT_TRUE(WaitFor([&] {
      std::error_code ec;
      fs::remove(FsPath(CoderBin() + "sondix.exe"), ec);
      return !ec;
    }));
    app->Click(ids::kBtnRun);
    const Box box = app->NextBox();
    EXPECT_EQ(box.text, "Ошибка запуска:2");
    EXPECT_EQ(box.caption, kApplicationTitle);
    ASSERT_TRUE(app->Answer(box, IDOK));

    PostMessageW(app->Main(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app->WaitExit(), 0);
  }
  EXPECT_EQ(Read("praktikon\\bin\\Praktikon.cnf"), "[ARVK]\r\nARVK=4\r\n");
  fs::copy_file(FsPath(FolderOfThisProgram() + "..\\demo\\bin\\sondix.exe"), FsPath(CoderBin() + "sondix.exe"));

  // Praktikon.cnf wins over station.cnf; the first click after the restore is honoured.
  {
    auto app = Start();
    ASSERT_TRUE(app->WaitShown());
    EXPECT_EQ(app->SelectedRow(), 0);
    EXPECT_FALSE(app->Checked());
    EXPECT_TRUE(app->Enabled(ids::kCbxHiRes));
    EXPECT_TRUE(app->Enabled(ids::kBtnMake));
    EXPECT_TRUE(app->Enabled(ids::kBtnRun));
    app->ClickNow(ids::kCbxHiRes);
    EXPECT_TRUE(app->Checked());
    app->PressEsc();
    EXPECT_EQ(app->WaitExit(), 0);
  }
  EXPECT_EQ(Read("praktikon\\bin\\Praktikon.cnf"), "[ARVK]\r\nARVK=3\r\n");
}

TEST_F(PraktikonWindowTest, InvalidSettingsInBothFilesAreReportedInOrder) {
  Write("praktikon\\bin\\Praktikon.cnf", "[ARVK]\r\nARVK=11\r\n");
  SetStationCode("266");
  auto app = Start();
  Box box = app->NextBox();
  EXPECT_EQ(box.caption, kApplicationTitle);
  EXPECT_EQ(box.text, "Проверьте настройки в файле Praktikon.cnf\rСистема зондирования указана неверно!");
  ASSERT_TRUE(app->Answer(box, IDOK));
  box = app->NextBox();
  EXPECT_EQ(box.text, "Проверьте настройки в файле station.cnf\rСистема зондирования указана неверно!");
  ASSERT_TRUE(app->Answer(box, IDOK));
  ASSERT_TRUE(app->WaitShown());
  EXPECT_EQ(app->SelectedRow(), -1);
  EXPECT_FALSE(app->Enabled(ids::kBtnMake));
  EXPECT_FALSE(app->Enabled(ids::kBtnRun));
  EXPECT_FALSE(app->Enabled(ids::kCbxHiRes));
  PostMessageW(app->Main(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app->WaitExit(), 0);
  EXPECT_EQ(Read("praktikon\\bin\\Praktikon.cnf"), "[ARVK]\r\nARVK=11\r\n");
}

TEST_F(PraktikonWindowTest, PreparesASampleAndClosesOnlyWhenTheRunIsOver) {
  SetStationCode("1");
  Write("praktikon\\eol\\old\\left-over.txt", "from an earlier run");
  auto app = Start();
  ASSERT_TRUE(app->WaitShown());
  app->Click(ids::kBtnMake);

  Box box = app->NextBox();
  EXPECT_EQ(box.caption, "Запрос");
  EXPECT_EQ(box.text, Path() + "praktikon\\eol\\\rУдалить временные данные?");
  EXPECT_TRUE(app->Visible(ids::kSttInfo));
  EXPECT_EQ(Text(app->Ctl(ids::kSttInfo)), "Пример №1\rУдаление временных файлов");
  EXPECT_FALSE(app->Enabled(ids::kCbxHiRes));
  // Esc, another row, the coder's button and a close request while the run waits for the answer.
  SendMessageW(app->Main(), WM_COMMAND, IDCANCEL, 0);
  app->SelectRow(4);
  EXPECT_EQ(app->SelectedRow(), 2);
  SendMessageW(app->Ctl(ids::kBtnRun), BM_CLICK, 0, 0);
  EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(box.hwnd, IDNO), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  // The close waits for the run, and the panel says so; it stays disabled, as the run keeps it.
  PostMessageW(app->Main(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([&] {
    return Text(app->Ctl(ids::kSttInfo)) == "Окно закроется после подготовки\rУдаление временных файлов";
  })) << Text(app->Ctl(ids::kSttInfo));
  EXPECT_FALSE(app->Enabled(ids::kSttInfo));
  ASSERT_TRUE(app->Answer(box, IDYES));

  // The shell confirms the deletion in a dialog of its own.
  box = app->NextBox();
  if (box.caption != kApplicationTitle) {
    ASSERT_TRUE(app->Answer(box, IDYES)) << box.caption;
    box = app->NextBox();
  }
  EXPECT_EQ(box.caption, kApplicationTitle);
  EXPECT_EQ(box.text, "Файлы с данными для примера №1 готовы!");
  EXPECT_TRUE(IsWindow(app->Main()));
  ASSERT_TRUE(app->Answer(box, IDOK));

  EXPECT_EQ(app->WaitExit(), 0);
  EXPECT_FALSE(Exists("praktikon\\eol\\old\\left-over.txt"));
  EXPECT_TRUE(Exists("praktikon\\cnf.ahi\\station.cnf"));
  EXPECT_FALSE(fs::is_empty(FsPath(Path() + "praktikon\\eol")));
  EXPECT_FALSE(fs::exists(FsPath(Settings())));
  EXPECT_FALSE(Exists("bin\\sondix-calls.txt"));
}

// The clearing question is asked only when earlier samples left something, and Enter answers
// it with "Нет": what was left stays.
TEST_F(PraktikonWindowTest, ClearingIsAskedOnlyForAFullFolderAndEnterKeepsIt) {
  SetStationCode("1");
  struct Case {
    const char* leftOver;  // nullptr: the folder is empty, as the installer leaves it
    bool asked;
  };
  const Case cases[] = {{nullptr, false}, {"praktikon\\eol\\2024\\03\\left-over.KN", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    fs::create_directories(FsPath(Path() + "praktikon\\eol"));
    if (c.leftOver) Write(c.leftOver, "from an earlier run");
    auto app = Start();
    ASSERT_TRUE(app->WaitShown());
    app->Click(ids::kBtnMake);
    Box box = app->NextBox();
    if (c.asked) {
      EXPECT_EQ(box.caption, "Запрос");
      EXPECT_EQ(box.text, Path() + "praktikon\\eol\\\rУдалить временные данные?");
      PostMessageW(box.hwnd, WM_KEYDOWN, VK_RETURN, 0x001C0001);
      ASSERT_TRUE(WaitFor([&] { return !IsWindow(box.hwnd) || !IsWindowVisible(box.hwnd); }));
      box = app->NextBox();
    }
    EXPECT_EQ(box.caption, kApplicationTitle);
    EXPECT_EQ(box.text, "Файлы с данными для примера №1 готовы!");
    ASSERT_TRUE(app->Answer(box, IDOK));
    if (c.leftOver) {
      EXPECT_EQ(Read(c.leftOver), "from an earlier run");
    }
    PostMessageW(app->Main(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app->WaitExit(), 0);
  }
}

// Alt with the underlined letter presses its control, as a click would; Enter presses the
// default button, "Подготовить пример".
TEST_F(PraktikonWindowTest, AccessKeysAndEnterPressTheirControls) {
  SetStationCode("1");
  auto app = Start();
  ASSERT_TRUE(app->WaitShown());
  const auto press = [&](UINT message, wchar_t key) {
    PostMessageW(app->Ctl(ids::kLbxUASystem), message, key, message == WM_SYSCHAR ? 0x20000001 : 0x001C0001);
  };
  // Enter first, while the focus is on the list where the window put it.
  for (const auto& [message, key] : {std::pair<UINT, wchar_t>{WM_SYSCHAR, L'п'}, {WM_KEYDOWN, VK_RETURN}}) {
    SCOPED_TRACE(message);
    press(message, key);
    Box box = app->NextBox();
    if (box.caption == "Запрос") {  // the first run's output is there the second time
      ASSERT_TRUE(app->Answer(box, IDNO));
      box = app->NextBox();
    }
    EXPECT_EQ(box.text, "Файлы с данными для примера №1 готовы!");
    ASSERT_TRUE(app->Answer(box, IDOK));
  }
  ASSERT_TRUE(WaitFor([&] { return app->Enabled(ids::kCbxHiRes); }));
  ASSERT_TRUE(app->Checked());
  press(WM_SYSCHAR, L'в');
  EXPECT_TRUE(WaitFor([&] { return !app->Checked(); }));
  press(WM_SYSCHAR, L'З');
  ASSERT_TRUE(
      WaitFor([&] { return Exists("bin\\sondix-calls.txt") && Read("bin\\sondix-calls.txt").ends_with("\n"); }));
  EXPECT_NE(Read("bin\\sondix-calls.txt").find("switches: /C ..\\cnf.alo\\ /aC\t"), std::string::npos);
  EXPECT_NE(CloseCoderWindow().find("/C ..\\cnf.alo\\ /aC"), std::string::npos);
  PostMessageW(app->Main(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app->WaitExit(), 0);
}

TEST_F(PraktikonWindowTest, FailedRunLeavesTheStatusUntilItIsClicked) {
  SetStationCode("3");
  fs::remove(FsPath(Path() + "praktikon\\data\\testt2.grh"));
  auto app = Start();
  ASSERT_TRUE(app->WaitShown());
  SendMessageW(app->Ctl(ids::kCmbSample), CB_SETCURSEL, 1, 0);
  app->Click(ids::kBtnMake);
  const Box box = app->NextBox();
  EXPECT_EQ(box.caption, kApplicationTitle);
  EXPECT_EQ(box.text, "Пример 2\rНет исходных данных!");
  ASSERT_TRUE(app->Answer(box, IDOK));
  // The run's cleanup follows the box.
  EXPECT_TRUE(WaitFor([&] { return app->Enabled(ids::kSttInfo); }));
  EXPECT_TRUE(app->Visible(ids::kSttInfo));
  EXPECT_EQ(Text(app->Ctl(ids::kSttInfo)), "Пример №2\rПодготовка файлов");
  EXPECT_TRUE(WaitFor([&] { return app->Enabled(ids::kCbxHiRes); }));

  app->ClickStatusPanel();
  EXPECT_FALSE(app->Visible(ids::kSttInfo));
  EXPECT_FALSE(app->Enabled(ids::kSttInfo));
  app->PressEsc();
  EXPECT_EQ(app->WaitExit(), 0);
}

TEST_F(PraktikonWindowTest, SecondStartBringsTheFirstBackAndEnds) {
  SetStationCode("8");
  auto first = Start();
  ASSERT_TRUE(first->WaitShown());
  HWND main = first->Main();
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(main, GWLP_HWNDPARENT));
  ShowWindow(owner, SW_MINIMIZE);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(owner) && !IsWindowVisible(main); }));

  auto second = Start();
  EXPECT_EQ(second->WaitExit(), 0);
  EXPECT_EQ(FindTopLevel(second->Pid(), ids::kMainWindowClass, false), nullptr);
  EXPECT_TRUE(WaitFor([&] { return !IsIconic(owner) && IsWindowVisible(main); }));
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == main; }));
  EXPECT_EQ(first->WaitExit(0), -1);

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(first->WaitExit(), 0);
  EXPECT_FALSE(fs::exists(FsPath(Settings())));
}

}  // namespace
}  // namespace pk
