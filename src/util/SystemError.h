// The operating system's error numbers as text for the user.
#pragma once

#include <string>

namespace pk {

// The platform's description of an OS error number (errno on POSIX, GetLastError on Windows),
// without a trailing full stop or line break, in the user's language: Windows asks for it so,
// POSIX gives it in the message language the program took from the environment, if any.
std::string SystemErrorText(int code);

// The error number of the calling thread's last failed OS call (errno, GetLastError).
int LastSystemError();

// Raises FileError "<what> "<path>". <the system's description>", keeping `code`. `what` is
// named in English ("Cannot create file", "Cannot write file", "Cannot open file", "Cannot read
// file", "Cannot open folder", "Cannot rename file", "Cannot delete file") and shown in Russian.
[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int code);
// The message ThrowFileError raises, for an error of another type.
std::string FileErrorText(const char* what, const std::string& path, int code);

}  // namespace pk
