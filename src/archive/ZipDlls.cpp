// Process-wide state of the unzip library, loaded at run time through the platform layer.
#include "archive/ZipDlls.h"

#include <cstdint>

namespace pk::unzdll::loaded {
namespace {

// Touched only on the UI thread.
struct Libraries {
  LibraryHandle unzip = nullptr;
  UnzDllExecFn exec = nullptr;
  GetUnzDllVersionFn version = nullptr;
  LibraryHandle companion = nullptr;  // the compression library's slot; nothing loads it
};

Libraries& State() {
  static Libraries libraries;
  return libraries;
}

}  // namespace

LoadResult LoadUnzipLibrary(const std::string& path) {
  Libraries& s = State();
  if (s.unzip) return LoadResult::Loaded;
  LibraryHandle handle = LoadDynamicLibrary(path);
  if (!handle) return LoadResult::NotLoadable;
  auto exec = reinterpret_cast<UnzDllExecFn>(LibrarySymbol(handle, "UnzDllExec"));
  auto version = reinterpret_cast<GetUnzDllVersionFn>(LibrarySymbol(handle, "GetUnzDllVersion"));
  if (!exec || !version) {
    FreeDynamicLibrary(handle);
    return LoadResult::NotLoadable;
  }
  if (static_cast<uint32_t>(version()) < static_cast<uint32_t>(kLowestVersion)) {
    FreeDynamicLibrary(handle);
    return LoadResult::TooOld;
  }
  s.unzip = handle;
  s.exec = exec;
  s.version = version;
  return LoadResult::Loaded;
}

bool UnzipLoaded() { return State().unzip != nullptr; }

void UnloadLibraries() {
  Libraries& s = State();
  if (s.companion) FreeDynamicLibrary(s.companion);
  if (s.unzip) FreeDynamicLibrary(s.unzip);
  s = Libraries{};
}

UnzDllExecFn UnzDllExec() { return State().exec; }
GetUnzDllVersionFn GetUnzDllVersion() { return State().version; }

}  // namespace pk::unzdll::loaded
