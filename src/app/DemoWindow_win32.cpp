// The Win32 main window: forwards the notifications of its controls to TfrmDemo and shows its
// state; and the owner window that stands for the program on the taskbar. The controls and
// their layout are DemoLayout's, the DPI services Dpi's.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cwchar>
#include <exception>
#include <memory>
#include <string>

#include "app/WindowLogic.h"
#include "app/ControlIds_win32.h"
#include "app/DemoLayout_win32.h"
#include "app/DemoWindow_win32.h"
#include "app/Dpi_win32.h"
#include "platform/Win32Ui_win32.h"
#include "prepare/SampleRun.h"
#include "util/WideText_win32.h"

namespace pk {
namespace {

// "BUFR:cамоподготовка": the letter after the colon is the Latin c, the rest Cyrillic; spelt out
// so that no editor or font can swap it unnoticed.
constexpr wchar_t kCaption[] = L"BUFR:c\u0430\u043c\u043e\u043f\u043e\u0434\u0433\u043e\u0442\u043e\u0432\u043a\u0430";
constexpr int kLeft = 535;
constexpr int kTop = 228;
constexpr DWORD kMainStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
constexpr DWORD kMainExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr UINT kActivateMain = WM_APP + 1;

// The main window's outer size around the layout's client area at `dpi`.
OuterSize ScaledFrame(unsigned dpi) {
  return FrameAround(ScaleToDpi(kClientWidth, dpi), ScaleToDpi(kClientHeight, dpi), kMainStyle, kMainExStyle, dpi);
}

class DemoWindow final : public IDemoView {
 public:
  int Run(HINSTANCE instance);

  // IDemoView
  void SelectRow(int row) override { SendMessageW(Ctl(ids::kLbxUASystem), LB_SETCURSEL, static_cast<WPARAM>(row), 0); }
  int SelectedRow() const override {
    return static_cast<int>(SendMessageW(Ctl(ids::kLbxUASystem), LB_GETCURSEL, 0, 0));
  }
  void SetHiResChecked(bool checked) override {
    SendMessageW(Ctl(ids::kCbxHiRes), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  bool HiResChecked() const override { return SendMessageW(Ctl(ids::kCbxHiRes), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void SetHiResEnabled(bool enabled) override { Enable(ids::kCbxHiRes, enabled); }
  bool HiResEnabled() const override { return IsWindowEnabled(Ctl(ids::kCbxHiRes)) != FALSE; }
  void SetButtonsEnabled(bool enabled) override {
    Enable(ids::kBtnMake, enabled);
    Enable(ids::kBtnRun, enabled);
  }
  void SetStatus(const std::string& text) override {
    SetWindowTextW(Ctl(ids::kSttInfo), Wide(text).c_str());
    // The run works without serving the queue between its steps; show each status at once.
    UpdateWindow(Ctl(ids::kSttInfo));
  }
  void SetStatusVisible(bool visible) override {
    HWND stt = Ctl(ids::kSttInfo);
    if (visible) SetWindowPos(stt, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(stt, visible ? SW_SHOWNA : SW_HIDE);
    UpdateWindow(main_);
  }
  void SetStatusEnabled(bool enabled) override { EnableWindow(Ctl(ids::kSttInfo), enabled); }
  int SampleIndex() const override { return static_cast<int>(SendMessageW(Ctl(ids::kCmbSample), CB_GETCURSEL, 0, 0)); }
  void SetSampleIndex(int index) override {
    SendMessageW(Ctl(ids::kCmbSample), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  void RequestClose() override { PostMessageW(main_, WM_CLOSE, 0, 0); }
  void HideForever() override {
    neverShow_ = true;
    ShowWindow(main_, SW_HIDE);
  }
  [[noreturn]] void EndProcess() override { ExitProcess(0); }

 private:
  static LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnMain(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnOwner(UINT msg, WPARAM wp, LPARAM lp);

  HWND Ctl(int id) const { return GetDlgItem(main_, id); }
  bool PressAccessKey(wchar_t key);
  void Enable(int id, bool enabled);
  void ActivateMain();

  // An exception that no handler catches ends only the current event.
  template <class Fn>
  void Guarded(Fn fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      form_->ShowException(e);
    } catch (...) {
    }
  }

  HINSTANCE instance_ = nullptr;
  HWND owner_ = nullptr;
  HWND main_ = nullptr;
  HWND lastFocus_ = nullptr;
  DemoLayout layout_;
  unsigned dpi_ = kDesignDpi;
  bool neverShow_ = false;
  std::unique_ptr<TfrmDemo> form_;
};

void DemoWindow::Enable(int id, bool enabled) {
  HWND ctl = Ctl(id);
  // Focus must not stay on a control that can no longer take it.
  if (!enabled && GetFocus() == ctl) {
    HWND next = GetNextDlgTabItem(main_, ctl, FALSE);
    SetFocus(next && next != ctl ? next : main_);
  }
  EnableWindow(ctl, enabled);
}

// Alt with the letter after '&' in a button's or the box's text presses that control. Matched
// here rather than by the dialog manager, which under an owned main window does not find them.
bool DemoWindow::PressAccessKey(wchar_t key) {
  const auto upper = [](wchar_t c) {
    return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(c))));
  };
  for (const int id : {ids::kCbxHiRes, ids::kBtnMake, ids::kBtnRun}) {
    HWND ctl = Ctl(id);
    wchar_t text[64] = {};
    GetWindowTextW(ctl, text, 64);
    const wchar_t* amp = wcschr(text, L'&');
    if (!amp || !amp[1] || upper(amp[1]) != upper(key)) continue;
    if (IsWindowEnabled(ctl) && IsWindowVisible(ctl)) {
      SetFocus(ctl);
      PostMessageW(ctl, BM_CLICK, 0, 0);
    }
    return true;
  }
  return false;
}

void DemoWindow::ActivateMain() {
  if (!main_ || !IsWindowVisible(main_)) return;
  // A box of the program in front of the window keeps the front.
  HWND target = GetLastActivePopup(main_);
  SetForegroundWindow(target && IsWindowVisible(target) ? target : main_);
}

LRESULT CALLBACK DemoWindow::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<DemoWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->main_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<DemoWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self && self->form_ ? self->OnMain(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK DemoWindow::OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // It stands for the program on the taskbar and is never seen itself; this comes before the
  // window knows its object.
  if (msg == WM_GETMINMAXINFO) {
    reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {0, 0};
    return 0;
  }
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<DemoWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->owner_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<DemoWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->OnOwner(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT DemoWindow::OnMain(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      if (id == ids::kLbxUASystem && code == LBN_SELCHANGE) Guarded([&] { form_->lbxUASystemClick(); });
      else if (id == ids::kCbxHiRes && code == BN_CLICKED) Guarded([&] { form_->cbxHiResClick(); });
      else if (id == ids::kBtnMake && code == BN_CLICKED) Guarded([&] { form_->btnMakeClick(); });
      else if (id == ids::kBtnRun && code == BN_CLICKED) Guarded([&] { form_->btnRunClick(); });
      else if (id == ids::kSttInfo && code == STN_CLICKED) Guarded([&] { form_->sttInfoClick(); });
      // The dialog manager turns Esc into this command, ahead of the focused control.
      else if (id == IDCANCEL) Guarded([&] { form_->FormKeyPress(27); });
      // Enter comes as IDOK: it presses the focused push button, as it would in a dialog, and
      // elsewhere the default one, "Подготовить пример", when it can be pressed.
      else if (id == IDOK) {
        HWND focus = GetFocus();
        HWND make = Ctl(ids::kBtnMake);
        // Posted: a run started inside the dialog manager's handling of the key would have its
        // boxes closed by that same key.
        if (focus == make || focus == Ctl(ids::kBtnRun)) PostMessageW(focus, BM_CLICK, 0, 0);
        else if (IsWindowEnabled(make)) PostMessageW(make, BM_CLICK, 0, 0);
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      // The status panel paints itself (DemoLayout); the labels lie on the window's face.
      HDC dc = reinterpret_cast<HDC>(wp);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CLOSE:
      if (form_->FormCloseQuery()) {
        Guarded([&] { form_->FormClose(); });
        DestroyWindow(main_);
      }
      return 0;
    case WM_DESTROY:
      SetMainWindow(nullptr);
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(main_, focus)) lastFocus_ = focus;
      } else {
        HWND focus = lastFocus_ && IsWindowEnabled(lastFocus_) ? lastFocus_ : GetNextDlgTabItem(main_, nullptr, FALSE);
        if (focus) SetFocus(focus);
      }
      return 0;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wp);
      const auto* r = reinterpret_cast<const RECT*>(lp);
      const OuterSize frame = ScaledFrame(dpi_);
      SetWindowPos(main_, nullptr, r->left, r->top, frame.width, frame.height, SWP_NOZORDER | SWP_NOACTIVATE);
      layout_.Apply(dpi_);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(main_, msg, wp, lp);
}

LRESULT DemoWindow::OnOwner(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      // Minimising and restoring through the taskbar button hides and shows the main window.
      if (wp == SIZE_MINIMIZED) {
        ShowOwnedPopups(owner_, FALSE);
      } else if (wp == SIZE_RESTORED && main_) {
        ShowOwnedPopups(owner_, TRUE);
        PostMessageW(owner_, kActivateMain, 0, 0);
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE) PostMessageW(owner_, kActivateMain, 0, 0);
      return 0;
    case kActivateMain:
      if (!IsIconic(owner_)) ActivateMain();
      return 0;
    case WM_CLOSE:
      if (main_) PostMessageW(main_, WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(owner_, msg, wp, lp);
}

int DemoWindow::Run(HINSTANCE instance) {
  instance_ = instance;
  BecomeDpiAware();
  // The sample list's name for screen readers is set through COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);

  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = ids::kOwnerWindowClass;
  RegisterClassExW(&wc);
  // A dialog frame carries no icon in its title bar; the taskbar shows the owner's.
  wc.hIcon = nullptr;
  wc.style = CS_DBLCLKS;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = ids::kMainWindowClass;
  RegisterClassExW(&wc);

  const std::wstring title = Wide(kApplicationTitle);
  CreateWindowExW(0, ids::kOwnerWindowClass, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                  GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr,
                  instance, this);
  OuterSize frame = ScaledFrame(kDesignDpi);
  CreateWindowExW(kMainExStyle, ids::kMainWindowClass, kCaption, kMainStyle, kLeft, kTop, frame.width, frame.height,
                  owner_, nullptr, instance, this);
  if (!owner_ || !main_) return 1;

  dpi_ = DpiOf(main_);
  frame = ScaledFrame(dpi_);
  SetWindowPos(main_, nullptr, kLeft, kTop, frame.width, frame.height, SWP_NOZORDER | SWP_NOACTIVATE);
  layout_.CreateControls(main_, instance_);
  layout_.Apply(dpi_);

  std::string exeFolder = ExecutablePath();
  exeFolder.erase(exeFolder.find_last_of("\\/") + 1);
  form_ = std::make_unique<TfrmDemo>(*this, Win32UserInterface(), SystemServices(), PrepareSample, exeFolder);
  SetMainWindow(main_);
  Guarded([&] { form_->FormCreate(); });

  if (!neverShow_ && IsWindow(main_)) {
    ShowWindow(owner_, SW_SHOWNOACTIVATE);
    ShowWindow(main_, SW_SHOW);
    SetForegroundWindow(main_);
    SetFocus(Ctl(ids::kLbxUASystem));
  }

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_SYSCHAR && IsWindow(main_) && (msg.hwnd == main_ || IsChild(main_, msg.hwnd)) &&
        PressAccessKey(static_cast<wchar_t>(msg.wParam)))
      continue;
    if (IsWindow(main_) && IsDialogMessageW(main_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DestroyWindow(owner_);
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

}  // namespace

bool ActivateRunningInstance() {
  HWND found = FindWindowW(ids::kMainWindowClass, nullptr);
  if (!found) return false;
  // The owner is a full handle: GetWindowLongA(GWL_HWNDPARENT) cuts it to 32 bits on 64-bit
  // Windows, and the second start would then run as a second instance.
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(found, GWLP_HWNDPARENT));
  if (!owner) return false;
  if (IsIconic(owner)) ShowWindow(owner, SW_RESTORE);
  SetForegroundWindow(owner);
  return true;
}

int RunDemoWindow() {
  static DemoWindow window;
  return window.Run(GetModuleHandleW(nullptr));
}

}  // namespace pk
