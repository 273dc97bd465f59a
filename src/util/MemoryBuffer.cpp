// The run's buffer: uninitialised growth, huge-page alignment for large entries.
#include "util/MemoryBuffer.h"

#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace pk {
namespace {

// Below this size the default alignment does; above it the storage is aligned to a huge page,
// so that the kernel can back it with 2 MiB pages and the first touch costs a few faults.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeThreshold = size_t{4} << 20;
constexpr std::align_val_t kSmallAlign{64};
constexpr std::align_val_t kHugeAlign{kHugePage};

}  // namespace

MemoryBuffer::~MemoryBuffer() {
  if (data_) ::operator delete(data_, capacity_ >= kHugeThreshold ? kHugeAlign : kSmallAlign);
}

void MemoryBuffer::SetSize(size_t size) {
  if (size <= capacity_) {
    size_ = size;
    return;
  }
  const bool huge = size >= kHugeThreshold;
  size_t capacity = huge ? (size + kHugePage - 1) / kHugePage * kHugePage : size;
  auto* fresh = static_cast<char*>(::operator new(capacity, huge ? kHugeAlign : kSmallAlign));
#ifdef __linux__
  if (huge) madvise(fresh, capacity, MADV_HUGEPAGE);
#endif
  if (size_) std::memcpy(fresh, data_, size_);
  if (data_) ::operator delete(data_, capacity_ >= kHugeThreshold ? kHugeAlign : kSmallAlign);
  data_ = fresh;
  capacity_ = capacity;
  size_ = size;
}

}  // namespace pk
