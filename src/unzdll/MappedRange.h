// A read-only view of a byte range of an open file, for handing a whole compressed stream to
// the inflater without copying it: the pages are the file's own (the system's cache), so the
// process holds no memory of its own for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace pk::unzip {

class MappedRange {
 public:
  MappedRange() = default;
  ~MappedRange();
  MappedRange(const MappedRange&) = delete;
  MappedRange& operator=(const MappedRange&) = delete;

  // Maps `size` bytes from `offset` of the open file; false when the platform cannot (the
  // caller then reads the range in slices). The range must lie within the file.
  bool Map(std::FILE* file, int64_t offset, size_t size);
  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* view_ = nullptr;  // the mapping, from the granule in front of `offset`
  size_t viewSize_ = 0;
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace pk::unzip
