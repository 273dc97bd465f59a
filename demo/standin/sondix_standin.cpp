// A stand-in for the coding program "sondix.exe" in the demo installation: it only reports how
// it was started, on the console and as a line of sondix-calls.txt in its own folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#ifdef _WIN32
extern "C" __declspec(dllimport) unsigned long __stdcall GetModuleFileNameW(void* module, wchar_t* name,
                                                                            unsigned long size);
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
  std::ofstream log(OwnFolder(argv[0]) / "sondix-calls.txt", std::ios::app | std::ios::binary);
  log << line << "\n";
  return log ? 0 : 1;
}
