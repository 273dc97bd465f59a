// MappedRange on POSIX: mmap of the file's pages, read ahead as the inflater walks them.
#include <sys/mman.h>
#include <unistd.h>

#include "unzdll/MappedRange.h"

namespace pk::unzip {

// Maps whole pages around the wanted range and points data_ at its first byte, so unmapping must
// use view_ and viewSize_, which include the lead.
MappedRange::~MappedRange() {
  if (view_) munmap(view_, viewSize_);
}

bool MappedRange::Map(std::FILE* file, int64_t offset, size_t size) {
  if (view_ || size == 0 || offset < 0 || size > SIZE_MAX / 2) return false;
  const auto page = static_cast<int64_t>(sysconf(_SC_PAGESIZE));
  // mmap takes only page-aligned offsets: with 4096-byte pages, offset 10000 gives start 8192 and
  // lead 1808.
  const int64_t start = offset / page * page;
  const auto lead = static_cast<size_t>(offset - start);
  void* view = mmap(nullptr, lead + size, PROT_READ, MAP_PRIVATE, fileno(file), static_cast<off_t>(start));
  if (view == MAP_FAILED) return false;
  madvise(view, lead + size, MADV_SEQUENTIAL);
  madvise(view, lead + size, MADV_WILLNEED);
  view_ = view;
  viewSize_ = lead + size;
  data_ = static_cast<const unsigned char*>(view) + lead;
  size_ = size;
  return true;
}

}  // namespace pk::unzip
