// Traditional PKWARE decryption.
#include "unzdll/ZipCrypto.h"

#include <zlib.h>

namespace pk::unzdll::engine {
namespace {

uint32_t Crc(uint32_t crc, unsigned char b) {
  // zlib's crc32 inverts the register on entry and again on exit; the two XORs undo both, leaving
  // the bare one-byte step on the key.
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
  // The keys advance on the plaintext, so bytes must be decrypted once each and in stream order.
  Update(plain);
  return plain;
}

void ZipCrypto::Decrypt(unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = Decrypt(p[i]);
}

void ZipCrypto::Update(unsigned char c) {
  // Each key feeds on the one updated just before it, so these steps cannot be reordered.
  keys_[0] = Crc(keys_[0], c);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = Crc(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
}

}  // namespace pk::unzdll::engine
