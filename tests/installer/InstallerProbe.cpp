// Answers scripts/test-installer's questions about an installation under Wine.
//   installer_probe lnk FILE.lnk          prints "target=...", "folder=..." (working folder), "args=..."
//   installer_probe window EXE DIR [UNTIL]
//                  starts EXE in DIR, waits for its main window, closes it (once the file UNTIL
//                  exists, when given; "window=..." is printed before that wait)
//   installer_probe hold FILE UNTIL       keeps FILE (or a folder) open, sharing only reading, until UNTIL exists;
//                                         prints "held" once it is open
//   installer_probe drive EXE [ARGS...]   takes an installer or uninstaller through its pages:
//                  presses the default button whenever it is enabled and answers every message
//                  box with Yes (or OK), printing "message=<text>"; exits with EXE's exit status.
//                  With PK_PROBE_TICK set, ticks every check box whose text starts with it first.
//   installer_probe started               waits for the program's main window, prints
//                  "parent=shell" when its process was started by the desktop's shell (the process
//                  of GetShellWindow, or of the taskbar), else "parent=<the parent's executable>",
//                  and closes it
// Output is UTF-8; exit status 0 when the answer was found.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "ProgramWindows.h"

namespace {

constexpr wchar_t kMainWindowClass[] = L"Tevalon#Trainee";
constexpr DWORD kTimeoutMs = 20000;
// The caller's marker file may take a whole installer run to appear.
constexpr DWORD kUntilMs = 180000;

void PrintLine(const char* key, const std::wstring& value) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, utf8.data(), n, nullptr, nullptr);
  std::printf("%s=%s\n", key, utf8.c_str());
}

int ReadShortcut(const wchar_t* file) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  IShellLinkW* link = nullptr;
  IPersistFile* persist = nullptr;
  int status = 1;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->Load(file, STGM_READ))) {
    wchar_t text[MAX_PATH * 2] = {};
    link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
    PrintLine("target", text);
    text[0] = 0;
    link->GetWorkingDirectory(text, MAX_PATH * 2);
    PrintLine("folder", text);
    text[0] = 0;
    link->GetArguments(text, MAX_PATH * 2);
    PrintLine("args", text);
    status = 0;
  }
  if (persist) persist->Release();
  if (link) link->Release();
  CoUninitialize();
  return status;
}

bool WaitForFile(const wchar_t* marker) {
  const DWORD start = GetTickCount();
  while (GetFileAttributesW(marker) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - start > kUntilMs) return false;
    Sleep(50);
  }
  return true;
}

int FindWindowOf(const wchar_t* exe, const wchar_t* dir, const wchar_t* until) {
  PROCESS_INFORMATION pi{};
  if (!pk::test::StartWithoutOutput(exe, L"\"" + std::wstring(exe) + L"\"", dir, 0, pi)) {
    std::printf("not started: error %lu\n", GetLastError());
    return 1;
  }
  HWND found = nullptr;
  const DWORD start = GetTickCount();
  while (!found && GetTickCount() - start < kTimeoutMs && WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT)
    found = pk::test::FindTopLevel(pi.dwProcessId, kMainWindowClass, true);
  int status = 1;
  if (found) {
    wchar_t caption[128] = {};
    GetWindowTextW(found, caption, 128);
    PrintLine("window", caption);
    std::fflush(stdout);
    if (until && !WaitForFile(until)) std::printf("no %ls\n", until);
    PostMessageW(found, WM_CLOSE, 0, 0);
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, kTimeoutMs) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &code)) {
      std::printf("exit=%lu\n", code);
      status = code == 0 ? 0 : 1;
    }
  } else {
    std::printf("no main window\n");
  }
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return status;
}

int HoldFile(const wchar_t* file, const wchar_t* until) {
  // (A folder too.)
  HANDLE h =
      CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("not opened: error %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  const bool seen = WaitForFile(until);
  CloseHandle(h);
  return seen ? 0 : 1;
}

// The process and those it started: the uninstaller's pages are shown by the removal it runs.
std::set<DWORD> ProcessAndChildren(DWORD pid) {
  std::set<DWORD> pids{pid};
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return pids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ParentProcessID == pid) pids.insert(entry.th32ProcessID);
  CloseHandle(snapshot);
  return pids;
}

// Ticks the check boxes of a page whose text starts with `prefix`.
struct Tick {
  std::wstring prefix;
};
BOOL CALLBACK TickBox(HWND child, LPARAM lp) {
  const auto* tick = reinterpret_cast<const Tick*>(lp);
  if (pk::test::ClassOf(child) != L"Button" || !IsWindowVisible(child)) return TRUE;
  const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK;
  if (style != BS_AUTOCHECKBOX && style != BS_CHECKBOX) return TRUE;
  wchar_t text[256] = {};
  GetWindowTextW(child, text, 256);
  if (std::wstring(text).rfind(tick->prefix, 0) == 0 && SendMessageW(child, BM_GETCHECK, 0, 0) != BST_CHECKED) {
    PrintLine("ticked", text);
    std::fflush(stdout);
    SendMessageW(child, BM_CLICK, 0, 0);
  }
  return TRUE;
}

BOOL CALLBACK CollectDialog(HWND hwnd, LPARAM lp) {
  auto* found = reinterpret_cast<std::pair<std::set<DWORD>, std::vector<HWND>>*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (found->first.count(owner) && IsWindowVisible(hwnd) && pk::test::ClassOf(hwnd) == L"#32770")
    found->second.push_back(hwnd);
  return TRUE;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[2048] = {};
  GetWindowTextW(hwnd, text, 2048);
  return text;
}

int Drive(const wchar_t* exe, int argc, wchar_t** argv) {
  std::wstring commandLine = L"\"" + std::wstring(exe) + L"\"";
  for (int i = 0; i < argc; ++i) commandLine += L" " + std::wstring(argv[i]);
  PROCESS_INFORMATION pi{};
  if (!pk::test::StartWithoutOutput(exe, commandLine, nullptr, 0, pi)) {
    std::printf("not started: error %lu\n", GetLastError());
    return 1;
  }
  std::set<HWND> answered;
  DWORD lastClick = GetTickCount();
  std::wstring readyLabel;
  DWORD readySince = lastClick;
  // PK_PROBE_PAUSE_MS: how long each page stays before its button is pressed (for pictures).
  wchar_t pauseText[16] = {};
  const DWORD pause =
      GetEnvironmentVariableW(L"PK_PROBE_PAUSE_MS", pauseText, 16) ? wcstoul(pauseText, nullptr, 10) : 500;
  wchar_t tickText[64] = {};
  const Tick tick{GetEnvironmentVariableW(L"PK_PROBE_TICK", tickText, 64) ? tickText : L""};
  const DWORD start = GetTickCount();
  while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT && GetTickCount() - start < kUntilMs) {
    std::pair<std::set<DWORD>, std::vector<HWND>> found{ProcessAndChildren(pi.dwProcessId), {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&found));
    for (HWND w : found.second) {
      if (HWND text = GetDlgItem(w, 0xFFFF)) {  // a message box
        if (!answered.insert(w).second) continue;
        PrintLine("message", TextOf(text));
        std::fflush(stdout);
        if (pause > 500) Sleep(pause);
        PostMessageW(w, WM_COMMAND, GetDlgItem(w, IDYES) ? IDYES : IDOK, 0);
        continue;
      }
      HWND next = GetDlgItem(w, IDOK);
      const bool ready = next && IsWindowEnabled(w) && IsWindowVisible(next) && IsWindowEnabled(next);
      // The pause counts from when the page's button became ready (a page that worked a while,
      // as the progress page does, gets its pause too).
      const std::wstring label = ready ? TextOf(next) : L"";
      if (label != readyLabel) {
        readyLabel = label;
        readySince = GetTickCount();
      }
      if (ready && GetTickCount() - readySince > pause && GetTickCount() - lastClick > pause) {
        if (!tick.prefix.empty()) EnumChildWindows(w, TickBox, reinterpret_cast<LPARAM>(&tick));
        PrintLine("button", label);
        std::fflush(stdout);
        PostMessageW(next, BM_CLICK, 0, 0);
        lastClick = GetTickCount();
      }
    }
  }
  DWORD code = 1;
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
    std::printf("still running\n");
    TerminateProcess(pi.hProcess, 99);
  } else {
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("exit=%lu\n", code);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// The parent of the process that shows the program's main window.
int StartedBy() {
  HWND found = nullptr;
  const DWORD start = GetTickCount();
  while (!(found = FindWindowW(kMainWindowClass, nullptr)) && GetTickCount() - start < kTimeoutMs) Sleep(50);
  if (!found) {
    std::printf("no main window\n");
    return 1;
  }
  DWORD pid = 0, shell = 0;
  GetWindowThreadProcessId(found, &pid);
  HWND desktop = GetShellWindow();
  if (!desktop) desktop = FindWindowW(L"Shell_TrayWnd", nullptr);
  if (desktop) GetWindowThreadProcessId(desktop, &shell);
  DWORD parent = 0;
  std::wstring parentName;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == pid) parent = entry.th32ParentProcessID;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == parent) parentName = entry.szExeFile;
  CloseHandle(snapshot);
  PrintLine("parent", shell != 0 && parent == shell ? L"shell" : parentName);
  std::fflush(stdout);
  PostMessageW(found, WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (argc == 3 && verb == L"lnk") return ReadShortcut(argv[2]);
  if ((argc == 4 || argc == 5) && verb == L"window")
    return FindWindowOf(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  if (argc == 4 && verb == L"hold") return HoldFile(argv[2], argv[3]);
  if (argc >= 3 && verb == L"drive") return Drive(argv[2], argc - 3, argv + 3);
  if (argc == 2 && verb == L"started") return StartedBy();
  std::fputs(
      "usage: installer_probe lnk FILE.lnk | window EXE DIR [UNTIL] | hold FILE UNTIL | drive EXE [ARGS...] | "
      "started\n",
      stderr);
  return 2;
}
