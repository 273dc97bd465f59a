// The main window's controls and their layout at a DPI: the positions are those of the
// design at 96 DPI, scaled; the fonts are asked for in the Cyrillic set.
#include "app/DemoLayout_win32.h"

#include <windows.h>
#include <commctrl.h>
#include <initguid.h>  // the annotation GUIDs are defined here
#include <oleacc.h>

#include <algorithm>
#include <string>

#include "app/ControlIds_win32.h"
#include "app/Dpi_win32.h"
#include "catalogue/SystemCatalogue.h"
#include "util/WideText_win32.h"

namespace pk {
namespace {

// The rows' heights at the design DPI; a font taller than that (a face that is not the bitmap
// one, a DPI it does not scale to exactly) gets rows of its own height, so no row is cut.
constexpr int kSystemRowHeight = 16;
constexpr int kSampleRowHeight = 13;
constexpr int kStatusPadding = 2;  // between the panel's border and its text, at the design DPI
constexpr wchar_t kSampleListName[] = L"\u041d\u043e\u043c\u0435\u0440 \u043f\u0440\u0438\u043c\u0435\u0440\u0430";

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

struct ControlRow {
  int id;
  const wchar_t* cls;
  DWORD style;
  DWORD exStyle;
  int x, y, w, h;
  const char* text;
  const char* hint;
};

// In tab order; sttInfo goes on top of the others afterwards.
const ControlRow kControls[] = {
    {ids::kImage1, L"STATIC", SS_ICON | SS_REALSIZECONTROL, 0, 1, 3, 32, 32, "", nullptr},
    {ids::kLabel1, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, 40, 1, 164, 32, "Система зондирования - ПО обработки", nullptr},
    {ids::kLbxUASystem, L"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS,
     WS_EX_CLIENTEDGE, 7, 40, 210, 137, "", "Выберите систему зондирования"},
    {ids::kCbxHiRes, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, 0, 9, 180, 200, 25, "&Высокое разрешение",
     "Для ПО \"Телеграмма\" в. 2.189 и выше и АРМ Аэролога"},
    {ids::kBtnMake, L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0, 6, 205, 149, 25, "&Подготовить пример",
     "Создать демо-данные"},
    {ids::kLabel2, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, 160, 209, 16, 16, "№", nullptr},
    {ids::kCmbSample, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 177, 207, 41, 21, "",
     "Выберите номер примера"},
    {ids::kBtnRun, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0, 5, 235, 212, 25, "&Запустить ПО кодирования",
     "Запустить программу кодирования"},
    {ids::kSttInfo, L"STATIC", SS_CENTER | SS_NOTIFY | SS_NOPREFIX | WS_BORDER | WS_CLIPSIBLINGS | WS_DISABLED, 0, 0,
     80, 225, 36, "", nullptr},
};

HWND Ctl(HWND window, int id) { return GetDlgItem(window, id); }

// The height of a row of text in `font`.
int LineHeight(HWND ctl, HFONT font) {
  HDC dc = GetDC(ctl);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(ctl, dc);
  return static_cast<int>(tm.tmHeight + tm.tmExternalLeading);
}

// The status panel draws itself: a static that the run keeps disabled would draw its text
// greyed, and a centred line wider than the panel would lose both its ends. Each line is
// centred and, when too long, keeps its start and ends in an ellipsis.
void PaintStatus(HWND stt, HDC dc) {
  RECT client{};
  GetClientRect(stt, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const int length = GetWindowTextLengthW(stt);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(stt, text.data(), length + 1)));
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(stt, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int padding = ScaleToDpi(kStatusPadding, static_cast<unsigned>(GetDeviceCaps(dc, LOGPIXELSX)));
  RECT line{client.left + padding, client.top, client.right - padding, client.top + tm.tmHeight};
  for (size_t start = 0; start <= text.size() && line.top < client.bottom;) {
    size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    DrawTextW(dc, text.data() + start, static_cast<int>(end - start), &line,
              DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    OffsetRect(&line, 0, tm.tmHeight);
    if (end + 1 < text.size() && text[end] == L'\r' && text[end + 1] == L'\n') ++end;
    start = end + 1;
  }
  if (oldFont) SelectObject(dc, oldFont);
}

LRESULT CALLBACK StatusProc(HWND stt, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(stt, &ps);
      PaintStatus(stt, dc);
      EndPaint(stt, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      PaintStatus(stt, reinterpret_cast<HDC>(wp));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT:
    case WM_ENABLE: {
      const LRESULT r = DefSubclassProc(stt, msg, wp, lp);
      InvalidateRect(stt, nullptr, FALSE);
      return r;
    }
    default:
      return DefSubclassProc(stt, msg, wp, lp);
  }
}

// A screen reader would name the sample list after its label, "№"; it is told what the list is.
// Where the system has no annotations (Wine), the list keeps the label's name.
void NameForScreenReaders(HWND ctl, const wchar_t* name) {
  IAccPropServices* props = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                              reinterpret_cast<void**>(&props))))
    return;
  props->SetHwndPropStr(ctl, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME, name);
  props->Release();
}

}  // namespace

void DemoLayout::CreateControls(void* windowHandle, void* instanceHandle) {
  window_ = windowHandle;
  instance_ = instanceHandle;
  HWND window = static_cast<HWND>(windowHandle);
  HINSTANCE instance = static_cast<HINSTANCE>(instanceHandle);
  HWND previous = HWND_TOP;
  for (const auto& c : kControls) {
    HWND ctl = CreateWindowExW(c.exStyle, c.cls, Wide(c.text).c_str(), WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w,
                               c.h, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    // Tab order is the order of the siblings; keep it the table's.
    SetWindowPos(ctl, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = ctl;
  }
  HWND stt = Ctl(window, ids::kSttInfo);
  SetWindowSubclass(stt, StatusProc, 0, 0);
  ShowWindow(stt, SW_HIDE);
  SetWindowPos(stt, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  HWND lbx = Ctl(window, ids::kLbxUASystem);
  for (int row = 0; row < kListRowCount; ++row)
    SendMessageW(lbx, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(RowText(row)).c_str()));
  HWND cmb = Ctl(window, ids::kCmbSample);
  for (const wchar_t* item : {L"1", L"2", L"3"}) SendMessageW(cmb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  NameForScreenReaders(cmb, kSampleListName);

  HWND tips =
      CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance, nullptr);
  for (const auto& c : kControls) {
    if (!c.hint) continue;
    std::wstring hint = Wide(c.hint);
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = window;
    ti.lpszText = hint.data();
    // The control's own tool serves it while it is enabled; a disabled control passes the mouse
    // to the window, where a tool over its rectangle shows the same hint.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.uId = reinterpret_cast<UINT_PTR>(Ctl(window, c.id));
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    ti.uFlags = TTF_SUBCLASS;
    ti.uId = static_cast<UINT_PTR>(c.id);
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  tips_ = tips;
}

void DemoLayout::Apply(unsigned dpi) {
  HWND window = static_cast<HWND>(window_);
  HWND tips = static_cast<HWND>(tips_);
  const auto scale = [dpi](int v) { return ScaleToDpi(v, dpi); };
  HFONT oldFont = static_cast<HFONT>(font_), oldBold = static_cast<HFONT>(bold_);
  HFONT font = MakeFont(10, false, dpi), bold = MakeFont(10, true, dpi);
  font_ = font;
  bold_ = bold;
  const int textHeight = LineHeight(window, font);
  const int systemRow = std::max(scale(kSystemRowHeight), textHeight);
  const int sampleRow = std::max(scale(kSampleRowHeight), textHeight);
  int sampleHeight = 0;
  for (const auto& c : kControls) {
    HWND ctl = Ctl(window, c.id);
    // The height of a drop-down list is that of its open list, which shows all three rows; its
    // closed height follows its selection field, set below.
    if (c.id == ids::kCmbSample) sampleHeight = scale(c.h);
    const int h = c.id == ids::kCmbSample ? scale(c.h + 8) + 3 * sampleRow : scale(c.h);
    SetWindowPos(ctl, nullptr, scale(c.x), scale(c.y), scale(c.w), h, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(c.id == ids::kLabel2 ? bold : font), TRUE);
    if (c.hint) {
      TTTOOLINFOW ti{};
      ti.cbSize = TTTOOLINFOW_V2_SIZE;
      ti.hwnd = window;
      ti.uId = static_cast<UINT_PTR>(c.id);
      ti.rect = {scale(c.x), scale(c.y), scale(c.x + c.w), scale(c.y + c.h)};
      SendMessageW(tips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }
  SendMessageW(Ctl(window, ids::kLbxUASystem), LB_SETITEMHEIGHT, 0, systemRow);
  // The font gives the selection field a height of its own; the field is sized so that the closed
  // box keeps the layout's height. The frame around the field differs between systems, and Wine
  // reads the field back taller than it was set, so the height is measured after each setting.
  HWND cmb = Ctl(window, ids::kCmbSample);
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
  if (GetComboBoxInfo(cmb, &sample) && sample.hwndList) SendMessageW(sample.hwndList, LB_SETITEMHEIGHT, 0, sampleRow);
  HICON oldImage = static_cast<HICON>(image_);
  HICON image = static_cast<HICON>(LoadImageW(static_cast<HINSTANCE>(instance_), MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                              scale(32), scale(32), LR_DEFAULTCOLOR));
  image_ = image;
  SendMessageW(Ctl(window, ids::kImage1), STM_SETICON, reinterpret_cast<WPARAM>(image), 0);
  SetWindowPos(Ctl(window, ids::kImage1), nullptr, scale(1), scale(3), scale(32), scale(32),
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (oldImage) DestroyIcon(oldImage);
  if (oldFont) DeleteObject(oldFont);
  if (oldBold) DeleteObject(oldBold);
  InvalidateRect(window, nullptr, TRUE);
}

}  // namespace pk
