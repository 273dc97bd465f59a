// Fuzzes the raw sounding header reader: known layouts read and write back byte for byte,
// everything else is refused with an exception.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "prepare/ArmRawFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  pk::StgHeader header;
  try {
    pk::ParseStgHeader(file, header);
  } catch (const pk::Exception&) {
    return 0;
  }
  if (size != 166 && size != 186) __builtin_trap();
  const std::string back = pk::StgFileBytes(header);
  if (back.size() != size) __builtin_trap();
  if (back != file) __builtin_trap();
  return 0;
}
