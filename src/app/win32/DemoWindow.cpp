// The Win32 main window: builds the controls, forwards their notifications to TfrmDemo and
// shows its state; and the owner window that stands for the program on the taskbar.
#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <memory>
#include <string>

#include "app/fPraktikon.h"
#include "app/win32/ControlIds.h"
#include "app/win32/DemoWindow.h"
#include "platform/win32/Win32Ui.h"
#include "prepare/SampleRun.h"
#include "util/CodePage.h"
#include "util/Helpers.h"

namespace pk {
namespace {

// "BUFR:cамоподготовка": the letter after the colon is the Latin c, the rest Cyrillic; spelt out
// so that no editor or font can swap it unnoticed.
constexpr wchar_t kCaption[] = L"BUFR:c\u0430\u043c\u043e\u043f\u043e\u0434\u0433\u043e\u0442\u043e\u0432\u043a\u0430";
constexpr int kClientWidth = 225;
constexpr int kClientHeight = 263;
constexpr int kLeft = 535;
constexpr int kTop = 228;
constexpr DWORD kMainStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
constexpr DWORD kMainExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr UINT kActivateMain = WM_APP + 1;
constexpr int kIconId = 1;
constexpr int kSystemRowHeight = 16;
constexpr int kSampleRowHeight = 13;

std::wstring Wide(std::string_view utf8) {
  const std::u16string s = Utf8ToUtf16(utf8);
  return std::wstring(s.begin(), s.end());
}

template <class Fn>
Fn UserProc(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// Windows before 10 have no per-window DPI; the system's DPI is what they scale by.
UINT DpiOf(HWND hwnd) {
  static const auto getDpiForWindow = UserProc<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (getDpiForWindow && hwnd)
    if (const UINT dpi = getDpiForWindow(hwnd)) return dpi;
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void AdjustForDpi(RECT& rect, UINT dpi) {
  static const auto adjust = UserProc<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (!adjust || !adjust(&rect, kMainStyle, FALSE, kMainExStyle, dpi))
    AdjustWindowRectEx(&rect, kMainStyle, FALSE, kMainExStyle);
}

// The manifest asks for per-monitor awareness; this covers a copy started without it.
void BecomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (const auto set = UserProc<SetContext>("SetProcessDpiAwarenessContext")) {
    if (set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) return;  // per monitor, v2
    if (GetLastError() == ERROR_ACCESS_DENIED) return;                     // set by the manifest
  }
  if (const auto set = UserProc<BOOL(WINAPI*)()>("SetProcessDPIAware")) set();
}

// "MS Sans Serif" is a bitmap face that exists with and without Cyrillic; asked for with the
// default character set on a system whose ANSI code page is not 1251 it draws Russian as boxes.
// So it is asked for in the Cyrillic set, and where the system has no Cyrillic version of it the
// dialog face takes its place.
int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

const wchar_t* ControlFace() {
  static const wchar_t* face = [] {
    LOGFONTW lf{};
    lf.lfCharSet = RUSSIAN_CHARSET;
    wcscpy(lf.lfFaceName, L"MS Sans Serif");
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, FaceFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found ? L"MS Sans Serif" : L"MS Shell Dlg";
  }();
  return face;
}

HFONT MakeFont(int points, bool bold, UINT dpi) {
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(points, static_cast<int>(dpi), 72);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = RUSSIAN_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  wcscpy(lf.lfFaceName, ControlFace());
  return CreateFontIndirectW(&lf);
}

struct ControlSpec {
  int id;
  const wchar_t* cls;
  DWORD style;
  DWORD exStyle;
  int x, y, w, h;
  const char* text;
  const char* hint;
};

// In tab order; sttInfo goes on top of the others afterwards.
const ControlSpec kControls[] = {
    {ids::kImage1, L"STATIC", SS_ICON | SS_REALSIZECONTROL, 0, 1, 3, 32, 32, "", nullptr},
    {ids::kLabel1, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, 40, 1, 164, 32, "Система зондирования - ПО обработки", nullptr},
    {ids::kLbxUASystem, L"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS,
     WS_EX_CLIENTEDGE, 7, 40, 210, 137, "", "Выберите систему зондирования"},
    {ids::kCbxHiRes, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, 0, 9, 180, 200, 25, "Высокое разрешение",
     "Для ПО \"Телеграмма\" в. 2.189 и выше и АРМ Аэролога"},
    {ids::kBtnMake, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0, 6, 205, 149, 25, "Подготовить пример",
     "Создать демо-данные"},
    {ids::kLabel2, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, 160, 209, 16, 16, "№", nullptr},
    {ids::kCmbSample, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 177, 207, 41, 21, "",
     "Выберите номер примера"},
    {ids::kBtnRun, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0, 5, 235, 212, 25, "Запустить ПО кодирования",
     "Запустить программу кодирования"},
    {ids::kSttInfo, L"STATIC", SS_CENTER | SS_NOTIFY | SS_NOPREFIX | WS_BORDER | WS_CLIPSIBLINGS | WS_DISABLED, 0, 0,
     80, 225, 36, "", nullptr},
};
constexpr int kControlCount = static_cast<int>(std::size(kControls));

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
  int Scale(int v) const { return MulDiv(v, static_cast<int>(dpi_), 96); }
  void Enable(int id, bool enabled);
  void CreateControls();
  void Layout();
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
  HWND tips_ = nullptr;
  HWND lastFocus_ = nullptr;
  HFONT font_ = nullptr;
  HFONT bold_ = nullptr;
  HICON image_ = nullptr;
  UINT dpi_ = 96;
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

void DemoWindow::CreateControls() {
  HWND previous = HWND_TOP;
  for (const auto& c : kControls) {
    HWND ctl = CreateWindowExW(c.exStyle, c.cls, Wide(c.text).c_str(), WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w,
                               c.h, main_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr);
    // Tab order is the order of the siblings; keep it the table's.
    SetWindowPos(ctl, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = ctl;
  }
  HWND stt = Ctl(ids::kSttInfo);
  ShowWindow(stt, SW_HIDE);
  SetWindowPos(stt, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  HWND lbx = Ctl(ids::kLbxUASystem);
  for (int row = 0; row < kListRowCount; ++row)
    SendMessageW(lbx, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(RowText(row)).c_str()));
  HWND cmb = Ctl(ids::kCmbSample);
  for (const wchar_t* item : {L"1", L"2", L"3"}) SendMessageW(cmb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));

  tips_ =
      CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, main_, nullptr, instance_, nullptr);
  for (const auto& c : kControls) {
    if (!c.hint) continue;
    std::wstring hint = Wide(c.hint);
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = main_;
    ti.lpszText = hint.data();
    // The control's own tool serves it while it is enabled; a disabled control passes the mouse
    // to the window, where a tool over its rectangle shows the same hint.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.uId = reinterpret_cast<UINT_PTR>(Ctl(c.id));
    SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    ti.uFlags = TTF_SUBCLASS;
    ti.uId = static_cast<UINT_PTR>(c.id);
    SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

// Positions, fonts, row heights and the picture for the window's current DPI.
void DemoWindow::Layout() {
  HFONT oldFont = font_, oldBold = bold_;
  font_ = MakeFont(10, false, dpi_);
  bold_ = MakeFont(10, true, dpi_);
  int sampleHeight = 0;
  for (const auto& c : kControls) {
    HWND ctl = Ctl(c.id);
    // The height of a drop-down list is that of its open list; its closed height follows its
    // selection field, set below.
    if (c.id == ids::kCmbSample) sampleHeight = Scale(c.h);
    const int h = c.id == ids::kCmbSample ? c.h + 3 * kSampleRowHeight + 8 : c.h;
    SetWindowPos(ctl, nullptr, Scale(c.x), Scale(c.y), Scale(c.w), Scale(h), SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(c.id == ids::kLabel2 ? bold_ : font_), TRUE);
    if (c.hint) {
      TTTOOLINFOW ti{};
      ti.cbSize = TTTOOLINFOW_V2_SIZE;
      ti.hwnd = main_;
      ti.uId = static_cast<UINT_PTR>(c.id);
      ti.rect = {Scale(c.x), Scale(c.y), Scale(c.x + c.w), Scale(c.y + c.h)};
      SendMessageW(tips_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }
  SendMessageW(Ctl(ids::kLbxUASystem), LB_SETITEMHEIGHT, 0, Scale(kSystemRowHeight));
  // The font gives the selection field a height of its own; the field is sized so that the closed
  // box keeps the layout's height. The frame around the field differs between systems, and Wine
  // reads the field back taller than it was set, so the height is measured after each setting.
  HWND cmb = Ctl(ids::kCmbSample);
  const auto closedHeight = [cmb] {
    RECT r{};
    GetWindowRect(cmb, &r);
    return static_cast<int>(r.bottom - r.top);
  };
  int field = static_cast<int>(SendMessageW(cmb, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  for (int i = 0; i < 2 && closedHeight() != sampleHeight; ++i) {
    field += sampleHeight - closedHeight();
    if (field <= 0) break;
    SendMessageW(cmb, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
  // A drop-down list that does not draw its own items ignores CB_SETITEMHEIGHT for them; its
  // list takes the height directly.
  COMBOBOXINFO sample{};
  sample.cbSize = sizeof(sample);
  if (GetComboBoxInfo(cmb, &sample) && sample.hwndList)
    SendMessageW(sample.hwndList, LB_SETITEMHEIGHT, 0, Scale(kSampleRowHeight));
  HICON oldImage = image_;
  image_ = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, Scale(32), Scale(32), LR_DEFAULTCOLOR));
  SendMessageW(Ctl(ids::kImage1), STM_SETICON, reinterpret_cast<WPARAM>(image_), 0);
  SetWindowPos(Ctl(ids::kImage1), nullptr, Scale(1), Scale(3), Scale(32), Scale(32), SWP_NOZORDER | SWP_NOACTIVATE);
  if (oldImage) DestroyIcon(oldImage);
  if (oldFont) DeleteObject(oldFont);
  if (oldBold) DeleteObject(oldBold);
  InvalidateRect(main_, nullptr, TRUE);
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
      // Enter comes as IDOK too, since this window has no default button: it presses the
      // focused push button, as it would in a dialog.
      else if (id == IDOK) {
        HWND focus = GetFocus();
        if (focus == Ctl(ids::kBtnMake) || focus == Ctl(ids::kBtnRun)) SendMessageW(focus, BM_CLICK, 0, 0);
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      if (reinterpret_cast<HWND>(lp) == Ctl(ids::kSttInfo)) {
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      }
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
      RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
      AdjustForDpi(frame, dpi_);
      SetWindowPos(main_, nullptr, r->left, r->top, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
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
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustForDpi(frame, 96);
  CreateWindowExW(kMainExStyle, ids::kMainWindowClass, kCaption, kMainStyle, kLeft, kTop, frame.right - frame.left,
                  frame.bottom - frame.top, owner_, nullptr, instance, this);
  if (!owner_ || !main_) return 1;

  dpi_ = DpiOf(main_);
  frame = {0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  AdjustForDpi(frame, dpi_);
  SetWindowPos(main_, nullptr, kLeft, kTop, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  CreateControls();
  Layout();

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
    if (IsWindow(main_) && IsDialogMessageW(main_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DestroyWindow(owner_);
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
