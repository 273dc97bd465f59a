// The portable part of file access: an open file's ownership, and where a view of a byte
// range starts.
#include "platform/FileAccess.h"

#include <utility>

namespace pk {

InputFile::~InputFile() { Close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), path_(std::move(other.path_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kClosed);
    path_ = std::move(other.path_);
  }
  return *this;
}

MappedRange::~MappedRange() {
  if (view_) UnmapPages(view_, viewSize_);
}

bool MappedRange::Map(const InputFile& file, int64_t offset, size_t size) {
  if (view_ || !file.IsOpen() || size == 0 || offset < 0 || size > SIZE_MAX / 2) return false;
  // A view begins on a granule of the system's; the range lies `lead` bytes into it.
  const int64_t granule = Granularity();
  const int64_t start = offset / granule * granule;
  const auto lead = static_cast<size_t>(offset - start);
  void* view = MapPages(file, start, lead + size);
  if (!view) return false;
  view_ = view;
  viewSize_ = lead + size;
  data_ = static_cast<const unsigned char*>(view) + lead;
  size_ = size;
  return true;
}

}  // namespace pk
