// Reading a file by whole tasks: open it for reading, take its size and its stamp, read bytes
// at a position, and view a byte range in place. No system type appears here; the Win32 and
// POSIX twins implement what differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pk {

// An existing file open for reading. Others may read it meanwhile but, where the platform can
// deny it, not write it.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;

  // Opens `path` (UTF-8), closing what was open; false with the error number (an errno value)
  // when it cannot be opened.
  bool Open(const std::string& path, int& error);
  void Close();
  bool IsOpen() const { return handle_ != kClosed; }

  // The length in bytes; -1 when it cannot be taken.
  int64_t Size() const;
  // The size and the modification time: what tells an unchanged file. False when they cannot
  // be taken.
  bool Stamp(uint64_t& size, int64_t& time) const;
  // False unless all n bytes at `position` were read.
  bool ReadAt(int64_t position, void* out, size_t n) const;

 private:
  friend class MappedRange;
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;  // the twin's: a descriptor, or a C stream
  std::string path_;
};

// A read-only view of a byte range of an open file, for handing a whole compressed stream to
// the inflater without copying it: the pages are the file's own (the system's cache), so the
// process holds no memory of its own for them.
class MappedRange {
 public:
  MappedRange() = default;
  ~MappedRange();
  MappedRange(const MappedRange&) = delete;
  MappedRange& operator=(const MappedRange&) = delete;

  // Maps `size` bytes from `offset` of the open file; false when the platform cannot (the
  // caller then reads the range in slices). The range must lie within the file.
  bool Map(const InputFile& file, int64_t offset, size_t size);
  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  // The twins' part: the granule a view must start on, and the view itself.
  static int64_t Granularity();
  static void* MapPages(const InputFile& file, int64_t start, size_t length);
  static void UnmapPages(void* view, size_t length);

  void* view_ = nullptr;  // the mapping, from the granule in front of the range
  size_t viewSize_ = 0;
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

// Creates `path` (UTF-8) for writing, emptied if it exists; null with errno set on failure.
std::FILE* OpenForWriting(const std::string& path);

}  // namespace pk
