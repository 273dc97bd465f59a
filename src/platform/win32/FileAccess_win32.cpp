// File access on Windows: a C stream opened with writes by others denied, positioned by
// _fseeki64.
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

std::FILE* OpenForWriting(const std::string& path) { return _wfopen(Wide(path).c_str(), L"wb"); }

}  // namespace pk
