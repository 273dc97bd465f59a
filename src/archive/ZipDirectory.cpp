// TZip's directory: opens the archive, asks for the disks of a spanned one, and reads the end
// record and the central headers through the Zip format's pipeline.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "archive/Volumes.h"
#include "archive/Zip.h"
#include "archive/ZipMessages.h"
#include "archive/ZipState.h"
#include "platform/FileAccess.h"
#include "files/ConfinedTree.h"
#include "files/Files.h"
#include "util/Paths.h"
#include "util/SystemError.h"
#include "zipformat/ZipFormat.h"
#include "zipformat/ZipNames.h"

namespace pk {

using namespace zipformat;

namespace {

std::string NotNormalZip(const std::string& path) { return "\"" + path + "\"\nне является нормальным Zip архивом."; }

InputFile OpenArchiveFile(const std::string& path) {
  InputFile file;
  int err = 0;
  if (!file.Open(path, err))
    throw FileError("Невозможно открыть файл \"" + path + "\". " + std::generic_category().message(err), err);
  return file;
}

}  // namespace

void TZip::OpenArchive(const std::string& path) {
  State& s = *state_;
  ArchivePassword.clear();
  s.NamesAreOem = false;
  s.EndRecord = TEOCHInfo{};
  s.EndRecord.Signature = kEndSignature;
  s.EndRecord.EndRecordPosition = -1;
  s.DataOffset = 0;
  ClearEntries();
  s.Path = path;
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
    int error = 0;
    const NameState there = StateOfName(path, error);
    if (there == NameState::Unknown)
      throw FileError("Невозможно открыть файл \"" + path + "\". " + SystemErrorText(error), error);
    if (there == NameState::Missing && CreateMissing) {
      // Through a tree of its own folder, and only where nothing stands by the time it gets its
      // name: whatever appeared there meanwhile is read, never replaced.
      std::string empty(kEndRecordSize, '\0');
      empty[0] = 0x50, empty[1] = 0x4B, empty[2] = 0x05, empty[3] = 0x06;
      try {
        const std::string native = WithNativeSeparators(absolute);
        const ConfinedTree folder(ParentPart(native));
        folder.WriteNewFile(native, empty);
      } catch (const FileError& e) {
        if (!ConfinedTree::IsAlreadyThere(e.OsError()))
          throw ZipException(Substitute("Невозможно создать \n\"%s\"", path));
      }
    }
    ReadDirectory();
  }
  if (OnContentsChanged) OnContentsChanged(*this);
}

bool TZip::AskForDisk(int32_t wanted) {
  while (SpannedDiskNumber(sys_, state_->Path) != wanted) {
    const std::string text =
        Substitute("Вставьте [ Диск %d ] архива Zip в дисковод\nпрежде чем нажать [ OK ] для продолжения ...", wanted);
    if (Ask(text, MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok) return false;
  }
  return true;
}

void TZip::ReadDirectory() {
  State& s = *state_;
  ClearEntries();
  if (s.Path.empty()) return;
  InputFile file = OpenArchiveFile(s.Path);
  int64_t position;
  while (true) {
    FileSource source(file);
    if (FindEndRecord(source, position) == EndSearch::Found) break;
    file.Close();
    const int32_t disk = SpannedDiskNumber(sys_, s.Path);
    if (disk == 0) throw ZipException(NotNormalZip(s.Path));
    const std::string text = Substitute(
        "Это [ Диск %d ] многотомного архива Zip.\nВставьте последний диск архива Zip прежде чем нажать [ OK ] для "
        "продолжения...",
        disk);
    if (Ask(text, MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok) return;
    file = OpenArchiveFile(s.Path);
  }
  // Positions are 32-bit: an end record beyond 2 GiB belongs to an archive this reader cannot describe.
  if (position > INT32_MAX) throw ZipException(NotNormalZip(s.Path));
  s.EndRecord.EndRecordPosition = static_cast<int32_t>(position);
  FileSource source(file);
  if (!ReadArchiveEnd(source, position, s.End)) throw ZipException(NotNormalZip(s.Path));
  TEOCHInfo& e = s.EndRecord;
  const zipformat::EndRecord& record = s.End.Record;
  e.Signature = kEndSignature;
  e.ThisDisk = record.ThisDisk;
  e.DirectoryStartDisk = record.DirectoryStartDisk;
  e.EntriesOnThisDisk = record.EntriesOnThisDisk;
  e.TotalEntries = record.TotalEntries;
  e.DirectorySize = record.DirectorySize;
  e.DirectoryOffset = record.DirectoryOffset;
  e.CommentLength = record.CommentLength;
  if (e.ThisDisk > 1000 || e.DirectoryStartDisk > 1000) throw ZipException(NotNormalZip(s.Path));
  s.RawComment = ReadEndComment(source, record);
  e.Comment = OemToAnsiText(s.RawComment);
  if (s.End.Entries() == 0) return;
  if (e.DirectoryStartDisk != e.ThisDisk) {
    // Labels count disks from 1, the end record from 0.
    file.Close();
    if (!AskForDisk(e.DirectoryStartDisk + 1)) return;
    file = OpenArchiveFile(s.Path);
  }
  s.Archive = file.Which();
  if (!ReadCentralHeaders(file)) {
    ClearEntries();
    throw ZipException("Ошибка чтения CentralFileHeader.");
  }
  // Now that the first header has decided the code page, the comment follows the same rule.
  e.Comment = OemToAnsiText(s.RawComment);
}

bool TZip::ReadCentralHeaders(InputFile& file) {
  State& s = *state_;
  const TEOCHInfo& e = s.EndRecord;
  FileSource source(file);
  const int64_t fileSize = source.Size();
  DirectoryPlace place;
  if (!LocateDirectory(s.End, place)) return false;
  const uint64_t total = std::min<uint64_t>(place.Entries, INT32_MAX);
  s.DataOffset = ClampToInt32(fileSize);
  // A count the file cannot hold is not trusted for reserving memory.
  s.Entries.reserve(
      static_cast<size_t>(std::min<uint64_t>(total, static_cast<uint64_t>(fileSize) / kCentralHeaderSize)));
  // A spanned archive's directory goes on at the start of the next disk, which the user inserts.
  auto nextDisk = [&]() -> ByteSource* {
    if (!place.Spanned) return nullptr;
    const int32_t disk = SpannedDiskNumber(sys_, s.Path);
    if (disk == 0 || disk > e.ThisDisk) return nullptr;
    file.Close();
    if (!AskForDisk(disk + 1)) return nullptr;
    file = OpenArchiveFile(s.Path);
    return &source;
  };
  DirectoryStream stream(source, place.Start, nextDisk);
  const bool complete = ReadCentralDirectory(stream, total, s.NamesAreOem, [&](const CentralHeader& h) {
    TFileInfo& info = s.Entries.emplace_back();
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
    info.FileName = EntryName(h, s.NamesAreOem);
    info.ExtraField.assign(h.ExtraField);
    info.FileComment = EntryComment(h, s.NamesAreOem);
    const auto offset = static_cast<int32_t>(info.LocalHeaderOffset);
    if (offset < s.DataOffset) s.DataOffset = offset;
  });
  if (!complete) return false;
  if (!place.Spanned && fileSize > s.DataOffset) {
    s.DataOffset = static_cast<int32_t>(static_cast<uint32_t>(s.DataOffset) + static_cast<uint32_t>(place.Shift));
  } else {
    s.DataOffset = 0;
  }
  return true;
}

}  // namespace pk
