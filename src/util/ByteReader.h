// A bounded little-endian reader over bytes in memory. A read past the end sets a sticky
// failure and yields zeros, so parsing code reads straight through and checks ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pk {

class ByteReader {
 public:
  ByteReader(const void* data, size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}

  uint8_t U8() { return static_cast<uint8_t>(Number(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Number(4)); }
  uint64_t U64() { return Number(8); }
  // The next n bytes in place; empty once the reader has failed.
  std::string_view Bytes(size_t n) {
    const unsigned char* p = Take(n);
    return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
  }
  // Copies the next n bytes; `out` is left as it was once the reader has failed.
  void Read(void* out, size_t n) {
    if (const unsigned char* p = Take(n)) std::memcpy(out, p, n);
  }
  void Skip(size_t n) { Take(n); }

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t left() const { return size_ - pos_; }

 private:
  const unsigned char* Take(size_t n) {
    if (!ok_ || size_ - pos_ < n) {
      ok_ = false;
      return nullptr;
    }
    const unsigned char* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  uint64_t Number(size_t width) {
    const unsigned char* p = Take(width);
    uint64_t v = 0;
    if (p)
      for (size_t i = width; i-- > 0;) v = (v << 8) | p[i];
    return v;
  }

  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace pk
