// TZip: reads a Zip archive's central directory and extracts single entries into memory
// through the run-time loaded unzip library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/Volumes.h"
#include "platform/Platform.h"
#include "util/Errors.h"
#include "util/MemoryBuffer.h"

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
  uint16_t FileNameLength = 0, ExtraFieldLength = 0, FileCommentLength = 0, DiskNumberStart = 0, InternalAttributes = 0;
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

class InputFile;

namespace unzdll {
struct CallbackMessage;
struct ExtractParams;
}  // namespace unzdll

class TZip {
 public:
  using TNotifyEvent = std::function<void(TZip& sender)>;
  using TZEDBeginFileEvent = std::function<void(TZip& sender, const std::string& fileName, int32_t fileSize,
                                                int32_t batchCount, int32_t totalBytesInBatch)>;
  using TProgressEvent =
      std::function<void(TZip& sender, const std::string& fileName, int32_t bytesDone, int32_t totalBytes)>;
  using TZEDEndBatchEvent =
      std::function<void(TZip& sender, int32_t skippedCount, int32_t batchCount, int32_t totalBytesInBatch)>;

  TZip(IUserInterface& ui, ISystemServices& sys);
  ~TZip();  // unloads the unzip library
  TZip(const TZip&) = delete;
  TZip& operator=(const TZip&) = delete;

  // Reads the archive's directory; raises ZipException with the user-facing text, or FileError
  // when the archive cannot be opened for reading or the system cannot tell whether anything
  // stands at the path. A path at which nothing stands gets an empty archive when CreateMissing
  // is set: created only where nothing stands, never over anything.
  void OpenArchive(const std::string& path);
  int32_t EntryCount() const;
  TFileInfo GetEntry(int32_t index) const;      // raises "Ошибка диапазона индекса"
  const TFileInfo& Entry(int32_t index) const;  // the same without the copy; index must be valid
  void ClearEntries();

  const std::string& ArchivePath() const;
  const TEOCHInfo& EndRecord() const;
  bool NamesAreOem() const;
  int32_t ArchiveDataOffset() const;

  // Extraction of the single name in EntryNames into `buffer`; true only on success.
  // Raises ZipException when the library cannot be loaded or is too old, FileError when the
  // trace file cannot be created, and Exception for an entry of 2 GiB or more.
  bool ExtractToMemory(MemoryBuffer& buffer);

  // Loads the unzip library once per process; false when it is missing or lacks an entry
  // point, ZipException when its version is below 160.
  bool LoadUnzipLibrary();
  // Frees the process-wide library handles.
  static void UnloadLibraries();
  // The defaults of the parameter record that do not depend on the entry.
  void FillExtractParams(unzdll::ExtractParams& params);
  // Handles one message of the library; 0 lets it go on, -1 makes it stop.
  int32_t ExtractCallback(unzdll::CallbackMessage& message);

  bool Cancelled() const { return cancelled_; }
  const std::string& CurrentFileName() const { return currentFileName_; }
  int32_t BatchCount() const { return batchCount_; }
  int32_t BatchTotalBytes() const { return batchTotalBytes_; }
  int32_t BatchBytesDone() const { return batchBytesDone_; }
  int32_t SkippedCount() const { return skippedCount_; }
  // The last diagnostic text of the library during the last extraction (for the console).
  const std::string& LastLibraryMessage() const { return lastLibraryMessage_; }

  // The bits of OverwriteMode; bits 4 to 7 have no effect. The first three set the parameter
  // record's field of the same name, each only where no lower one is set (kOverwriteOlder
  // always); with none of them set, OverwriteAll is. An overwrite query is answered by the
  // library's flag that the existing file is older under kOverwriteOlder or
  // kOverwriteOlderNoAsk, else by the user under kOverwriteAsk, else with yes.
  static constexpr uint8_t kOverwriteOlder = 1 << 0;
  static constexpr uint8_t kOverwriteOlderNoAsk = 1 << 1;
  static constexpr uint8_t kOverwriteAlways = 1 << 2;
  static constexpr uint8_t kOverwriteAsk = 1 << 3;

  std::vector<std::string> EntryNames;
  std::string ArchivePassword;
  std::string LibraryFolder;
  uint8_t OverwriteMode = kOverwriteOlder;
  // An entry larger than this is refused before anything is allocated for it (0: no bound but
  // the 2 GiB of the record).
  uint64_t MaxEntrySize = 0;
  bool TraceEnabled = false;
  // Off for a caller that opens only an archive it has found: a missing one then fails to open.
  bool CreateMissing = true;
  bool ShowProgressDialog = true;
  TNotifyEvent OnContentsChanged;
  TZEDBeginFileEvent OnZEDBeginFileEvent;
  TProgressEvent OnZEDProgressEvent;
  TZEDEndBatchEvent OnZEDEndBatchEvent;
  TProgressEvent OnMergeProgress;  // never raised by this component
  TProgressEvent OnSpanProgress;   // never raised by this component

 private:
  struct State;
  void ReadDirectory();
  bool ReadCentralHeaders(InputFile& file);
  // Archive text (the end record's comment) by the names' code page. The name is the reader's
  // own from the start; the text it returns is UTF-8, as every text inside the program.
  std::string OemToAnsiText(std::string_view text) const;
  bool AskForDisk(int32_t wanted);
  // A question captioned with the application's title, as every box of the component is.
  MsgAnswer Ask(const std::string& text, MsgButtons buttons, MsgIcon icon, int defaultButton = 0);
  int32_t FindEntryIndex(const std::string& name);
  // The uncompressed size of entry `index`, 0 when there is nothing to extract; raises for a
  // size of 2 GiB or more and for one that the entry's data cannot produce.
  uint64_t SizeToExtract(int32_t index) const;
  void OpenTrace();
  // Calls the library with the record, the trace open while TraceEnabled; a failure inside
  // the callback is raised here once the library has returned.
  bool RunLibrary(unzdll::ExtractParams& params);
  // Runs one step of the callback. Inside the library's call a failure is kept for the caller
  // of ExtractToMemory and the library is asked to stop, since nothing may unwind through it.
  void RunGuarded(const std::function<void()>& step);
  void HandleMessage(unzdll::CallbackMessage& message);
  void AnswerPassword(unzdll::CallbackMessage& message);
  void AnswerCrcError(unzdll::CallbackMessage& message);
  void AnswerOverwrite(unzdll::CallbackMessage& message);

  IUserInterface& ui_;
  ISystemServices& sys_;
  State* state_;  // owned
  bool cancelled_ = false;
  std::string currentFileName_;
  int32_t batchCount_ = 0, batchTotalBytes_ = 0, batchBytesDone_ = 0, skippedCount_ = 0;
  std::string lastLibraryMessage_;
  std::FILE* trace_ = nullptr;
  bool inLibrary_ = false;
  std::exception_ptr callbackFailure_;
};

}  // namespace pk
