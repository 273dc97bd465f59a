// Traditional PKWARE encryption, the reader's side: the three keys that a password starts and
// every decrypted byte advances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pk::unzdll::engine {

class ZipCrypto {
 public:
  explicit ZipCrypto(std::string_view password);
  unsigned char Decrypt(unsigned char c);
  void Decrypt(unsigned char* p, size_t n);

 private:
  void Update(unsigned char c);
  uint32_t keys_[3] = {305419896u, 591751049u, 878082192u};
};

}  // namespace pk::unzdll::engine
