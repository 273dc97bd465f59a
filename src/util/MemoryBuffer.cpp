// The run's buffer: uninitialised growth, huge-page alignment for large entries.
#include "util/MemoryBuffer.h"

#include <cstring>
#include <new>

namespace pk {
namespace {

// Below this size the default alignment does; above it the storage is aligned to a huge page,
// so that the kernel can back it with 2 MiB pages and the first touch costs a few faults.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeThreshold = size_t{4} << 20;
constexpr size_t kLargeBlockWorth = size_t{1} << 20;
constexpr std::align_val_t kSmallAlign{64};
constexpr std::align_val_t kHugeAlign{kHugePage};

}  // namespace

void* AllocateLargeBlock(size_t bytes) {
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = ::operator new(rounded, kHugeAlign);
  AdviseHugePages(block, rounded);
  return block;
}

void FreeLargeBlock(void* block) {
  if (block) ::operator delete(block, kHugeAlign);
}

bool WorthLargeBlock(size_t bytes) { return bytes >= kLargeBlockWorth && HugePagesAdvised(); }

MemoryBuffer::~MemoryBuffer() { Release(); }

void MemoryBuffer::Release() {
  if (capacity_ >= kHugeThreshold) FreeLargeBlock(data_);
  else if (data_) ::operator delete(data_, kSmallAlign);
}

void MemoryBuffer::SetSize(size_t size) {
  if (size <= capacity_) {
    size_ = size;
    return;
  }
  const bool huge = size >= kHugeThreshold;
  const size_t capacity = huge ? (size + kHugePage - 1) / kHugePage * kHugePage : size;
  auto* fresh = static_cast<char*>(huge ? AllocateLargeBlock(capacity) : ::operator new(capacity, kSmallAlign));
  if (size_) std::memcpy(fresh, data_, size_);
  Release();
  data_ = fresh;
  capacity_ = capacity;
  size_ = size;
}

}  // namespace pk
