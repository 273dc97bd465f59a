// POSIX twin of the platform services: silent deletion, posix_spawn, clock_gettime, dlopen.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Platform.h"
#include "util/CodePage.h"

extern char** environ;

namespace pk {
namespace {

// Programs we started and have not reaped yet; finished ones are collected at the next start,
// so that a long-lived caller does not gather zombies and nothing ever waits for a child.
std::vector<pid_t> gChildren;

void ReapFinishedChildren() {
  std::erase_if(gChildren, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

class PosixSystemServices final : public ISystemServices {
 public:
  bool DeleteFolderContents(const ConfinedTree& tree, const std::string& folder, const std::string&) override {
    return tree.DeleteContents(folder);
  }

  unsigned StartProgram(const std::string& exe, const std::vector<std::string>& args) override {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ReapFinishedChildren();
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc == 0) {
      gChildren.push_back(pid);
      return 33;
    }
    return rc > 0 && rc < 32 ? static_cast<unsigned>(rc) : 31u;
  }

  TDateTime UtcNow() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Whole milliseconds, the resolution of the Windows clock the date-times come from.
    const int64_t ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    return 25569.0 + static_cast<double>(ms) / 86400000.0;  // 25569: 1 January 1970
  }

  unsigned DriveType(const std::string& root) override {
    struct stat st {};
    return !root.empty() && ::stat(root.c_str(), &st) == 0 ? kDriveFixed : kDriveNoRootDir;
  }

  bool VolumeLabel(const std::string& root, std::string& label) override {
    label.clear();
    return !root.empty() && ::access(root.c_str(), R_OK) == 0;
  }
};

bool EndsWithDll(const std::string& name) {
  return name.size() >= 4 && AsciiUpper(name.substr(name.size() - 4)) == ".DLL";
}

}  // namespace

ISystemServices& SystemServices() {
  static PosixSystemServices services;
  return services;
}

std::string ExecutablePath() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string OemToUtf8(std::string_view bytes) { return Cp866ToUtf8(bytes); }

LibraryHandle LoadDynamicLibrary(const std::string& path) {
  std::string name = path;
  if (EndsWithDll(name)) name = name.substr(0, name.size() - 4) + ".so";
  if (name.find('/') == std::string::npos) {
    const std::string exe = ExecutablePath();
    const size_t slash = exe.rfind('/');
    if (slash != std::string::npos) {
      if (void* handle = ::dlopen((exe.substr(0, slash + 1) + name).c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    }
  }
  return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void RestrictLibrarySearch() {}

void* LibrarySymbol(LibraryHandle library, const char* name) { return library ? ::dlsym(library, name) : nullptr; }

void FreeDynamicLibrary(LibraryHandle library) {
  if (library) ::dlclose(library);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8Console() {}

}  // namespace pk
