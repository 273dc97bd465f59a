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

#include "archive/UnzDllApi.h"
#include "archive/ZipDlls.h"
#include "archive/ZipFile.h"
#include "util/CodePage.h"
#include "util/Helpers.h"

namespace pk {

using namespace zipfile;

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
  Zip64End zip64;
  // Folded name -> index of the first entry with that name; built on the first extraction.
  std::unordered_map<std::string, int32_t> nameIndex;
  bool nameIndexBuilt = false;
};

namespace {

const std::string kTitle(kApplicationTitle);

std::string NotNormalZip(const std::string& path) { return "\"" + path + "\"\nне является нормальным Zip архивом."; }

struct FileCloser {
  std::FILE*& file;
  ~FileCloser() {
    if (file) std::fclose(file);
    file = nullptr;
  }
};

std::FILE* OpenArchiveFile(const std::string& path) {
  std::FILE* f = OpenForReading(path);
  if (!f) {
    const int err = errno;
    throw FileError("Невозможно открыть файл \"" + path + "\". " + std::generic_category().message(err), err);
  }
  std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return f;
}

// The position of the end record, the stream left there; -1 when there is none.
int64_t FindEndRecord(std::FILE* f) {
  const int64_t size = FileLength(f);
  if (size < kEndRecordSize) return -1;
  unsigned char tail[kEndRecordSize];
  if (!SeekTo(f, size - kEndRecordSize) || !ReadExact(f, tail, sizeof tail)) return -1;
  if (Get32(tail) == kEndSignature) {
    SeekTo(f, size - kEndRecordSize);
    return size - kEndRecordSize;
  }
  const int64_t n = std::min<int64_t>(size, kEndScanWindow);
  std::unique_ptr<unsigned char[]> buf(new unsigned char[static_cast<size_t>(n)]);
  if (!SeekTo(f, size - n) || !ReadExact(f, buf.get(), static_cast<size_t>(n))) return -1;
  for (int64_t i = n - kEndRecordSize; i >= 0; --i) {
    if (Get32(buf.get() + i) == kEndSignature) {
      SeekTo(f, size - n + i);
      return size - n + i;
    }
  }
  return -1;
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

// Whether the data can produce the declared size: stored data is exactly the entry (behind the
// 12-byte encryption header when encrypted); deflate cannot expand beyond 1032 to 1 (a 258-byte
// match coded in two bits). Other methods are left to the library, which refuses them.
bool SizeIsPossible(uint16_t method, bool encrypted, const EntrySizes& sizes) {
  const uint64_t header = encrypted ? 12 : 0;
  const uint64_t data = sizes.compressed >= header ? sizes.compressed - header : 0;
  if (method == 0) return sizes.compressed >= header && data == sizes.uncompressed;
  if (method == 8)
    return sizes.uncompressed / kDeflateMaxExpansion + (sizes.uncompressed % kDeflateMaxExpansion != 0) <= data;
  return true;
}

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

std::string TZip::OemToAnsiText(std::string_view text) const {
  return DecodeText(text, false, state_->namesAreOem, [](std::string_view raw) { return OemToUtf8(raw); });
}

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
  std::FILE* file = OpenArchiveFile(s.archivePath);
  FileCloser closer{file};
  int64_t position;
  while ((position = FindEndRecord(file)) < 0) {
    std::fclose(file);
    file = nullptr;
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
  unsigned char rec[kEndRecordSize];
  if (!ReadExact(file, rec, sizeof rec)) throw ZipException(NotNormalZip(s.archivePath));
  TEOCHInfo& e = s.endRecord;
  e.Signature = Get32(rec);
  e.ThisDisk = Get16(rec + 4);
  e.DirectoryStartDisk = Get16(rec + 6);
  e.EntriesOnThisDisk = Get16(rec + 8);
  e.TotalEntries = Get16(rec + 10);
  e.DirectorySize = Get32(rec + 12);
  e.DirectoryOffset = Get32(rec + 16);
  e.CommentLength = Get16(rec + 20);
  // A Zip64 record in front of the end record holds the real values (the classic record may
  // only carry markers), and the directory ends where that record begins.
  if (!ReadZip64End(file, position, s.zip64)) s.zip64 = Zip64End{};
  if (s.zip64.position >= 0) {
    if (e.ThisDisk == 0xFFFF) e.ThisDisk = static_cast<uint16_t>(std::min<uint32_t>(s.zip64.thisDisk, 0xFFFF));
    if (e.DirectoryStartDisk == 0xFFFF)
      e.DirectoryStartDisk = static_cast<uint16_t>(std::min<uint32_t>(s.zip64.directoryStartDisk, 0xFFFF));
    if (e.ThisDisk != 0) s.zip64 = Zip64End{};
  }
  if (e.ThisDisk > 1000 || e.DirectoryStartDisk > 1000) throw ZipException(NotNormalZip(s.archivePath));
  if (!SeekTo(file, static_cast<int64_t>(position) + kEndRecordSize)) throw ZipException(NotNormalZip(s.archivePath));
  s.rawComment.assign(e.CommentLength, '\0');
  if (!ReadExact(file, s.rawComment.data(), s.rawComment.size())) s.rawComment.clear();
  e.Comment = OemToAnsiText(s.rawComment);
  if ((s.zip64.position >= 0 ? s.zip64.entries : e.TotalEntries) == 0) return;
  if (e.DirectoryStartDisk != e.ThisDisk) {
    // Labels count disks from 1, the end record from 0.
    std::fclose(file);
    file = nullptr;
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

namespace {

// Sequential reads of the directory out of a large buffer: one read call per many headers
// instead of several per header. A header with its three fields fits in the buffer.
class DirectoryReader {
 public:
  explicit DirectoryReader(std::FILE* file) : file_(file), buffer_(new unsigned char[kCapacity]) {}
  // The next n bytes, or null when the file ends first.
  const unsigned char* Take(size_t n) {
    if (end_ - next_ < n) {
      std::memmove(buffer_.get(), buffer_.get() + next_, end_ - next_);
      end_ -= next_;
      next_ = 0;
      end_ += std::fread(buffer_.get() + end_, 1, kCapacity - end_, file_);
      if (end_ < n) return nullptr;
    }
    const unsigned char* p = buffer_.get() + next_;
    next_ += n;
    return p;
  }
  // Goes on in another file (another disk of a spanned archive), from its current position.
  void Restart(std::FILE* file) {
    file_ = file;
    next_ = end_ = 0;
  }

 private:
  static constexpr size_t kCapacity = size_t{512} << 10;
  std::FILE* file_;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t next_ = 0, end_ = 0;
};

}  // namespace

bool TZip::ReadCentralHeaders(std::FILE*& file) {
  State& s = *state_;
  const TEOCHInfo& e = s.endRecord;
  const bool spanned = e.ThisDisk != 0;
  const int64_t fileSize = FileLength(file);
  int64_t directoryEnd = e.EndRecordPosition;
  uint64_t total = e.TotalEntries, directorySize = e.DirectorySize, directoryOffset = e.DirectoryOffset;
  if (s.zip64.position >= 0) {
    directoryEnd = s.zip64.position;
    total = std::min<uint64_t>(s.zip64.entries, INT32_MAX);
    directorySize = s.zip64.directorySize;
    directoryOffset = s.zip64.directoryOffset;
  }
  if (directorySize > static_cast<uint64_t>(INT64_MAX / 2) || directoryOffset > static_cast<uint64_t>(INT64_MAX / 2))
    return false;
  const int64_t start =
      spanned ? static_cast<int64_t>(directoryOffset) : directoryEnd - static_cast<int64_t>(directorySize);
  if (!SeekTo(file, start)) return false;
  s.archiveDataOffset = ClampToInt32(fileSize);
  // A count the file cannot hold is not trusted for reserving memory.
  s.entries.reserve(
      static_cast<size_t>(std::min<uint64_t>(total, static_cast<uint64_t>(fileSize) / kCentralHeaderSize)));
  DirectoryReader reader(file);
  for (uint64_t i = 0; i < total; ++i) {
    const unsigned char* h;
    while (!(h = reader.Take(kCentralHeaderSize))) {
      if (!spanned) return false;
      const int32_t disk = SpannedDiskNumber(sys_, s.archivePath);
      if (disk == 0 || disk > e.ThisDisk) return false;
      std::fclose(file);
      file = nullptr;
      if (!AskForDisk(disk + 1)) return false;
      file = OpenArchiveFile(s.archivePath);
      reader.Restart(file);
    }
    if (Get32(h) != kCentralSignature) return false;
    if (i == 0) s.namesAreOem = HostNamesAreOem(Get16(h + 4));
    TFileInfo& info = s.entries.emplace_back();
    info.Signature = Get32(h);
    info.VersionMadeBy = Get16(h + 4);
    info.VersionNeeded = Get16(h + 6);
    info.Flags = Get16(h + 8);
    info.CompressionMethod = Get16(h + 10);
    info.ModTime = Get16(h + 12);
    info.ModDate = Get16(h + 14);
    info.Crc32 = Get32(h + 16);
    info.CompressedSize = Get32(h + 20);
    info.UncompressedSize = Get32(h + 24);
    info.FileNameLength = Get16(h + 28);
    info.ExtraFieldLength = Get16(h + 30);
    info.FileCommentLength = Get16(h + 32);
    info.DiskNumberStart = Get16(h + 34);
    info.InternalAttributes = Get16(h + 36);
    info.ExternalAttributes = Get32(h + 38);
    info.LocalHeaderOffset = Get32(h + 42);
    info.Encrypted = (info.Flags & 1) != 0;
    const bool utf8 = (info.Flags & 0x0800) != 0;
    auto oem = [](std::string_view r) { return OemToUtf8(r); };
    // The three fields follow the header; on a spanned archive they do not cross a disk.
    const size_t fields = size_t{info.FileNameLength} + info.ExtraFieldLength + info.FileCommentLength;
    const unsigned char* f = reader.Take(fields);
    if (!f) return false;
    const auto* text = reinterpret_cast<const char*>(f);
    info.FileName = ToPlatformSeparators(DecodeText(NameUpToNul({text, info.FileNameLength}), utf8, s.namesAreOem, oem),
                                         kPathDelim);
    info.ExtraField.assign(text + info.FileNameLength, info.ExtraFieldLength);
    info.FileComment = DecodeText({text + info.FileNameLength + info.ExtraFieldLength, info.FileCommentLength}, utf8,
                                  s.namesAreOem, oem);
    const auto offset = static_cast<int32_t>(info.LocalHeaderOffset);
    if (offset < s.archiveDataOffset) s.archiveDataOffset = offset;
  }
  if (!spanned && fileSize > s.archiveDataOffset) {
    s.archiveDataOffset =
        static_cast<int32_t>(static_cast<uint32_t>(s.archiveDataOffset) +
                             static_cast<uint32_t>(directoryEnd - static_cast<int64_t>(directoryOffset) -
                                                   static_cast<int64_t>(directorySize)));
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

int32_t PK_UNZ_CALL ExtractCallbackEntry(unz::CallbackMessage* message) {
  if (!message || !message->Caller) return -1;
  try {
    return static_cast<TZip*>(message->Caller)->ExtractCallback(*message);
  } catch (...) {
    return -1;  // nothing may unwind through the library
  }
}

}  // namespace

void TZip::FillExtractParams(unz::ExtractParams& p) {
  const unsigned mode = OverwriteMode;
  p.Caller = this;
  p.Version = unz::kLowestVersion;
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

  auto params = std::make_unique<unz::ExtractParams>();
  std::memset(params.get(), 0, sizeof(unz::ExtractParams));
  FillExtractParams(*params);
  if (!ArchivePassword.empty()) params->Password = ArchivePassword.c_str();
  params->ArchivePath = s.archivePath.c_str();
  params->NameCount = 1;
  const std::string name = EntryNames.front();
  auto names = std::make_unique<unz::ExtractName>();
  std::memset(names.get(), 0, sizeof(unz::ExtractName));
  names->Name = name.c_str();
  params->Names = names.get();

  const int32_t index = FindEntryIndex(name);
  EntrySizes sizes;
  if (index >= 0) {
    const TFileInfo& e = s.entries[static_cast<size_t>(index)];
    sizes = ResolveSizes(e.CompressedSize, e.UncompressedSize, e.LocalHeaderOffset, e.ExtraField);
  }
  const uint64_t size = sizes.uncompressed;
  if (size >= 0x80000000u) throw Exception("Ошибка проверки диапазона");
  if (index < 0 || size == 0) return false;
  // A size the data cannot produce is refused before it is allocated: a damaged or hostile
  // directory must not make the program take gigabytes for a few bytes of data.
  const TFileInfo& entry = s.entries[static_cast<size_t>(index)];
  if (!SizeIsPossible(entry.CompressionMethod, entry.Encrypted, sizes))
    throw ZipException("\"" + entry.FileName + "\" поврежден: размер " + std::to_string(size) +
                       " байт не может быть получен из " + std::to_string(sizes.compressed) + " байт сжатых данных.");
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

int32_t TZip::ExtractCallback(unz::CallbackMessage& message) {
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

void TZip::HandleMessage(unz::CallbackMessage& m) {
  switch (m.MessageType) {
    case unz::kMsgBeginFile:
      currentFileName_ = FieldText(m.Text, sizeof m.Text);
      if (OnZEDBeginFileEvent) OnZEDBeginFileEvent(*this, currentFileName_, m.Number, batchCount_, batchTotalBytes_);
      break;
    case unz::kMsgProgress:
      batchBytesDone_ = ClampToInt32(static_cast<int64_t>(batchBytesDone_) + m.Number);
      if (OnZEDProgressEvent) OnZEDProgressEvent(*this, currentFileName_, m.Number, batchTotalBytes_);
      break;
    case unz::kMsgEndBatch:
      if (OnZEDEndBatchEvent) OnZEDEndBatchEvent(*this, skippedCount_, batchCount_, batchTotalBytes_);
      break;
    case unz::kMsgDiagnostic: {
      const std::string text = FieldText(m.Text, sizeof m.Text);
      if (!text.empty()) lastLibraryMessage_ = text;
      if (trace_ && !text.empty()) {
        std::fwrite(text.data(), 1, text.size(), trace_);
        std::fwrite("\r\n", 1, 2, trace_);
      }
      break;
    }
    case unz::kMsgFileCount:
      batchCount_ = m.Number;
      break;
    case unz::kMsgTotalBytes:
      batchTotalBytes_ = m.Number;
      batchBytesDone_ = 0;
      skippedCount_ = 0;
      break;
    case unz::kMsgPassword: {
      const std::string entry = FieldText(m.Text, sizeof m.Text);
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
    case unz::kMsgCrcError: {
      const std::string entry = FieldText(m.Text, sizeof m.Text);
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
    case unz::kMsgOverwrite: {
      const unsigned mode = OverwriteMode;
      const bool older = (m.Flag & 1) != 0;
      if ((mode & (1 | 2 | 8)) == 0) {
        m.Number = 1;
      } else if (mode & (1 | 2)) {
        m.Number = older ? 1 : 0;
      } else {
        const std::string file = FieldText(m.Text, sizeof m.Text);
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
    case unz::kMsgSkipped:
      ++skippedCount_;
      break;
    default:
      break;
  }
}

}  // namespace pk
