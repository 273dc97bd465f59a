// The main window's controls laid out in this process, where their fonts and pixels can be
// read: the rows fit their font at each DPI, and the status panel stays readable while the run
// keeps it disabled.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ControlIds_win32.h"
#include "app/DemoLayout_win32.h"
#include "util/WideText_win32.h"

namespace pk {
namespace {

class DemoLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    layout_.CreateControls(window_, GetModuleHandleW(nullptr));
  }
  void TearDown() override { DestroyWindow(window_); }

  HWND Ctl(int id) const { return GetDlgItem(window_, id); }

  // The height of a row of text in the control's font.
  static int TextHeight(HWND ctl) {
    HDC dc = GetDC(ctl);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(ctl, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(ctl, dc);
    return static_cast<int>(tm.tmHeight);
  }

  // The status panel's client area as it paints itself, one COLORREF per pixel, rows first.
  std::vector<COLORREF> PaintedStatus(int& width, int& height) {
    HWND stt = Ctl(ids::kSttInfo);
    RECT r{};
    GetClientRect(stt, &r);
    width = r.right;
    height = r.bottom;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(bi.bmiHeader), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH marker = CreateSolidBrush(RGB(255, 0, 255));  // whatever the panel leaves unpainted
    FillRect(dc, &r, marker);
    DeleteObject(marker);
    SendMessageW(stt, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    std::vector<COLORREF> pixels(static_cast<size_t>(width) * height);
    const auto* p = static_cast<const DWORD*>(bits);
    for (size_t i = 0; i < pixels.size(); ++i)  // the DIB holds 0x00RRGGBB
      pixels[i] = RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
  }

  HWND window_ = nullptr;
  DemoLayout layout_;
};

TEST_F(DemoLayoutTest, RowsOfBothListsFitTheirFontAtEveryDpi) {
  for (const unsigned dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    layout_.Apply(dpi);
    HWND lbx = Ctl(ids::kLbxUASystem), cmb = Ctl(ids::kCmbSample);
    EXPECT_GE(SendMessageW(lbx, LB_GETITEMHEIGHT, 0, 0), TextHeight(lbx));
    EXPECT_GE(SendMessageW(cmb, CB_GETITEMHEIGHT, 0, 0), TextHeight(cmb));
    EXPECT_GE(SendMessageW(lbx, LB_GETITEMHEIGHT, 0, 0), MulDiv(16, static_cast<int>(dpi), 96));
    // The open list shows all three numbers.
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(cmb, &info));
    SendMessageW(cmb, CB_SHOWDROPDOWN, TRUE, 0);
    RECT list{};
    GetClientRect(info.hwndList, &list);
    EXPECT_GE(list.bottom, 3 * SendMessageW(cmb, CB_GETITEMHEIGHT, 0, 0));
    SendMessageW(cmb, CB_SHOWDROPDOWN, FALSE, 0);
  }
}

// Disabled, as the run keeps it, the panel draws its text in the text colour, never greyed;
// each line is centred, and one too long for the panel keeps its start and ends in "…" rather
// than losing both ends.
TEST_F(DemoLayoutTest, StatusPanelDrawsItsTextReadableWhileDisabled) {
  layout_.Apply(96);
  HWND stt = Ctl(ids::kSttInfo);
  EnableWindow(stt, FALSE);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), white = RGB(255, 255, 255);
  struct Case {
    const char* status;
    bool longLine;
  };
  const Case cases[] = {
      {"Пример №1\rУдаление временных файлов", false},
      {"Пример №1/3\r2024/03/1.3.2024-11.30.KN-и-очень-длинное-имя-записи-в-архиве.KN", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    SetWindowTextW(stt, Wide(c.status).c_str());
    int w = 0, h = 0;
    const std::vector<COLORREF> pixels = PaintedStatus(w, h);
    ASSERT_GT(w, 8);
    int inText = 0, grey = 0, unpainted = 0, atEdges = 0, leftQuarterOfSecondLine = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF p = pixels[static_cast<size_t>(y) * w + x];
        if (p == RGB(255, 0, 255)) ++unpainted;
        if (p == white || p == RGB(255, 0, 255)) continue;
        if (p == text) ++inText;
        if (p == GetSysColor(COLOR_GRAYTEXT)) ++grey;
        if (x < 2 || x >= w - 2) ++atEdges;
        if (y >= h / 2 && x < w / 4) ++leftQuarterOfSecondLine;
      }
    EXPECT_EQ(unpainted, 0);
    EXPECT_GT(inText, 20);
    EXPECT_EQ(grey, 0);
    EXPECT_EQ(atEdges, 0) << "a line runs past the panel's edge";
    if (c.longLine) {
      EXPECT_GT(leftQuarterOfSecondLine, 0) << "the long line lost its start";
    }
  }
}

}  // namespace
}  // namespace pk
