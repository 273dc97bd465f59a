// Exception types whose message is the text shown to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace pk {

// The line break inside a text shown to the user: a message, a question, a status, an
// exception's message.
inline constexpr char CR = '\r';

// Base of every exception the program reports to the user; what() is UTF-8 text.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened, created, read or written; the message is the
// platform's description of the failure and names the file where it can.
class FileError : public Exception {
 public:
  FileError(const std::string& message, int osError = 0) : Exception(message), osError_(osError) {}
  int OsError() const { return osError_; }

 private:
  int osError_;
};

}  // namespace pk
