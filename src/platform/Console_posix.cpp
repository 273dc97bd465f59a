// POSIX twin of the console: isatty, and SIGPIPE and SIGXFSZ ignored.
#include <unistd.h>

#include <libintl.h>

#include <clocale>
#include <csignal>
#include <cstdio>

#include "platform/Console.h"

namespace pk {

bool StandardInputIsTerminal() { return isatty(fileno(stdin)) != 0; }

void WriteStandardOutputAsBytes() {}

void KeepStandardOutputErrors() { std::signal(SIGPIPE, SIG_IGN); }

void UseUserMessageLanguage() {
  // Only the messages: LC_ALL or LC_NUMERIC would change how numbers are written into files.
  std::setlocale(LC_MESSAGES, "");
  bind_textdomain_codeset("libc", "UTF-8");
}

void KeepFileSizeErrors() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace pk
