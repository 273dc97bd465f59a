// POSIX twin of the console: isatty, and SIGPIPE and SIGXFSZ ignored.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/Console.h"

namespace pk {

bool StandardInputIsTerminal() { return isatty(fileno(stdin)) != 0; }

void WriteStandardOutputAsBytes() {}

void KeepStandardOutputErrors() { std::signal(SIGPIPE, SIG_IGN); }

void KeepFileSizeErrors() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace pk
