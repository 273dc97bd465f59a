// Windows twin of the run buffer's huge-page advice: large pages there need a privilege that
// the program does not ask for, so the advice is nothing.
#include "util/MemoryBuffer.h"

namespace pk {

void AdviseHugePages(void*, size_t) {}

bool HugePagesAdvised() { return false; }

}  // namespace pk
