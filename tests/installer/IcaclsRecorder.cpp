// Stands in for icacls.exe in scripts/test-installer's Wine prefix: Wine accepts every icacls
// command and keeps no access lists, so the test reads what the installer asked for instead.
// Appends its arguments, as one UTF-8 line, to the file named by PK_ICACLS_LOG; exits with 5
// (access denied) when they contain the text of PK_ICACLS_FAIL, else with 0.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// The command line after the program's own name, as the caller wrote it.
std::wstring Arguments() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

}  // namespace

int wmain() {
  const std::wstring args = Arguments();
  const std::wstring log = Environment(L"PK_ICACLS_LOG");
  if (!log.empty()) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, args.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string line(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, args.c_str(), -1, line.data(), n, nullptr, nullptr);
    line += '\n';
    FILE* out = _wfopen(log.c_str(), L"ab");
    if (!out || std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fclose(out) != 0) return 3;
  }
  const std::wstring fail = Environment(L"PK_ICACLS_FAIL");
  return !fail.empty() && args.find(fail) != std::wstring::npos ? 5 : 0;
}
