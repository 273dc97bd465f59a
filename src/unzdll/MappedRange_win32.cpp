// MappedRange on Windows: a read-only view of a file mapping. On the 32-bit build a large view
// may not find room beside the entry's buffer; the caller then reads in slices.
#include <io.h>
#include <windows.h>

#include "unzdll/MappedRange.h"

namespace pk::unzip {

MappedRange::~MappedRange() {
  if (view_) UnmapViewOfFile(view_);
}

bool MappedRange::Map(std::FILE* file, int64_t offset, size_t size) {
  if (view_ || size == 0 || offset < 0 || size > SIZE_MAX / 2) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return false;
  HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return false;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const int64_t granule = info.dwAllocationGranularity;
  const int64_t start = offset / granule * granule;
  const auto lead = static_cast<size_t>(offset - start);
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(static_cast<uint64_t>(start) >> 32),
                             static_cast<DWORD>(start & 0xFFFFFFFF), lead + size);
  CloseHandle(mapping);  // the view keeps the mapping alive
  if (!view) return false;
  view_ = view;
  viewSize_ = lead + size;
  data_ = static_cast<const unsigned char*>(view) + lead;
  size_ = size;
  return true;
}

}  // namespace pk::unzip
