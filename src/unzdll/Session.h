// One call of UnzDllExec: the conversation with the caller through the callback (Session.cpp)
// and the decompression into the caller's buffer (Inflate.cpp).
#pragma once

#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileAccess.h"
#include "unzdll/CompressedData.h"
#include "unzdll/KeptDirectory.h"
#include "unzdll/UnzDllApi.h"

namespace pk::unzdll::engine {

// Streamed data is read and produced in slices that stay in the cache between inflate and CRC;
// progress goes to the caller after every few of them.
inline constexpr size_t kSlice = size_t{256} << 10;
inline constexpr size_t kProgressStep = size_t{4} << 20;

// The Zip format's CRC-32, as zlib's crc32 computes it; libdeflate's uses carry-less
// multiplication where the processor has it.
inline uint32_t Crc32(uint32_t crc, const void* data, size_t n) { return libdeflate_crc32(crc, data, n); }

// The state of one call.
class Session {
 public:
  explicit Session(unzdll::ExtractParams& p) : p_(p) {}
  int32_t Run();

 private:
  // Each returns false once the caller has asked to stop.
  bool Send(int32_t type, int32_t number = 0, std::string_view text = {}, int32_t flag = 0);
  bool Diagnostic(const std::string& text) { return Send(unzdll::kMsgDiagnostic, 0, text); }
  int32_t Skip(int32_t reason, const std::string& why);
  int32_t Extract(const Entry& e, const InputFile& f, int64_t length);
  bool Decrypt(const Entry& e, unsigned char* header12, bool& ok);
  bool TryPassword(std::string_view password, const Entry& e, const unsigned char* header12) const;
  bool Inflate(const Entry& e, CompressedData& in, std::string& why);
  bool InflateWhole(const Entry& e, const unsigned char* in, size_t inLen, bool& damaged, std::string& why);
  bool InflateStream(const Entry& e, CompressedData& in, std::string& why);
  bool CopyStored(const Entry& e, CompressedData& in, std::string& why);
  bool CheckProduced(size_t total);
  bool Progress(size_t done);

  unzdll::ExtractParams& p_;
  unzdll::CallbackMessage m_{};
  bool stopped_ = false;
  size_t reported_ = 0;
  uint32_t crc_ = 0;
  std::string password_;
};

}  // namespace pk::unzdll::engine
