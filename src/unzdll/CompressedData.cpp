// An entry's compressed bytes: the ways of taking them.
#include "unzdll/CompressedData.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "util/MemoryBuffer.h"

namespace pk::unzdll::engine {
namespace {

// Compressed data up to this size is read into memory whole and inflated in one call; larger
// data is read in slices. It is never mapped: a file that another process shortens under a
// mapping ends the process with a signal (SIGBUS, or an in-page error on Windows) instead of
// a read error the caller can report.
constexpr uint64_t kReadWhole = uint64_t{64} << 20;
// From this size on the copy takes a block of its own, huge pages where the system gives them.
constexpr uint64_t kLargeCopy = uint64_t{1} << 20;

}  // namespace

void FreeCopy::operator()(unsigned char* block) const {
  if (large) FreeLargeBlock(block);
  else delete[] block;
}

const unsigned char* CompressedData::Whole() {
  if (whole_) return whole_;
  if (crypto_ || size_ > kReadWhole) return nullptr;
  const auto bytes = static_cast<size_t>(size_) + 1;
  if (size_ < kLargeCopy) {
    copy_ = {new (std::nothrow) unsigned char[bytes], FreeCopy{false}};
  } else {
    try {
      // Huge pages where the system gives them: one 4 KiB page fault per page of a large copy
      // would cost more than the inflate that follows.
      copy_ = {static_cast<unsigned char*>(AllocateLargeBlock(bytes)), FreeCopy{true}};
    } catch (const std::bad_alloc&) {
      copy_.reset();
    }
  }
  if (!copy_) return nullptr;  // read in slices instead
  if (Read(copy_.get(), static_cast<size_t>(size_)) != size_) return nullptr;
  whole_ = copy_.get();
  return whole_;
}

size_t CompressedData::Read(unsigned char* out, size_t max) {
  const auto n = static_cast<size_t>(std::min<uint64_t>(max, size_ - done_));
  if (n == 0) return 0;
  if (whole_) {
    std::memcpy(out, whole_ + done_, n);  // already decrypted
  } else {
    if (!f_.ReadAt(at_ + static_cast<int64_t>(done_), out, n)) return SIZE_MAX;
    if (crypto_) crypto_->Decrypt(out, n);
  }
  done_ += n;
  return n;
}

}  // namespace pk::unzdll::engine
