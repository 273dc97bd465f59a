// Process-wide state of the unzip library: one handle and its entry points, shared by every TZip.
#pragma once

#include <string>

#include "unzdll/UnzDllApi.h"
#include "platform/Platform.h"

namespace pk::unzdll::loaded {

enum class LoadResult { Loaded, NotLoadable, TooOld };

// Loads the library at `path` unless one is loaded already. A library without either entry
// point, or with a version below kLowestVersion, is freed again. `path` is a full one (TZip's).
// POSIX: dlopen of `path` with .so for .dll, its needs found by ld.so; Windows: LoadLibraryW, its needs from System32.
LoadResult LoadUnzipLibrary(const std::string& path);
bool UnzipLoaded();
// Frees the companion library's handle (never loaded here) and the unzip library's.
void UnloadLibraries();

UnzDllExecFn UnzDllExec();
GetUnzDllVersionFn GetUnzDllVersion();

}  // namespace pk::unzdll::loaded
