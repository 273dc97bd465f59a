// A stand-in for the unzip library with a chosen version, whose extraction always answers 2.
#include "unzdll/UnzDllApi.h"

#if defined(_WIN32)
#define FAKE_EXPORT
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
FAKE_EXPORT int32_t PK_UNZ_CALL GetUnzDllVersion() { return FAKE_VERSION; }
FAKE_EXPORT int32_t PK_UNZ_CALL UnzDllExec(pk::unzdll::ExtractParams*) { return 2; }
}
