// A stand-in for the coding program "sondix.exe" in the demo installation: it reports how it
// was started as a line of sondix-calls.txt in its own folder and on the console, and on
// Windows in a small window, so that a trainee trying the demo sees the coder start.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

std::filesystem::path OwnFolder(const char* argv0) {
  std::error_code ec;
#ifdef _WIN32
  (void)argv0;
  wchar_t buffer[32768];
  const unsigned long n = GetModuleFileNameW(nullptr, buffer, 32768);
  return std::filesystem::path(std::wstring(buffer, n)).parent_path();
#else
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.parent_path();
#endif
}

std::string Utf8(const std::filesystem::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

#ifdef _WIN32
// The caption the demo's tests look for.
constexpr wchar_t kCaption[] =
    L"Sondix \u2014 \u0434\u0435\u043c\u043e\u043d\u0441\u0442\u0440\u0430\u0446\u0438\u044f";

std::wstring Wide(const std::string& utf8) {
  std::wstring w(utf8.size(), L'\0');
  w.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(),
                                                   static_cast<int>(w.size()))));
  return w;
}

// The switches as the command line gave them, whatever the system's code page.
std::wstring WideSwitches() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring switches;
  for (int i = 1; args && i < count; ++i) switches += (i > 1 ? L" " : L"") + std::wstring(args[i]);
  if (args) LocalFree(args);
  return switches;
}

void ShowWindowWithTheCall(bool logged) {
  std::error_code ec;
  const std::wstring text =
      Wide(
          "Это демонстрационная замена программы кодирования Sondix: настоящая программа здесь не "
          "установлена, и данные примера не кодируются.\r\n\r\nЗапущена с ключами:  ") +
      WideSwitches() + Wide("\r\nТекущая папка:  ") + std::filesystem::current_path(ec).wstring() +
      Wide(logged ? "\r\n\r\nЗапуск записан в файл sondix-calls.txt рядом с этой программой."
                  : "\r\n\r\nЗаписать запуск в файл sondix-calls.txt не удалось.");
  MessageBoxW(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string switches;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) switches += ' ';
    switches += argv[i];
  }
  std::error_code ec;
  const std::string cwd = Utf8(std::filesystem::current_path(ec));
  const std::string line = "switches: " + switches + "\tcurrent folder: " + cwd;

  std::printf("STAND-IN for sondix.exe (demo installation, not the real coding program)\n%s\n", line.c_str());
  bool logged = false;
  {
    std::ofstream log(OwnFolder(argv[0]) / "sondix-calls.txt", std::ios::app | std::ios::binary);
    log << line << "\n";
    logged = static_cast<bool>(log);
  }
#ifdef _WIN32
  ShowWindowWithTheCall(logged);
#endif
  return logged ? 0 : 1;
}
