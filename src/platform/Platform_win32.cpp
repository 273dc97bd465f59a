// Win32 twin of the platform services: the shell's delete, CreateProcess, the system clock,
// volumes, the OEM code page and run-time library loading.
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "platform/Platform.h"
#include "util/CodePage.h"
#include "util/Paths.h"
#include "util/WideText_win32.h"

namespace pk {
namespace {

// Keeps the system's critical-error boxes ("insert a disk") away for the lifetime of the object.
class ErrorModeScope {
 public:
  explicit ErrorModeScope(UINT mode) : previous_(SetErrorMode(mode)) {}
  ~ErrorModeScope() { SetErrorMode(previous_); }
  ErrorModeScope(const ErrorModeScope&) = delete;
  ErrorModeScope& operator=(const ErrorModeScope&) = delete;

 private:
  UINT previous_;
};

class Win32SystemServices final : public ISystemServices {
 public:
  bool DeleteFolderContents(const ConfinedTree& tree, const std::string& folder,
                            const std::string& progressTitle) override {
    // The shell deletes through a junction or a folder link, so the files of the folder it leads
    // to would go, outside the tree: a folder that is a link is refused, and every link inside
    // goes first, as a link, so that the shell meets none. A link that cannot go (a host's link
    // seen through a compatibility layer) keeps the shell away altogether.
    const TreeEntry there = tree.Inspect(WithoutTrailingDelim(folder));
    if (there != TreeEntry::Folder && there != TreeEntry::Missing) return false;
    if (!tree.RemoveLinksWithin(folder)) return false;
    std::wstring from = Wide(folder);
    if (!from.empty() && from.back() != L'\\') from += L'\\';
    from += L"*.*";
    from.push_back(L'\0');  // the list ends with a second NUL
    const std::wstring title = Wide(progressTitle);
    SHFILEOPSTRUCTW op{};
    op.hwnd = static_cast<HWND>(MainWindow());
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = 0;
    op.lpszProgressTitle = title.c_str();
    const int rc = SHFileOperationW(&op);
    return rc == 0 && !op.fAnyOperationsAborted;
  }

  unsigned StartProgram(const std::string& exe, const std::vector<std::string>& args) override {
    std::wstring commandLine = L"\"" + Wide(exe) + L"\"";
    for (const std::string& arg : args) commandLine += L" " + Wide(arg);
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWDEFAULT;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      return 33;
    }
    // The numbers WinExec would have given.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 2;
    if (error == ERROR_BAD_EXE_FORMAT) return 11;
    return error > 0 && error < 32 ? static_cast<unsigned>(error) : 31u;
  }

  TDateTime UtcNow() override {
    SYSTEMTIME st{};
    GetSystemTime(&st);
    DateParts parts;
    parts.year = st.wYear, parts.month = st.wMonth, parts.day = st.wDay;
    parts.hour = st.wHour, parts.minute = st.wMinute, parts.second = st.wSecond, parts.millisecond = st.wMilliseconds;
    return EncodeDateTime(parts);
  }

  unsigned DriveType(const std::string& root) override {
    ErrorModeScope mode(SEM_FAILCRITICALERRORS);
    return GetDriveTypeW(Wide(root).c_str());
  }

  bool VolumeLabel(const std::string& root, std::string& label) override {
    ErrorModeScope mode(SEM_FAILCRITICALERRORS);
    wchar_t buffer[256] = {};
    const BOOL ok = GetVolumeInformationW(Wide(root).c_str(), buffer, 256, nullptr, nullptr, nullptr, nullptr, 0);
    buffer[255] = L'\0';
    label = ok ? Narrow(buffer) : std::string();
    return ok != FALSE;
  }
};

}  // namespace

ISystemServices& SystemServices() {
  static Win32SystemServices services;
  return services;
}

std::string ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD len = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (len == 0) return {};
    if (len < buffer.size()) return Narrow(std::wstring_view(buffer.data(), len));
    buffer.resize(buffer.size() * 2);
  }
}

std::string OemToUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int len = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(len), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), len);
  return Narrow(wide);
}

void RestrictLibrarySearch() {
  // Looked up at run time: Windows 7 has it only with its update KB2533623; without it the
  // current folder at least leaves the search.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  SetDllDirectoryW(L"");
}

LibraryHandle LoadDynamicLibrary(const std::string& path) {
  ErrorModeScope mode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  return LoadLibraryW(Wide(path).c_str());
}

void* LibrarySymbol(LibraryHandle library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void FreeDynamicLibrary(LibraryHandle library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) {
    args.push_back(Narrow(wide[i]));
  }
  LocalFree(wide);
  return args;
}

void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace pk
