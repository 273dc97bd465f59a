// Archive bytes held in memory as the Zip format pipeline's source, for the tests and the fuzzer:
// no file between the bytes and the reader, and a count of the reads it made.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "zipformat/ZipFormat.h"

namespace pk::test {

class MemorySource : public zipformat::ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  int64_t Size() override { return sizeless ? -1 : static_cast<int64_t>(bytes_.size()); }
  bool ReadAt(int64_t position, void* out, size_t n) override {
    ++reads;
    if (failReads || position < 0 || static_cast<uint64_t>(position) > bytes_.size() ||
        bytes_.size() - static_cast<size_t>(position) < n)
      return false;
    if (n > 0) std::memcpy(out, bytes_.data() + position, n);
    return true;
  }

  int reads = 0;
  bool sizeless = false;   // Size() cannot be taken
  bool failReads = false;  // every read fails, as on a device error

 private:
  std::string bytes_;
};

}  // namespace pk::test
