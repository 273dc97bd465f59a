// MemoryBuffer: the run's RunBuffer, which receives each staged configuration file and each
// extracted archive entry in turn.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pk {

// Storage for a large block that is filled soon after: aligned to a huge page and, on Linux,
// advised as huge pages, so that filling it costs a few page faults instead of one per 4 KiB.
// AllocateLargeBlock raises std::bad_alloc; FreeLargeBlock takes what it returned (or null).
void* AllocateLargeBlock(size_t bytes);
void FreeLargeBlock(void* block);
// Asks the system to back a block with huge pages; a hint only (Linux; nothing elsewhere).
void AdviseHugePages(void* block, size_t bytes);
// Whether that advice does anything here, so that a large block is worth its alignment.
bool HugePagesAdvised();
// Whether `bytes` are better taken as a large block: 1 MiB or more, where huge pages are advised.
bool WorthLargeBlock(size_t bytes);

// A standard allocator that takes large blocks where they are worth it: a container of many
// thousands of records filled at once otherwise pays a page fault for every 4 KiB it fills.
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
  T* allocate(size_t n) {
    if (!WorthLargeBlock(n * sizeof(T))) return std::allocator<T>().allocate(n);
    return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (!WorthLargeBlock(n * sizeof(T))) return std::allocator<T>().deallocate(p, n);
    FreeLargeBlock(p);
  }
  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const {
    return true;
  }
};

// A growable byte buffer with a read position. Growing it leaves the new bytes uninitialised,
// so the first touch of a large entry happens while it is written, not in an extra
// zero-filling pass; on Linux large buffers are advised as huge pages.
class MemoryBuffer {
 public:
  MemoryBuffer() = default;
  ~MemoryBuffer();
  MemoryBuffer(const MemoryBuffer&) = delete;
  MemoryBuffer& operator=(const MemoryBuffer&) = delete;

  const char* data() const { return data_; }
  char* data() { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_ ? data_ : "", size_}; }
  std::string str() const { return std::string(view()); }

  // Sets the size; bytes kept are unchanged, bytes added are uninitialised. Raises
  // std::bad_alloc when the storage cannot grow.
  void SetSize(size_t size);
  // Size 0, position 0; the storage is kept for the next entry.
  void Clear() {
    size_ = 0;
    position = 0;
  }

  size_t position = 0;

 private:
  void Release();

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace pk
