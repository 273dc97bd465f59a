// The engine of the unzip library UnzDll: extraction of one named entry into the caller's
// buffer, driven by the parameter record and answering through the callback.
#pragma once

#include <cstdint>

#include "unzdll/UnzDllApi.h"

namespace pk::unzdll::engine {

inline constexpr int32_t kVersion = 170;

// The whole of UnzDllExec: 1 only when the entry was extracted. Never throws.
int32_t Exec(unzdll::ExtractParams* params) noexcept;

// Drops the parsed directory kept from the last call (tests and the fuzzer use it).
void ForgetDirectory() noexcept;

}  // namespace pk::unzdll::engine
