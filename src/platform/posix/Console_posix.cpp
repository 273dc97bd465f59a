// POSIX twin of the console: isatty, and SIGPIPE ignored.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/Console.h"

namespace pk {

bool StandardInputIsTerminal() { return isatty(fileno(stdin)) != 0; }

void WriteStandardOutputAsBytes() {}

void KeepStandardOutputErrors() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace pk
