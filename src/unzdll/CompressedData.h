// An entry's compressed bytes as the inflater takes them: decrypted where the entry is
// encrypted, and whole where that is cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/FileAccess.h"
#include "unzdll/ZipCrypto.h"

namespace pk::unzdll::engine {

// Frees a whole copy of compressed data: a small one from the heap, a large one as a large block.
struct FreeCopy {
  bool large = false;
  void operator()(unsigned char* block) const;
};

// The compressed bytes of an entry, taken in order: whole (read into memory, when the data is
// not encrypted and not too large), or in slices read and decrypted on demand. Only reads: a
// file shortened meanwhile gives a read error, never a signal.
class CompressedData {
 public:
  CompressedData(const InputFile& f, int64_t at, uint64_t size, ZipCrypto* crypto)
      : f_(f), at_(at), size_(size), crypto_(crypto) {}
  // The whole stream at once, or null when it cannot be had that way (encrypted, too large, or
  // unreadable); the caller then reads it in slices.
  const unsigned char* Whole();
  uint64_t size() const { return size_; }
  // Starts again from the first byte (a second pass over data the first one found damaged).
  void Rewind() { done_ = 0; }
  // Reads the next at most `max` bytes into `out`; 0 at the end, SIZE_MAX on a read error.
  size_t Read(unsigned char* out, size_t max);
  uint64_t left() const { return size_ - done_; }

 private:
  const InputFile& f_;
  int64_t at_;
  uint64_t size_, done_ = 0;
  ZipCrypto* crypto_;
  const unsigned char* whole_ = nullptr;
  std::unique_ptr<unsigned char, FreeCopy> copy_;
};

}  // namespace pk::unzdll::engine
