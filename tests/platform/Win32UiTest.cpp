// The Win32 boxes and the password dialog, answered from a second thread as a user would.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "platform/Win32Ui_win32.h"
#include "util/CodePage.h"
#include "util/WideText_win32.h"

namespace pk {
namespace {

// WM_GETTEXT counts the terminator in its 512, so text beyond 511 characters is cut. Asked from
// another thread, the call waits until the window's own thread handles messages.
std::string Text(HWND hwnd) {
  wchar_t buffer[512] = {};
  SendMessageW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
  return Narrow(buffer);
}

// An EnumWindows callback: TRUE moves on to the next window, FALSE ends the search with the match
// stored through `lp`. The process check keeps dialogs of other programs out, since #32770 is the
// class every standard dialog shares.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM lp) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != GetCurrentProcessId() || std::wstring(cls) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(lp) = hwnd;
  return FALSE;
}

// Polls because the box opens on another thread at an unknown moment; null after 15 seconds
// without one.
HWND WaitDialog() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    HWND found = nullptr;
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&found));
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return nullptr;
}

// What the second thread read from the box before pressing anything; defaultId stays 0 when none
// of the four buttons is the default.
struct Seen {
  std::string caption, text;
  bool yes = false, no = false, ok = false, cancel = false, icon = false;
  int defaultId = 0;
};

// Runs `show` on this thread; a second thread reads the box it opens and presses `answer`.
Seen Drive(const std::function<void()>& show, int answer, const std::function<void(HWND)>& before = {}) {
  Seen seen;
  std::thread user([&] {
    HWND box = WaitDialog();
    if (!box) return;
    seen.caption = Text(box);
    if (HWND text = GetDlgItem(box, 0xFFFF)) seen.text = Text(text);
    seen.yes = GetDlgItem(box, IDYES) != nullptr;
    seen.no = GetDlgItem(box, IDNO) != nullptr;
    // OK and Cancel must also be visible, so a hidden button counts as absent.
    seen.ok = GetDlgItem(box, IDOK) != nullptr && IsWindowVisible(GetDlgItem(box, IDOK));
    seen.cancel = GetDlgItem(box, IDCANCEL) != nullptr && IsWindowVisible(GetDlgItem(box, IDCANCEL));
    HWND icon = GetDlgItem(box, 0x440);
    // An icon control without an image does not count either: STM_GETICON then returns 0.
    seen.icon = icon && IsWindowVisible(icon) && SendMessageW(icon, STM_GETICON, 0, 0) != 0;
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
      HWND button = GetDlgItem(box, id);
      // The button type is a number in the low style bits, not a flag, hence the mask before
      // comparing.
      if (button && (GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) seen.defaultId = id;
    }
    // Runs on the second thread ahead of the click, so text it enters is in place when the button
    // acts.
    if (before) before(box);
    // Posted, not sent, so this thread does not wait while the click closes the box.
    PostMessageW(GetDlgItem(box, answer), BM_CLICK, 0, 0);
  });
  show();
  // `seen` is written by the other thread without a lock; only after the join may it be read.
  user.join();
  return seen;
}

TEST(Win32UiTest, MessageHasOneOkButtonNoIconAndTheTitle) {
  IUserInterface& ui = Win32UserInterface();
  const Seen seen = Drive([&] { ui.ShowMessage("Пример 1\rНет исходных данных!"); }, IDOK);
  EXPECT_EQ(seen.caption, "Самоподготовка BUFR");
  EXPECT_EQ(seen.text, "Пример 1\rНет исходных данных!");
  EXPECT_TRUE(seen.ok);
  EXPECT_FALSE(seen.yes || seen.no || seen.cancel);
  EXPECT_FALSE(seen.icon);
}

TEST(Win32UiTest, QuestionsCarryTheirButtonsIconAndDefault) {
  IUserInterface& ui = Win32UserInterface();
  MsgAnswer answer{};
  Seen seen = Drive(
      [&] {
        answer = ui.Ask("C:\\x\\eol\\\rУдалить временные данные?", "Запрос", MsgButtons::YesNo, MsgIcon::Question);
      },
      IDNO);
  EXPECT_EQ(seen.caption, "Запрос");
  EXPECT_EQ(seen.text, "C:\\x\\eol\\\rУдалить временные данные?");
  EXPECT_TRUE(seen.yes && seen.no);
  EXPECT_TRUE(seen.icon);
  EXPECT_EQ(seen.defaultId, IDYES);
  EXPECT_EQ(answer, MsgAnswer::No);

  // The last argument counts buttons from zero: Yes 0, No 1, Cancel 2. Pressing Yes while Cancel
  // is the default shows that the answer follows the press.
  seen = Drive([&] { answer = ui.Ask("?", "Q", MsgButtons::YesNoCancel, MsgIcon::None, 2); }, IDYES);
  EXPECT_EQ(seen.defaultId, IDCANCEL);
  EXPECT_FALSE(seen.icon);
  EXPECT_EQ(answer, MsgAnswer::Yes);

  seen = Drive([&] { answer = ui.Ask("Ошибка", "Самоподготовка BUFR", MsgButtons::Ok, MsgIcon::Error); }, IDOK);
  EXPECT_TRUE(seen.icon);
  EXPECT_EQ(answer, MsgAnswer::Ok);
}

TEST(Win32UiTest, PasswordIsMaskedAndCancelGivesNothing) {
  IUserInterface& ui = Win32UserInterface();
  std::string password;
  bool masked = false;
  std::string prompt;
  Seen seen = Drive([&] { password = ui.AskPassword("Пароль для архива"); }, IDOK,
                    [&](HWND box) {
                      HWND edit = GetDlgItem(box, 101);
                      masked = (GetWindowLongPtrW(edit, GWL_STYLE) & ES_PASSWORD) != 0;
                      prompt = Text(GetDlgItem(box, 100));
                      // SendMessageW returns only after the text is set, so the temporary wide
                      // string lives long enough.
                      SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide("секрет 42").c_str()));
                    });
  EXPECT_EQ(seen.caption, "Самоподготовка BUFR");
  EXPECT_EQ(prompt, "Пароль для архива");
  EXPECT_TRUE(masked);
  EXPECT_TRUE(seen.ok && seen.cancel);
  EXPECT_EQ(password, "секрет 42");

  // A non-empty start value, so that the empty result below must come from the cancelled call,
  // despite the typed text.
  password = "unchanged";
  Drive([&] { password = ui.AskPassword("Пароль"); }, IDCANCEL,
        [&](HWND box) { SendMessageW(GetDlgItem(box, 101), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed")); });
  EXPECT_EQ(password, "");
}

// The user data must point to a live bool before WM_APP arrives; creation messages come earlier
// and do not touch it.
LRESULT CALLBACK SinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) *reinterpret_cast<bool*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) = true;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(Win32UiTest, PumpServesPendingMessagesAndLeavesAQuitForTheLoop) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = SinkProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PkPumpSink";
  RegisterClassW(&wc);
  HWND sink = CreateWindowExW(0, L"PkPumpSink", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(sink, nullptr);
  bool served = false;
  SetWindowLongPtrW(sink, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&served));
  PostMessageW(sink, WM_APP, 0, 0);
  EXPECT_TRUE(PumpPendingMessages());
  EXPECT_TRUE(served);

  PostQuitMessage(3);
  EXPECT_FALSE(PumpPendingMessages());
  MSG msg;
  // Takes the quit out of the thread's queue, so it cannot end a later test's message loop; wParam
  // carries the exit code 3.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(sink);
}

}  // namespace
}  // namespace pk
