// An entry's compressed bytes: decryption and the ways of taking them.
#include "unzdll/EntryData.h"

#include <zlib.h>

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

uint32_t Crc(uint32_t crc, unsigned char b) {
  return static_cast<uint32_t>(crc32(crc ^ 0xFFFFFFFFu, &b, 1)) ^ 0xFFFFFFFFu;
}

}  // namespace

ZipCrypto::ZipCrypto(std::string_view password) {
  for (unsigned char c : password) Update(c);
}

unsigned char ZipCrypto::Decrypt(unsigned char c) {
  const uint16_t t = static_cast<uint16_t>(keys_[2] | 2);
  // Unsigned arithmetic: the product of two 16-bit values overflows an int.
  const auto plain = static_cast<unsigned char>(c ^ static_cast<unsigned char>((uint32_t{t} * (t ^ 1u)) >> 8));
  Update(plain);
  return plain;
}

void ZipCrypto::Decrypt(unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = Decrypt(p[i]);
}

void ZipCrypto::Update(unsigned char c) {
  keys_[0] = Crc(keys_[0], c);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = Crc(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
}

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
