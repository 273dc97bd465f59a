// Starting a program with its output going nowhere and finding its windows, for the tests that
// drive windows and the installer's probe. Windows only, header-only.
#pragma once

#include <windows.h>

#include <string>

namespace pk::test {

// Starts `exe` with `commandLine` in `folder` (null: the caller's), with its standard handles on
// NUL: under Wine a program holds on to its parent's output, and a caller that reads that output
// (CTest, a script) would wait for the program and for whatever it starts to let go.
inline bool StartWithoutOutput(const std::wstring& exe, std::wstring commandLine, const wchar_t* folder, DWORD flags,
                               PROCESS_INFORMATION& pi) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  const bool started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, folder,
                                      &si, &pi) != FALSE;
  const DWORD error = GetLastError();
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  SetLastError(error);
  return started;
}

inline std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

struct WindowSearch {
  DWORD pid;
  const std::wstring* cls;
  bool visibleOnly;
  HWND found;
};

inline BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (owner != s->pid || ClassOf(hwnd) != *s->cls || (s->visibleOnly && !IsWindowVisible(hwnd))) return TRUE;
  s->found = hwnd;
  return FALSE;
}

// A top-level window of process `pid` with the class `cls`; `visibleOnly` skips hidden ones.
inline HWND FindTopLevel(DWORD pid, const std::wstring& cls, bool visibleOnly) {
  WindowSearch search{pid, &cls, visibleOnly, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace pk::test
