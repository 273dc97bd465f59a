// Keeps the desktop up for the whole test program, started from a helper whose output goes
// nowhere. Under Wine the first program that needs the desktop starts the desktop process, which
// inherits that program's output: if that were the test program, CTest would wait on its output
// pipe until the desktop closes, seconds after the last window, or never while another test keeps
// windows open. On Windows the desktop always exists and the helper only waits.
#include <windows.h>

#include <cwchar>
#include <string>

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
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + kKeeperSwitch + std::to_wstring(pid);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(ready, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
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
