// TZip: reads a Zip archive's central directory and extracts single entries into memory
// through the run-time loaded unzip library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "util/Errors.h"

namespace pk {

// Raised with the user-facing text for every failure of the archive component.
class ZipException : public Exception {
 public:
  using Exception::Exception;
};

// One archive entry in memory: its central header fields, then the decoded texts.
struct TFileInfo {
  uint32_t Signature = 0;
  uint16_t VersionMadeBy = 0, VersionNeeded = 0, Flags = 0, CompressionMethod = 0, ModTime = 0, ModDate = 0;
  uint32_t Crc32 = 0, CompressedSize = 0, UncompressedSize = 0;
  uint16_t FileNameLength = 0, ExtraFieldLength = 0, FileCommentLength = 0, DiskNumberStart = 0,
           InternalAttributes = 0;
  uint32_t ExternalAttributes = 0, LocalHeaderOffset = 0;
  bool Encrypted = false;
  std::string FileName;     // UTF-8, folder parts separated by the platform's separator
  std::string ExtraField;   // raw bytes
  std::string FileComment;  // UTF-8
};

// The end-of-central-directory record in memory.
struct TEOCHInfo {
  uint32_t Signature = 0;
  uint16_t ThisDisk = 0, DirectoryStartDisk = 0, EntriesOnThisDisk = 0, TotalEntries = 0;
  uint32_t DirectorySize = 0, DirectoryOffset = 0;
  uint16_t CommentLength = 0;
  std::string Comment;
  int32_t EndRecordPosition = 0;
};

// A growable byte buffer with a read position (the run's RunBuffer).
struct MemoryBuffer {
  std::string bytes;
  size_t position = 0;
  void Clear() { bytes.clear(); position = 0; }
};

class TZip {
 public:
  TZip(IUserInterface& ui, ISystemServices& sys);
  ~TZip();  // unloads the unzip library
  TZip(const TZip&) = delete;
  TZip& operator=(const TZip&) = delete;

  // Reads the archive's directory; raises ZipException with the user-facing text.
  void OpenArchive(const std::string& path);
  int32_t EntryCount() const;
  TFileInfo GetEntry(int32_t index) const;  // raises "Ошибка диапазона индекса"
  void ClearEntries();

  const std::string& ArchivePath() const;
  const TEOCHInfo& EndRecord() const;
  bool NamesAreOem() const;
  int32_t ArchiveDataOffset() const;

  // Extraction of the single name in EntryNames into `buffer`; true only on success.
  bool ExtractToMemory(MemoryBuffer& buffer);

  std::vector<std::string> EntryNames;
  std::string ArchivePassword;
  std::string LibraryFolder;
  uint8_t OverwriteMode = 1;
  bool TraceEnabled = false;
  bool ShowProgressDialog = true;
  std::function<void(TZip&)> OnContentsChanged;

 private:
  struct State;
  State* state_;  // owned; the implementation is free to reshape it
};

}  // namespace pk
