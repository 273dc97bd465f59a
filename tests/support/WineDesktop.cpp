// Keeps the desktop up for the whole test program, started from a helper whose output goes
// nowhere. Under Wine the first program that needs the desktop starts the desktop process, which
// inherits that program's output: if that were the test program, CTest would wait on its output
// pipe until the desktop closes, seconds after the last window, or never while another test keeps
// windows open. On Windows the desktop always exists and the helper only waits.
#include <windows.h>

#include <cwchar>
#include <string>

#include "ProgramWindows.h"

namespace {

constexpr wchar_t kKeeperSwitch[] = L"--keep-desktop=";

std::wstring ReadyEventName(DWORD pid) { return L"PraktikonTestDesktop-" + std::to_wstring(pid); }

[[noreturn]] void KeepDesktop(DWORD parentPid) {
  HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, parentPid);
  GetDesktopWindow();
  if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, ReadyEventName(parentPid).c_str())) SetEvent(ready);
  if (parent) WaitForSingleObject(parent, 30 * 60 * 1000);
  ExitProcess(0);
}

void StartKeeper() {
  const DWORD pid = GetCurrentProcessId();
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ReadyEventName(pid).c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + kKeeperSwitch + std::to_wstring(pid);
  PROCESS_INFORMATION pi{};
  if (pk::test::StartWithoutOutput(self, commandLine, nullptr, CREATE_NO_WINDOW, pi)) {
    WaitForSingleObject(ready, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

// Before main: the keeper must run before anything of the test touches the desktop.
const bool kDesktopKept = [] {
  const wchar_t* commandLine = GetCommandLineW();
  if (const wchar_t* arg = std::wcsstr(commandLine, kKeeperSwitch))
    KeepDesktop(static_cast<DWORD>(std::wcstoul(arg + std::wcslen(kKeeperSwitch), nullptr, 10)));
  // Listing the tests needs no desktop.
  if (!std::wcsstr(commandLine, L"--gtest_list_tests")) StartKeeper();
  return true;
}();

}  // namespace
