// The portable part of file access: an open file's ownership.
#include "platform/FileAccess.h"

#include <utility>

namespace pk {

InputFile::~InputFile() { Close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), path_(std::move(other.path_)), identity_(other.identity_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kClosed);
    path_ = std::move(other.path_);
    identity_ = other.identity_;
  }
  return *this;
}

}  // namespace pk
