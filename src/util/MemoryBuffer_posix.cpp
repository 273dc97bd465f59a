// POSIX twin of the run buffer's huge-page advice: madvise on Linux.
#include "util/MemoryBuffer.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace pk {

void AdviseHugePages(void* block, size_t bytes) {
#ifdef __linux__
  madvise(block, bytes, MADV_HUGEPAGE);
#else
  (void)block, (void)bytes;
#endif
}

bool HugePagesAdvised() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

}  // namespace pk
