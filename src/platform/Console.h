// The console of the command-line program: what its standard input is and how its standard
// output takes bytes. Never fails.
#pragma once

namespace pk {

// True when standard input is a terminal, where a person can answer a question.
// POSIX: isatty; Windows: _isatty, true for any character device, the NUL device included.
bool StandardInputIsTerminal();

// Standard output passes bytes unchanged from now on (Windows would otherwise write LF as CR LF).
void WriteStandardOutputAsBytes();

// A failed write of standard output (a full disk, a closed pipe) becomes an error that the
// write reports, not the death of the process (by SIGPIPE on POSIX).
void KeepStandardOutputErrors();

// The system's error texts in the user's message language from now on (POSIX: the environment's
// LC_MESSAGES, in UTF-8; numbers keep the C conventions). Windows gives them so already.
void UseUserMessageLanguage();

// A write beyond the process's file-size limit fails with its error, which the writer reports,
// instead of ending the process (by SIGXFSZ on POSIX; Windows has no such limit).
void KeepFileSizeErrors();

}  // namespace pk
