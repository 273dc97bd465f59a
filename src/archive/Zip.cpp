// TZip: the archive component. Reads the central directory of a Zip archive and extracts
// single entries into memory through the run-time loaded unzip library.
#include "archive/Zip.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "unzdll/UnzDllApi.h"
#include "archive/ZipDlls.h"
#include "platform/FileAccess.h"
#include "util/CodePage.h"
#include "util/Helpers.h"
#include "zipformat/ZipFormat.h"
#include "zipformat/ZipNames.h"

namespace pk {

using namespace zipformat;

// ---------------------------------------------------------------------------------------------
// Directory storage

namespace {

// Storage for the directory's records: on Linux a directory of many thousands of entries
// otherwise pays a page fault for every 4 KiB of records it fills.
template <typename T>
struct DirectoryAllocator {
  using value_type = T;
  DirectoryAllocator() = default;
  template <typename U>
  DirectoryAllocator(const DirectoryAllocator<U>&) {}
  static bool Large(size_t n) {
#ifdef __linux__
    return n * sizeof(T) >= (size_t{1} << 20);
#else
    (void)n;
    return false;
#endif
  }
  T* allocate(size_t n) {
    if (!Large(n)) return std::allocator<T>().allocate(n);
    return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (!Large(n)) return std::allocator<T>().deallocate(p, n);
    FreeLargeBlock(p);
  }
  template <typename U>
  bool operator==(const DirectoryAllocator<U>&) const {
    return true;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Path and volume routines

std::string SlashesToBackslashes(std::string_view text) { return ToPlatformSeparators(std::string(text), kPathDelim); }

std::string WithTrailingBackslash(const std::string& text) {
  if (text.empty() || text.back() == kPathDelim) return text;
  return text + kPathDelim;
}

std::string ExtractFileDrive(const std::string& path) {
#ifdef _WIN32
  auto isDelim = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.size() >= 2 && isDelim(path[0]) && isDelim(path[1])) {
    // "\\server\share": up to the separator after the share name.
    size_t parts = 0, i = 2;
    for (; i < path.size(); ++i)
      if (isDelim(path[i]) && ++parts == 2) break;
    return path.substr(0, i);
  }
  return {};
#else
  return !path.empty() && path[0] == '/' ? std::string("/") : std::string();
#endif
}

unsigned DriveTypeOfFile(ISystemServices& sys, const std::string& path) {
  if (path.empty()) return kDriveNoRootDir;
  return sys.DriveType(WithTrailingBackslash(ExtractFileDrive(path)));
}

bool VolumeLabelOf(ISystemServices& sys, const std::string& drive, std::string& label) {
  label.clear();
  std::string found;
  if (!sys.VolumeLabel(WithTrailingBackslash(drive), found)) return false;
  label = found.substr(0, found.find('\0'));
  return true;
}

namespace {

// Delphi-style integer parsing of a short label field; false when it is not an integer.
bool ParseInt(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

}  // namespace

int32_t SpannedDiskNumber(ISystemServices& sys, const std::string& archivePath) {
  if (!FileExists(archivePath) || DriveTypeOfFile(sys, archivePath) != kDriveRemovable) return 0;
  std::string label;
  if (!VolumeLabelOf(sys, ExtractFileDrive(archivePath), label)) return 0;
  if (label.compare(0, 8, "PKBACK# ") != 0) return 0;
  int32_t number = 0;
  return ParseInt(label.size() > 8 ? std::string_view(label).substr(8, 3) : std::string_view(), number) ? number : 0;
}

// ---------------------------------------------------------------------------------------------
// TZip state

struct TZip::State {
  std::string archivePath;
  bool namesAreOem = false;
  std::vector<TFileInfo, DirectoryAllocator<TFileInfo>> entries;
  TEOCHInfo endRecord;
  int32_t archiveDataOffset = 0;
  std::string rawComment;
  ArchiveEnd end;
  // Folded name -> index of the first entry with that name; built on the first extraction.
  std::unordered_map<std::string, int32_t> nameIndex;
  bool nameIndexBuilt = false;
};

namespace {

const std::string kTitle(kApplicationTitle);

std::string NotNormalZip(const std::string& path) { return "\"" + path + "\"\nне является нормальным Zip архивом."; }

InputFile OpenArchiveFile(const std::string& path) {
  InputFile file;
  int err = 0;
  if (!file.Open(path, err))
    throw FileError("Невозможно открыть файл \"" + path + "\". " + std::generic_category().message(err), err);
  return file;
}

std::string Format1(const char* pattern, const std::string& value) {
  std::string out(pattern);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

std::string FormatD(const char* pattern, int32_t value) {
  std::string out(pattern);
  const size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(value));
  return out;
}

int32_t ClampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, state

TZip::TZip(IUserInterface& ui, ISystemServices& sys) : ui_(ui), sys_(sys), state_(new State) {}

TZip::~TZip() {
  UnloadLibraries();
  delete state_;
}

int32_t TZip::EntryCount() const { return static_cast<int32_t>(state_->entries.size()); }

TFileInfo TZip::GetEntry(int32_t index) const {
  if (index < 0 || index >= EntryCount()) throw ZipException("Ошибка диапазона индекса");
  return state_->entries[static_cast<size_t>(index)];
}

const TFileInfo& TZip::Entry(int32_t index) const { return state_->entries.at(static_cast<size_t>(index)); }

void TZip::ClearEntries() {
  state_->entries.clear();
  state_->nameIndex.clear();
  state_->nameIndexBuilt = false;
}

const std::string& TZip::ArchivePath() const { return state_->archivePath; }
const TEOCHInfo& TZip::EndRecord() const { return state_->endRecord; }
bool TZip::NamesAreOem() const { return state_->namesAreOem; }
int32_t TZip::ArchiveDataOffset() const { return state_->archiveDataOffset; }

std::string TZip::OemToAnsiText(std::string_view text) const { return DecodeText(text, false, state_->namesAreOem); }

// ---------------------------------------------------------------------------------------------
// Reading the directory

void TZip::OpenArchive(const std::string& path) {
  State& s = *state_;
  ArchivePassword.clear();
  s.namesAreOem = false;
  s.endRecord = TEOCHInfo{};
  s.endRecord.Signature = kEndSignature;
  s.endRecord.EndRecordPosition = -1;
  s.archiveDataOffset = 0;
  ClearEntries();
  s.archivePath = path;
  if (!path.empty()) {
    // A relative path is checked on the drive of the current directory.
    std::string absolute = path;
    std::error_code ec;
    const auto abs = std::filesystem::absolute(FsPath(path), ec);
    if (!ec) {
      const auto u8 = abs.u8string();
      absolute.assign(reinterpret_cast<const char*>(u8.data()), u8.size());
    }
    std::string label;
    if (!VolumeLabelOf(sys_, ExtractFileDrive(absolute), label))
      throw ZipException("Нет доступа к выбранному устройству!");
    if (!FileExists(path)) {
      std::FILE* f = OpenForWriting(path);
      if (!f) throw ZipException(Format1("Невозможно создать \n\"%s\"", path));
      unsigned char empty[kEndRecordSize] = {0x50, 0x4B, 0x05, 0x06};
      std::fwrite(empty, 1, sizeof empty, f);
      std::fclose(f);
    }
    ReadDirectory();
  }
  if (OnContentsChanged) OnContentsChanged(*this);
}

bool TZip::AskForDisk(int32_t wanted) {
  while (SpannedDiskNumber(sys_, state_->archivePath) != wanted) {
    const std::string text =
        FormatD("Вставьте [ Диск %d ] архива Zip в дисковод\nпрежде чем нажать [ OK ] для продолжения ...", wanted);
    if (ui_.Ask(text, kTitle, MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok) return false;
  }
  return true;
}

void TZip::ReadDirectory() {
  State& s = *state_;
  ClearEntries();
  if (s.archivePath.empty()) return;
  InputFile file = OpenArchiveFile(s.archivePath);
  int64_t position;
  while (true) {
    FileSource source(file);
    if (FindEndRecord(source, position) == EndSearch::Found) break;
    file.Close();
    const int32_t disk = SpannedDiskNumber(sys_, s.archivePath);
    if (disk == 0) throw ZipException(NotNormalZip(s.archivePath));
    const std::string text = FormatD(
        "Это [ Диск %d ] многотомного архива Zip.\nВставьте последний диск архива Zip прежде чем нажать [ OK ] для "
        "продолжения...",
        disk);
    if (ui_.Ask(text, kTitle, MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok) return;
    file = OpenArchiveFile(s.archivePath);
  }
  // Positions are 32-bit: an end record beyond 2 GiB belongs to an archive this reader cannot describe.
  if (position > INT32_MAX) throw ZipException(NotNormalZip(s.archivePath));
  s.endRecord.EndRecordPosition = static_cast<int32_t>(position);
  FileSource source(file);
  if (!ReadArchiveEnd(source, position, s.end)) throw ZipException(NotNormalZip(s.archivePath));
  TEOCHInfo& e = s.endRecord;
  const zipformat::EndRecord& record = s.end.Record;
  e.Signature = kEndSignature;
  e.ThisDisk = record.ThisDisk;
  e.DirectoryStartDisk = record.DirectoryStartDisk;
  e.EntriesOnThisDisk = record.EntriesOnThisDisk;
  e.TotalEntries = record.TotalEntries;
  e.DirectorySize = record.DirectorySize;
  e.DirectoryOffset = record.DirectoryOffset;
  e.CommentLength = record.CommentLength;
  if (e.ThisDisk > 1000 || e.DirectoryStartDisk > 1000) throw ZipException(NotNormalZip(s.archivePath));
  s.rawComment = ReadEndComment(source, record);
  e.Comment = OemToAnsiText(s.rawComment);
  if (s.end.Entries() == 0) return;
  if (e.DirectoryStartDisk != e.ThisDisk) {
    // Labels count disks from 1, the end record from 0.
    file.Close();
    if (!AskForDisk(e.DirectoryStartDisk + 1)) return;
    file = OpenArchiveFile(s.archivePath);
  }
  if (!ReadCentralHeaders(file)) {
    ClearEntries();
    throw ZipException("Ошибка чтения CentralFileHeader.");
  }
  // Now that the first header has decided the code page, the comment follows the same rule.
  e.Comment = OemToAnsiText(s.rawComment);
}

bool TZip::ReadCentralHeaders(InputFile& file) {
  State& s = *state_;
  const TEOCHInfo& e = s.endRecord;
  FileSource source(file);
  const int64_t fileSize = source.Size();
  DirectoryPlace place;
  if (!LocateDirectory(s.end, place)) return false;
  const uint64_t total = std::min<uint64_t>(place.Entries, INT32_MAX);
  s.archiveDataOffset = ClampToInt32(fileSize);
  // A count the file cannot hold is not trusted for reserving memory.
  s.entries.reserve(
      static_cast<size_t>(std::min<uint64_t>(total, static_cast<uint64_t>(fileSize) / kCentralHeaderSize)));
  // A spanned archive's directory goes on at the start of the next disk, which the user inserts.
  auto nextDisk = [&]() -> ByteSource* {
    if (!place.Spanned) return nullptr;
    const int32_t disk = SpannedDiskNumber(sys_, s.archivePath);
    if (disk == 0 || disk > e.ThisDisk) return nullptr;
    file.Close();
    if (!AskForDisk(disk + 1)) return nullptr;
    file = OpenArchiveFile(s.archivePath);
    return &source;
  };
  DirectoryStream stream(source, place.Start, nextDisk);
  const bool complete = ReadCentralDirectory(stream, total, s.namesAreOem, [&](const CentralHeader& h) {
    TFileInfo& info = s.entries.emplace_back();
    info.Signature = kCentralSignature;
    info.VersionMadeBy = h.VersionMadeBy;
    info.VersionNeeded = h.VersionNeeded;
    info.Flags = h.Flags;
    info.CompressionMethod = h.CompressionMethod;
    info.ModTime = h.ModTime;
    info.ModDate = h.ModDate;
    info.Crc32 = h.Crc32;
    info.CompressedSize = h.CompressedSize;
    info.UncompressedSize = h.UncompressedSize;
    info.FileNameLength = h.FileNameLength;
    info.ExtraFieldLength = h.ExtraFieldLength;
    info.FileCommentLength = h.FileCommentLength;
    info.DiskNumberStart = h.DiskNumberStart;
    info.InternalAttributes = h.InternalAttributes;
    info.ExternalAttributes = h.ExternalAttributes;
    info.LocalHeaderOffset = h.LocalHeaderOffset;
    info.Encrypted = (h.Flags & kFlagEncrypted) != 0;
    info.FileName = EntryName(h, s.namesAreOem);
    info.ExtraField.assign(h.ExtraField);
    info.FileComment = EntryComment(h, s.namesAreOem);
    const auto offset = static_cast<int32_t>(info.LocalHeaderOffset);
    if (offset < s.archiveDataOffset) s.archiveDataOffset = offset;
  });
  if (!complete) return false;
  if (!place.Spanned && fileSize > s.archiveDataOffset) {
    s.archiveDataOffset =
        static_cast<int32_t>(static_cast<uint32_t>(s.archiveDataOffset) + static_cast<uint32_t>(place.Shift));
  } else {
    s.archiveDataOffset = 0;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Extraction

bool TZip::LoadUnzipLibrary() {
  const std::string path =
      LibraryFolder.empty() ? std::string("UnzDll.dll") : WithTrailingBackslash(LibraryFolder) + "UnzDll.dll";
  switch (ZipDlls::LoadUnzipLibrary(path)) {
    case ZipDlls::LoadResult::Loaded:
      return true;
    case ZipDlls::LoadResult::NotLoadable:
      return false;
    case ZipDlls::LoadResult::TooOld:
      throw ZipException("Ошибка версии ZipDll.dll или UnzDll.dll");
  }
  return false;
}

void TZip::UnloadLibraries() { ZipDlls::UnloadLibraries(); }

namespace {

int32_t PK_UNZ_CALL ExtractCallbackEntry(unzdll::CallbackMessage* message) {
  if (!message || !message->Caller) return -1;
  try {
    return static_cast<TZip*>(message->Caller)->ExtractCallback(*message);
  } catch (...) {
    return -1;  // nothing may unwind through the library
  }
}

}  // namespace

void TZip::FillExtractParams(unzdll::ExtractParams& p) {
  const unsigned mode = OverwriteMode;
  p.Caller = this;
  p.Version = unzdll::kLowestVersion;
  p.Callback = &ExtractCallbackEntry;
  p.OverwriteAlways = (mode & 4) && !(mode & 3) ? -1 : 0;
  p.Reserved40 = -1;
  p.OverwriteOlder = (mode & 1) ? -1 : 0;
  p.OverwriteOlderNoAsk = (mode & 2) && !(mode & 1) ? -1 : 0;
  p.OverwriteAll = (mode & 7) == 0 ? -1 : 0;
  p.Reserved104 = 3;
  p.Reserved144 = 7;
}

int32_t TZip::FindEntryIndex(const std::string& name) {
  State& s = *state_;
  if (!s.nameIndexBuilt) {
    s.nameIndex.reserve(s.entries.size());
    for (size_t i = 0; i < s.entries.size(); ++i)
      s.nameIndex.emplace(FoldCase(s.entries[i].FileName), static_cast<int32_t>(i));
    s.nameIndexBuilt = true;
  }
  const auto it = s.nameIndex.find(FoldCase(name));
  return it == s.nameIndex.end() ? -1 : it->second;
}

bool TZip::ExtractToMemory(MemoryBuffer& buffer) {
  State& s = *state_;
  cancelled_ = false;
  lastLibraryMessage_.clear();
  if (s.entries.empty() || EntryNames.size() != 1) return false;
  if (s.endRecord.ThisDisk != 0) {
    ui_.Ask(
        "Нельзя Добавить, Удалить или Извлечь из многотомного архива Zip...\nСлейте предварительно этот архив Zip на "
        "жестком диске.",
        kTitle, MsgButtons::Ok, MsgIcon::Information);
    return false;
  }
  if (!LoadUnzipLibrary()) throw ZipException("Невозможно загрузить \"UnzDll.dll\".");

  auto params = std::make_unique<unzdll::ExtractParams>();
  std::memset(params.get(), 0, sizeof(unzdll::ExtractParams));
  FillExtractParams(*params);
  if (!ArchivePassword.empty()) params->Password = ArchivePassword.c_str();
  params->ArchivePath = s.archivePath.c_str();
  params->NameCount = 1;
  const std::string name = EntryNames.front();
  auto names = std::make_unique<unzdll::ExtractName>();
  std::memset(names.get(), 0, sizeof(unzdll::ExtractName));
  names->Name = name.c_str();
  params->Names = names.get();

  const int32_t index = FindEntryIndex(name);
  EntrySizes sizes;
  if (index >= 0) {
    const TFileInfo& e = s.entries[static_cast<size_t>(index)];
    sizes = ResolveSizes(e.CompressedSize, e.UncompressedSize, e.LocalHeaderOffset, e.ExtraField);
  }
  const uint64_t size = sizes.Uncompressed;
  if (size >= 0x80000000u) throw Exception("Ошибка проверки диапазона");
  if (index < 0 || size == 0) return false;
  // A size the data cannot produce is refused before it is allocated: a damaged or hostile
  // directory must not make the program take gigabytes for a few bytes of data.
  const TFileInfo& entry = s.entries[static_cast<size_t>(index)];
  if (!SizeIsPossible(entry.CompressionMethod, entry.Encrypted, sizes))
    throw ZipException("\"" + entry.FileName + "\" поврежден: размер " + std::to_string(size) +
                       " байт не может быть получен из " + std::to_string(sizes.Compressed) + " байт сжатых данных.");
  try {
    buffer.SetSize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    throw ZipException("Недостаточно памяти для извлечения \"" + entry.FileName + "\" (" + std::to_string(size) +
                       " байт).");
  }
  params->ToMemory = -1;
  params->Buffer = buffer.data();
  params->BufferSize = static_cast<int32_t>(size);

  struct TraceCloser {
    std::FILE*& f;
    ~TraceCloser() {
      if (f) std::fclose(f);
      f = nullptr;
    }
  } traceCloser{trace_};
  if (TraceEnabled) {
    std::string tracePath = ExecutablePath();
    const size_t dot = tracePath.find_last_of('.');
    const size_t delim = tracePath.find_last_of(kPathDelim);
    if (dot != std::string::npos && (delim == std::string::npos || dot > delim)) tracePath.resize(dot);
    tracePath += ".trace";
    trace_ = OpenForWriting(tracePath);
    if (!trace_) {
      const int err = errno;
      throw FileError("Невозможно создать файл \"" + tracePath + "\". " + std::generic_category().message(err), err);
    }
  }
  callbackFailure_ = nullptr;
  inLibrary_ = true;
  const int32_t rc = ZipDlls::UnzDllExec()(params.get());
  inLibrary_ = false;
  EntryNames.clear();
  if (callbackFailure_) {
    std::exception_ptr failure = callbackFailure_;
    callbackFailure_ = nullptr;
    std::rethrow_exception(failure);
  }
  return rc == 1;
}

int32_t TZip::ExtractCallback(unzdll::CallbackMessage& message) {
  if (!cancelled_) {
    if (inLibrary_) {
      try {
        HandleMessage(message);
      } catch (...) {
        // Kept for the caller of the library; the library is asked to stop.
        if (!callbackFailure_) callbackFailure_ = std::current_exception();
        cancelled_ = true;
      }
    } else {
      HandleMessage(message);
    }
  }
  const int32_t result = cancelled_ ? -1 : 0;
  if (inLibrary_) {
    try {
      ui_.ProcessMessages();
    } catch (...) {
      if (!callbackFailure_) callbackFailure_ = std::current_exception();
      cancelled_ = true;
    }
  } else {
    ui_.ProcessMessages();
  }
  return result;
}

void TZip::HandleMessage(unzdll::CallbackMessage& m) {
  switch (m.MessageType) {
    case unzdll::kMsgBeginFile:
      currentFileName_ = unzdll::MessageText(m);
      if (OnZEDBeginFileEvent) OnZEDBeginFileEvent(*this, currentFileName_, m.Number, batchCount_, batchTotalBytes_);
      break;
    case unzdll::kMsgProgress:
      batchBytesDone_ = ClampToInt32(static_cast<int64_t>(batchBytesDone_) + m.Number);
      if (OnZEDProgressEvent) OnZEDProgressEvent(*this, currentFileName_, m.Number, batchTotalBytes_);
      break;
    case unzdll::kMsgEndBatch:
      if (OnZEDEndBatchEvent) OnZEDEndBatchEvent(*this, skippedCount_, batchCount_, batchTotalBytes_);
      break;
    case unzdll::kMsgDiagnostic: {
      const std::string text = unzdll::MessageText(m);
      if (!text.empty()) lastLibraryMessage_ = text;
      if (trace_ && !text.empty()) {
        std::fwrite(text.data(), 1, text.size(), trace_);
        std::fwrite("\r\n", 1, 2, trace_);
      }
      break;
    }
    case unzdll::kMsgFileCount:
      batchCount_ = m.Number;
      break;
    case unzdll::kMsgTotalBytes:
      batchTotalBytes_ = m.Number;
      batchBytesDone_ = 0;
      skippedCount_ = 0;
      break;
    case unzdll::kMsgPassword: {
      const std::string entry = unzdll::MessageText(m);
      const std::string prompt = m.Number == 3 ? Format1("Для \"%s\" требуется новый пароль", entry)
                                               : std::string("Неверный пароль, поробуйте еще ...");
      std::string answer = ui_.AskPassword(prompt);
      if (!answer.empty()) {
        // The field holds 511 bytes and the NUL; a longer password is cut at a character boundary
        // and simply fails as a wrong one.
        size_t n = std::min<size_t>(answer.size(), sizeof m.Text - 1);
        while (n > 0 && n < answer.size() && (static_cast<unsigned char>(answer[n]) & 0xC0) == 0x80) --n;
        std::memcpy(m.Text, answer.data(), n);
        m.Text[n] = '\0';
        std::fill(answer.begin(), answer.end(), '\0');
        m.Flag = 1;
        if (m.Number > 0) --m.Number;
      } else {
        if (ui_.Ask("Поскольку пароль не был введен, файл не будет извлечен...\nПродолжить извлечение других файлов?",
                    kTitle, MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
          cancelled_ = true;
        m.Flag = 0;
        m.Number = 0;
      }
      break;
    }
    case unzdll::kMsgCrcError: {
      const std::string entry = unzdll::MessageText(m);
      switch (ui_.Ask(Format1("\"%s\" может быть поврежден (ошибка CRC).\nИзвлечь его? ...", entry), kTitle,
                      MsgButtons::YesNoCancel, MsgIcon::Question, 1)) {
        case MsgAnswer::Yes:
          m.Flag = 1;
          break;
        case MsgAnswer::No:
          m.Flag = 0;
          break;
        default:
          cancelled_ = true;
          break;
      }
      break;
    }
    case unzdll::kMsgOverwrite: {
      const unsigned mode = OverwriteMode;
      const bool older = (m.Flag & 1) != 0;
      if ((mode & (1 | 2 | 8)) == 0) {
        m.Number = 1;
      } else if (mode & (1 | 2)) {
        m.Number = older ? 1 : 0;
      } else {
        const std::string file = unzdll::MessageText(m);
        const MsgAnswer a =
            older ? ui_.Ask(Format1("\"%s\" старее упакованного файла.\nПерезаписать этот файл? ...", file), kTitle,
                            MsgButtons::YesNoCancel, MsgIcon::Information, 0)
                  : ui_.Ask(Format1("\"%s\" новее или такой же как упакованный файл.\nВы действительно хотите "
                                    "перезаписать его? ...",
                                    file),
                            kTitle, MsgButtons::YesNoCancel, MsgIcon::Stop, 1);
        m.Number = a == MsgAnswer::Yes ? 1 : 0;
        if (a != MsgAnswer::Yes && a != MsgAnswer::No) cancelled_ = true;
      }
      break;
    }
    case unzdll::kMsgSkipped:
      ++skippedCount_;
      break;
    default:
      break;
  }
}

}  // namespace pk
