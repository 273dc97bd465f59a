// Reading a file by whole tasks: open it for reading, take its size and its stamp, and read
// bytes at a position. No system type appears here; the Win32 and
// POSIX twins implement what differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pk {

// An existing regular file open for reading. Its own name is never followed (a link there is
// refused), nothing is waited for (a pipe, a device or a socket is refused at once). Others may
// read it meanwhile but, where the platform can deny it, not write, rename or delete it.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;

  // Opens `path` (UTF-8), closing what was open; false with the error number (an errno value)
  // when it cannot be opened.
  // POSIX: O_NOFOLLOW|O_NONBLOCK, others may still write; Windows: reads shared alone, refused while another writes.
  bool Open(const std::string& path, int& error);
  void Close();
  bool IsOpen() const { return handle_ != kClosed; }
  // What the open file is: its volume and number.
  struct Identity {
    uint64_t volume = 0, number = 0;
    bool operator==(const Identity&) const = default;
  };
  Identity Which() const { return identity_; }
  // True when `path` names the file `which` itself, its name not followed.
  static bool Names(const std::string& path, Identity which);
  // Whether a file held open keeps its name and the folders above it from being swapped while
  // another reader opens it by its path: Windows' sharing does; a POSIX descriptor pins nothing.
  static bool PinsItsName();

  // The length in bytes; -1 when it cannot be taken.
  int64_t Size() const;
  // The size and the modification time: what tells an unchanged file. False when they cannot
  // be taken.
  // POSIX: st_mtim in nanoseconds since 1970; Windows: the last write's FILETIME, 100 ns since 1601. For comparing.
  bool Stamp(uint64_t& size, int64_t& time) const;
  // False unless all n bytes at `position` were read.
  bool ReadAt(int64_t position, void* out, size_t n) const;

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;  // the twin's: a descriptor, or a HANDLE
  std::string path_;
  Identity identity_;
};

// Creates `path` (UTF-8) for writing, emptied if it exists; null with errno set on failure.
std::FILE* OpenForWriting(const std::string& path);

}  // namespace pk
