// Win32 twin of the console: the C runtime's descriptors and modes.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/Console.h"

namespace pk {

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

void WriteStandardOutputAsBytes() { _setmode(_fileno(stdout), _O_BINARY); }

void KeepStandardOutputErrors() {}

void UseUserMessageLanguage() {}

void KeepFileSizeErrors() {}

}  // namespace pk
