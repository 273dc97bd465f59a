// File access on Windows: a C stream opened with writes by others denied, positioned by
// _fseeki64, and views of a file mapping. On the 32-bit build a large view may not find room
// beside the entry's buffer; the caller then reads in slices.
#include <io.h>
#include <share.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/FileAccess.h"
#include "util/Helpers.h"
#include "util/WideText_win32.h"

namespace pk {

namespace {

std::FILE* Stream(intptr_t handle) { return reinterpret_cast<std::FILE*>(handle); }

}  // namespace

bool InputFile::Open(const std::string& path, int& error) {
  Close();
  std::FILE* f = _wfsopen(Wide(path).c_str(), L"rb", _SH_DENYWR);
  if (!f) {
    error = errno;
    return false;
  }
  // Every read is positioned and large or small on purpose; the stream's buffer would only copy.
  std::setvbuf(f, nullptr, _IONBF, 0);
  handle_ = reinterpret_cast<intptr_t>(f);
  path_ = path;
  return true;
}

void InputFile::Close() {
  if (IsOpen()) std::fclose(Stream(handle_));
  handle_ = kClosed;
  path_.clear();
}

int64_t InputFile::Size() const {
  if (!IsOpen() || _fseeki64(Stream(handle_), 0, SEEK_END) != 0) return -1;
  return _ftelli64(Stream(handle_));
}

bool InputFile::Stamp(uint64_t& size, int64_t& time) const {
  if (!IsOpen()) return false;
  std::error_code ec;
  const auto fsPath = FsPath(path_);
  size = std::filesystem::file_size(fsPath, ec);
  if (ec) return false;
  time = static_cast<int64_t>(std::filesystem::last_write_time(fsPath, ec).time_since_epoch().count());
  return !ec;
}

bool InputFile::ReadAt(int64_t position, void* out, size_t n) const {
  if (!IsOpen() || position < 0 || _fseeki64(Stream(handle_), position, SEEK_SET) != 0) return false;
  return n == 0 || std::fread(out, 1, n, Stream(handle_)) == n;
}

int64_t MappedRange::Granularity() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwAllocationGranularity;
}

void* MappedRange::MapPages(const InputFile& file, int64_t start, size_t length) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(Stream(file.handle_))));
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return nullptr;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(static_cast<uint64_t>(start) >> 32),
                             static_cast<DWORD>(start & 0xFFFFFFFF), length);
  CloseHandle(mapping);  // the view keeps the mapping alive
  return view;
}

void MappedRange::UnmapPages(void* view, size_t) { UnmapViewOfFile(view); }

std::FILE* OpenForWriting(const std::string& path) { return _wfopen(Wide(path).c_str(), L"wb"); }

}  // namespace pk
