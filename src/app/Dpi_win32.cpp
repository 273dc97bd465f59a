// DPI services looked up at run time: Windows before 10 have no per-window DPI, and before 8.1
// no per-monitor awareness, so the newer calls are optional.
#include "app/Dpi_win32.h"

#include <windows.h>

#include <cstdint>

namespace pk {
namespace {

template <class Fn>
Fn UserProc(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

void BecomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (const auto set = UserProc<SetContext>("SetProcessDpiAwarenessContext")) {
    if (set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) return;  // per monitor, v2
    if (GetLastError() == ERROR_ACCESS_DENIED) return;                     // set by the manifest
  }
  if (const auto set = UserProc<BOOL(WINAPI*)()>("SetProcessDPIAware")) set();
}

unsigned DpiOf(void* window) {
  HWND hwnd = static_cast<HWND>(window);
  static const auto getDpiForWindow = UserProc<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (getDpiForWindow && hwnd)
    if (const UINT dpi = getDpiForWindow(hwnd)) return dpi;
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

int ScaleToDpi(int value, unsigned dpi) { return MulDiv(value, static_cast<int>(dpi), static_cast<int>(kDesignDpi)); }

OuterSize FrameAround(int clientWidth, int clientHeight, unsigned long style, unsigned long exStyle, unsigned dpi) {
  static const auto adjust = UserProc<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  RECT rect{0, 0, clientWidth, clientHeight};
  if (!adjust || !adjust(&rect, style, FALSE, exStyle, dpi)) AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace pk
