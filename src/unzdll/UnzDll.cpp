// The exported entry points of the unzip library UnzDll.
#include "unzdll/UnzDllApi.h"
#include "unzdll/Unzip.h"

#if defined(_WIN32)
#define PK_UNZ_EXPORT
#else
#define PK_UNZ_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

PK_UNZ_EXPORT int32_t PK_UNZ_CALL GetUnzDllVersion() { return pk::unzdll::engine::kVersion; }

PK_UNZ_EXPORT int32_t PK_UNZ_CALL UnzDllExec(pk::unzdll::ExtractParams* params) {
  return pk::unzdll::engine::Exec(params);
}

}  // extern "C"
