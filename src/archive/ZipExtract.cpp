// TZip's extraction: one entry into memory through the run-time loaded unzip library, and the
// answers to the library's callback messages.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>

#include "archive/Volumes.h"
#include "archive/Zip.h"
#include "archive/ZipDlls.h"
#include "archive/ZipMessages.h"
#include "archive/ZipState.h"
#include "platform/FileAccess.h"
#include "unzdll/UnzDllApi.h"
#include "util/CodePage.h"
#include "util/Paths.h"
#include "zipformat/ZipFormat.h"

namespace pk {

using namespace zipformat;

// From LibraryFolder, or else from the program's own folder, always by a full path: a bare name
// would let the system look in the current folder and on PATH, where users may put a library.
bool TZip::LoadUnzipLibrary() {
  // Asked before every extraction: once loaded, the program's folder need not be found again.
  if (unzdll::loaded::UnzipLoaded()) return true;
  std::string folder = LibraryFolder;
  if (folder.empty()) {
    const std::string exe = ExecutablePath();
    const size_t delim = exe.find_last_of(kPathDelim);
    if (delim == std::string::npos) return false;
    folder = exe.substr(0, delim);
  }
  const std::string path = WithTrailingBackslash(folder) + "UnzDll.dll";
  switch (unzdll::loaded::LoadUnzipLibrary(path)) {
    case unzdll::loaded::LoadResult::Loaded:
      return true;
    case unzdll::loaded::LoadResult::NotLoadable:
      return false;
    case unzdll::loaded::LoadResult::TooOld:
      throw ZipException("Ошибка версии ZipDll.dll или UnzDll.dll");
  }
  return false;
}

void TZip::UnloadLibraries() { unzdll::loaded::UnloadLibraries(); }

namespace {

// The bits under which an overwrite query is answered by the library's flag that the existing
// file is older.
constexpr unsigned kOverwriteByOlderFlag = TZip::kOverwriteOlder | TZip::kOverwriteOlderNoAsk;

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
  const bool byOlderFlag = (mode & kOverwriteByOlderFlag) != 0;
  p.Caller = this;
  p.Version = unzdll::kLowestVersion;
  p.Callback = &ExtractCallbackEntry;
  p.OverwriteAlways = (mode & kOverwriteAlways) && !byOlderFlag ? -1 : 0;
  p.Reserved40 = -1;
  p.OverwriteOlder = (mode & kOverwriteOlder) ? -1 : 0;
  p.OverwriteOlderNoAsk = (mode & kOverwriteOlderNoAsk) && !(mode & kOverwriteOlder) ? -1 : 0;
  p.OverwriteAll = (mode & (kOverwriteByOlderFlag | kOverwriteAlways)) == 0 ? -1 : 0;
  p.Reserved104 = 3;
  p.Reserved144 = 7;
}

int32_t TZip::FindEntryIndex(const std::string& name) {
  State& s = *state_;
  if (!s.NameIndexBuilt) {
    s.NameIndex.reserve(s.Entries.size());
    for (size_t i = 0; i < s.Entries.size(); ++i)
      s.NameIndex.emplace(FoldCase(s.Entries[i].FileName), static_cast<int32_t>(i));
    s.NameIndexBuilt = true;
  }
  const auto it = s.NameIndex.find(FoldCase(name));
  return it == s.NameIndex.end() ? -1 : it->second;
}

namespace {

// The library's reason codes of a skipped entry, in the component's words.
ExtractFailure FailureOfSkip(int32_t reason) {
  switch (reason) {
    case unzdll::kSkipNotFound:
      return ExtractFailure::NotFound;
    case unzdll::kSkipUnsupported:
      return ExtractFailure::UnsupportedMethod;
    case unzdll::kSkipNoPassword:
      return ExtractFailure::NoPassword;
    case unzdll::kSkipCrcDeclined:
      return ExtractFailure::CrcDeclined;
    case unzdll::kSkipReadError:
      return ExtractFailure::ReadError;
    default:
      return ExtractFailure::Damaged;
  }
}

}  // namespace

bool TZip::ExtractToMemory(MemoryBuffer& buffer) {
  State& s = *state_;
  cancelled_ = false;
  lastLibraryMessage_.clear();
  lastSkipReason_ = 0;
  lastFailure_ = ExtractFailure::NotFound;
  if (s.Entries.empty() || EntryNames.size() != 1) return false;
  if (s.EndRecord.ThisDisk != 0) {
    lastFailure_ = ExtractFailure::Spanned;
    Ask("Нельзя Добавить, Удалить или Извлечь из многотомного архива Zip...\nСлейте предварительно этот архив Zip на "
        "жестком диске.",
        MsgButtons::Ok, MsgIcon::Information);
    return false;
  }
  if (!LoadUnzipLibrary()) throw ZipException("Невозможно загрузить \"UnzDll.dll\".");

  const std::string name = EntryNames.front();
  const int32_t index = FindEntryIndex(name);
  const uint64_t size = SizeToExtract(index);
  if (size == 0) {
    if (index >= 0) lastFailure_ = ExtractFailure::NothingToExtract;
    return false;
  }
  try {
    buffer.SetSize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    throw ZipException("Недостаточно памяти для извлечения \"" + s.Entries[static_cast<size_t>(index)].FileName +
                       "\" (" + std::to_string(size) + " байт).");
  }

  auto params = std::make_unique<unzdll::ExtractParams>();
  std::memset(params.get(), 0, sizeof(unzdll::ExtractParams));
  FillExtractParams(*params);
  if (!ArchivePassword.empty()) params->Password = ArchivePassword.c_str();
  params->ArchivePath = s.Path.c_str();
  params->NameCount = 1;
  auto names = std::make_unique<unzdll::ExtractName>();
  std::memset(names.get(), 0, sizeof(unzdll::ExtractName));
  names->Name = name.c_str();
  params->Names = names.get();
  params->ToMemory = -1;
  params->Buffer = buffer.data();
  params->BufferSize = static_cast<int32_t>(size);
  // The library opens the archive by its path. Where a held file pins its name (Windows' sharing
  // keeps the name and the folders above it from being swapped), the component holds it for the
  // whole call; everywhere, the name must still lead to the file the directory was read from once
  // the call is over, or the bytes are not kept.
  InputFile held;
  int error = 0;
  if (InputFile::PinsItsName() && !held.Open(s.Path, error))
    throw FileError("Невозможно открыть файл \"" + s.Path + "\". " + std::generic_category().message(error), error);
  const bool extracted = RunLibrary(*params);
  if (extracted && !InputFile::Names(s.Path, s.Archive)) {
    buffer.Clear();
    throw FileError("Архив \"" + s.Path + "\" был заменён во время извлечения.");
  }
  lastFailure_ = extracted              ? ExtractFailure::None
                 : lastSkipReason_ != 0 ? FailureOfSkip(lastSkipReason_)
                 : cancelled_           ? ExtractFailure::Cancelled
                                        : ExtractFailure::Damaged;
  return extracted;
}

uint64_t TZip::SizeToExtract(int32_t index) const {
  if (index < 0) return 0;
  const TFileInfo& entry = state_->Entries[static_cast<size_t>(index)];
  const EntrySizes sizes =
      ResolveSizes(entry.CompressedSize, entry.UncompressedSize, entry.LocalHeaderOffset, entry.ExtraField);
  const uint64_t size = sizes.Uncompressed;
  if (size >= 0x80000000u) throw Exception("Ошибка проверки диапазона");
  if (size == 0) return 0;
  if (MaxEntrySize != 0 && size > MaxEntrySize)
    throw ZipException("\"" + entry.FileName + "\" слишком велик: " + std::to_string(size) +
                       " байт, допускается не более " + std::to_string(MaxEntrySize) + " байт.");
  // A size the data cannot produce is refused before it is allocated: a damaged or hostile
  // directory must not make the program take gigabytes for a few bytes of data.
  if (!SizeIsPossible(entry.CompressionMethod, entry.Encrypted, sizes))
    throw ZipException("\"" + entry.FileName + "\" поврежден: размер " + std::to_string(size) +
                       " байт не может быть получен из " + std::to_string(sizes.Compressed) + " байт сжатых данных.");
  return size;
}

// The trace goes beside the program, named after it.
void TZip::OpenTrace() {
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

bool TZip::RunLibrary(unzdll::ExtractParams& params) {
  struct TraceCloser {
    std::FILE*& f;
    ~TraceCloser() {
      if (f) std::fclose(f);
      f = nullptr;
    }
  } traceCloser{trace_};
  if (TraceEnabled) OpenTrace();
  callbackFailure_ = nullptr;
  inLibrary_ = true;
  const int32_t rc = unzdll::loaded::UnzDllExec()(&params);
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
  if (!cancelled_) RunGuarded([&] { HandleMessage(message); });
  const int32_t result = cancelled_ ? -1 : 0;
  RunGuarded([&] { ui_.ProcessMessages(); });
  return result;
}

void TZip::RunGuarded(const std::function<void()>& step) {
  if (!inLibrary_) return step();
  try {
    step();
  } catch (...) {
    if (!callbackFailure_) callbackFailure_ = std::current_exception();
    cancelled_ = true;
  }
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
    case unzdll::kMsgPassword:
      AnswerPassword(m);
      break;
    case unzdll::kMsgCrcError:
      AnswerCrcError(m);
      break;
    case unzdll::kMsgOverwrite:
      AnswerOverwrite(m);
      break;
    case unzdll::kMsgSkipped:
      ++skippedCount_;
      lastSkipReason_ = m.Number;
      break;
    default:
      break;
  }
}

void TZip::AnswerPassword(unzdll::CallbackMessage& m) {
  const std::string entry = unzdll::MessageText(m);
  const std::string prompt = m.Number == 3 ? Substitute("Для \"%s\" требуется новый пароль", entry)
                                           : std::string("Неверный пароль, поробуйте еще ...");
  std::string answer = ui_.AskPassword(prompt);
  if (answer.empty()) {
    if (Ask("Поскольку пароль не был введен, файл не будет извлечен...\nПродолжить извлечение других файлов?",
            MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
      cancelled_ = true;
    m.Flag = 0;
    m.Number = 0;
    return;
  }
  // The field holds 511 bytes and the NUL; a longer password is cut at a character boundary
  // and simply fails as a wrong one.
  size_t n = std::min<size_t>(answer.size(), sizeof m.Text - 1);
  while (n > 0 && n < answer.size() && (static_cast<unsigned char>(answer[n]) & 0xC0) == 0x80) --n;
  std::memcpy(m.Text, answer.data(), n);
  m.Text[n] = '\0';
  std::fill(answer.begin(), answer.end(), '\0');
  m.Flag = 1;
  if (m.Number > 0) --m.Number;
}

void TZip::AnswerCrcError(unzdll::CallbackMessage& m) {
  const std::string entry = unzdll::MessageText(m);
  switch (Ask(Substitute("\"%s\" может быть поврежден (ошибка CRC).\nИзвлечь его? ...", entry), MsgButtons::YesNoCancel,
              MsgIcon::Question, 1)) {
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
}

void TZip::AnswerOverwrite(unzdll::CallbackMessage& m) {
  const unsigned mode = OverwriteMode;
  const bool older = (m.Flag & 1) != 0;
  if ((mode & (kOverwriteByOlderFlag | kOverwriteAsk)) == 0) {
    m.Number = 1;
    return;
  }
  if (mode & kOverwriteByOlderFlag) {
    m.Number = older ? 1 : 0;
    return;
  }
  const std::string file = unzdll::MessageText(m);
  const MsgAnswer a = older ? Ask(Substitute("\"%s\" старее упакованного файла.\nПерезаписать этот файл? ...", file),
                                  MsgButtons::YesNoCancel, MsgIcon::Information, 0)
                            : Ask(Substitute("\"%s\" новее или такой же как упакованный файл.\nВы действительно хотите "
                                             "перезаписать его? ...",
                                             file),
                                  MsgButtons::YesNoCancel, MsgIcon::Stop, 1);
  m.Number = a == MsgAnswer::Yes ? 1 : 0;
  if (a != MsgAnswer::Yes && a != MsgAnswer::No) cancelled_ = true;
}

}  // namespace pk
