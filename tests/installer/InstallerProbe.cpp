// Answers scripts/test-installer's questions about an installation under Wine.
//   installer_probe lnk FILE.lnk   prints "target=...", "folder=..." (working folder), "args=..."
//   installer_probe window EXE DIR starts EXE in DIR, waits for its main window, closes it
// Output is UTF-8; exit status 0 when the answer was found.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "ProgramWindows.h"

namespace {

constexpr wchar_t kMainWindowClass[] = L"Tevalon#Trainee";
constexpr DWORD kTimeoutMs = 20000;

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

int FindWindowOf(const wchar_t* exe, const wchar_t* dir) {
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"lnk") return ReadShortcut(argv[2]);
  if (argc == 4 && std::wstring(argv[1]) == L"window") return FindWindowOf(argv[2], argv[3]);
  std::fputs("usage: installer_probe lnk FILE.lnk | window EXE DIR\n", stderr);
  return 2;
}
