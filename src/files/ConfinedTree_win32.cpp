// Windows twin of the confined tree: folder handles, and every name opened relative to one
// (NtCreateFile with a root directory) without following a reparse point. A handle's final
// path is compared with the path it was reached by, which is how a link that shows no reparse
// point (a host system's link seen through a compatibility layer) is caught: such a name is
// neither written through nor deleted, since a delete by its handle would reach its target.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <random>
#include <vector>

#include "files/ConfinedTreeOs.h"
#include "files/Links.h"
#include "files/Links_win32.h"
#include "util/Paths.h"
#include "util/WideText_win32.h"

extern "C" NTSTATUS NTAPI NtCreateMutant(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, BOOLEAN);

namespace pk::tree_os {
namespace {

constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Raw(const Handle& h) { return reinterpret_cast<HANDLE>(h.value()); }
intptr_t Value(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

// `name` inside `dir`, opened without following a reparse point.
HANDLE OpenIn(const Folder& dir, const std::string& name, ACCESS_MASK access, ULONG share, ULONG disposition,
              ULONG options, NTSTATUS& status) {
  std::wstring wide = Wide(name);
  UNICODE_STRING text;
  text.Buffer = wide.data();
  text.Length = text.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, Raw(dir), nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  status = NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                        disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  return NT_SUCCESS(status) ? handle : nullptr;
}

int ErrorOf(NTSTATUS status) { return static_cast<int>(RtlNtStatusToDosError(status)); }

std::string Within(const Folder& dir, const std::string& name) { return JoinPath(dir.where(), name); }

// True when `handle` is the file at `place`. Where the final path cannot be had (Wine gives
// none beyond the classic length limit), the path within the volume is compared instead: the
// volume itself is the root's, which the tree checks by its serial number.
bool IsAt(HANDLE handle, const std::string& place) {
  if (const std::string final = FinalPath(handle); !final.empty()) return SamePathText(final, place);
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, info, static_cast<DWORD>(buffer.size()))) return false;
  const std::string inVolume = Narrow(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
  return place.size() > 2 && place[1] == ':' && SamePathText(inVolume, place.substr(2));
}

// What an opened name is: a link when it shows a reparse point, foreign when it is no link yet
// resolves elsewhere than its place in `dir`.
Place PlaceFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow}, 0};
}

TreeEntry Classify(const Folder& dir, const std::string& name, HANDLE handle, uint32_t* names, Place* place = nullptr) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
      !GetFileInformationByHandle(handle, &info))
    return TreeEntry::Unknown;
  if (names) *names = info.nNumberOfLinks;
  if (place) *place = PlaceFrom(info);
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return TreeEntry::Link;
  if (!IsAt(handle, Within(dir, name))) return TreeEntry::Foreign;
  return (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TreeEntry::Folder : TreeEntry::File;
}

// The rename request: the new name relative to the folder handle, replacing what is there.
struct RenameRequest {
  BOOLEAN ReplaceIfExists;
  HANDLE RootDirectory;
  ULONG FileNameLength;
  WCHAR FileName[1];
};

}  // namespace

Handle::~Handle() {
  if (value_ != 0 && value_ != -1) CloseHandle(reinterpret_cast<HANDLE>(value_));
}

std::unique_ptr<Folder> OpenRoot(const std::string& path, int& error) {
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(GetLastError());
    return nullptr;
  }
  return std::make_unique<Folder>(Value(handle), FinalPath(handle));
}

std::unique_ptr<Folder> OpenFolder(const Folder& dir, const std::string& name, bool create, TreeEntry& kind,
                                   int& error) {
  NTSTATUS status = 0;
  const HANDLE handle = OpenIn(dir, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES, kShareAll,
                               create ? FILE_OPEN_IF : FILE_OPEN, FILE_DIRECTORY_FILE, status);
  if (!handle) {
    error = ErrorOf(status);
    kind = Inspect(dir, name);
    return nullptr;
  }
  auto folder = std::make_unique<Folder>(Value(handle), FinalPath(handle));
  kind = Classify(dir, name, handle, nullptr);
  if (kind != TreeEntry::Folder) {
    error = ERROR_CANT_ACCESS_FILE;
    return nullptr;
  }
  return folder;
}

TreeEntry Inspect(const Folder& dir, const std::string& name, uint32_t* names, Place* place, int* error) {
  NTSTATUS status = 0;
  const HANDLE handle = OpenIn(dir, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, status);
  if (!handle) {
    if (status == kNameNotFound || status == kPathNotFound || status == kNoSuchFile) return TreeEntry::Missing;
    // 32-bit Wine refuses to open a host's link to a folder at all (an invalid handle): such a
    // name is a link that the system does not show, not a device.
    if (IsLink(JoinPath(dir.where(), name))) return TreeEntry::Foreign;
    if (error) *error = ErrorOf(status);
    return TreeEntry::Unknown;
  }
  const Handle held(Value(handle));
  return Classify(dir, name, handle, names, place);
}

// A mount point shows as a reparse point and is a link already; another volume shows by its
// serial number, which the tree compares with the root's.
Place PlaceOf(const Handle& handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(Raw(handle), &info)) return {};
  return PlaceFrom(info);
}

std::unique_ptr<File> CreateNew(const Folder& dir, const std::string& name, int& error) {
  NTSTATUS status = 0;
  // The maker of a file is granted what it asks for, whatever list the file inherits: WRITE_DAC
  // lets it take the list of the file it replaces.
  const HANDLE handle = OpenIn(dir, name, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | WRITE_DAC,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_CREATE, FILE_NON_DIRECTORY_FILE, status);
  if (!handle) {
    error = ErrorOf(status);
    return nullptr;
  }
  auto file = std::make_unique<File>(Value(handle));
  if (Classify(dir, name, handle, nullptr) != TreeEntry::File) {
    error = ERROR_CANT_ACCESS_FILE;
    return nullptr;
  }
  return file;
}

std::unique_ptr<File> OpenExisting(const Folder& dir, const std::string& name, uint32_t& names, int& error) {
  NTSTATUS status = 0;
  const HANDLE handle = OpenIn(dir, name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, FILE_OPEN,
                               FILE_NON_DIRECTORY_FILE, status);
  if (!handle) {
    error = ErrorOf(status);
    return nullptr;
  }
  auto file = std::make_unique<File>(Value(handle));
  if (Classify(dir, name, handle, &names) != TreeEntry::File) {
    error = ERROR_CANT_ACCESS_FILE;
    return nullptr;
  }
  return file;
}

std::unique_ptr<File> OpenForReading(const Folder& dir, const std::string& name, TreeEntry& kind, uint64_t& size,
                                     Place& place, int& error) {
  NTSTATUS status = 0;
  const HANDLE handle = OpenIn(dir, name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               FILE_OPEN, FILE_NON_DIRECTORY_FILE, status);
  if (!handle) {
    error = ErrorOf(status);
    kind = Inspect(dir, name);
    return nullptr;
  }
  auto file = std::make_unique<File>(Value(handle));
  kind = Classify(dir, name, handle, nullptr, &place);
  LARGE_INTEGER length{};
  if (kind == TreeEntry::File && (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length)))
    kind = TreeEntry::Other;
  if (kind != TreeEntry::File) {
    error = ERROR_CANT_ACCESS_FILE;
    return nullptr;
  }
  size = static_cast<uint64_t>(length.QuadPart);
  return file;
}

int64_t ReadAt(const File& file, uint64_t offset, char* into, size_t count) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(Raw(file), into, static_cast<DWORD>(std::min<size_t>(count, 1u << 20)), &got, &at)) return got;
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool WriteAt(const File& file, uint64_t offset, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    OVERLAPPED at{};
    const uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD written = 0;
    if (!WriteFile(Raw(file), bytes.data() + done, chunk, &written, &at) || written == 0) return false;
    done += written;
  }
  return true;
}

bool Resize(const File& file, uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(Raw(file), at, nullptr, FILE_BEGIN) && SetEndOfFile(Raw(file));
}

bool SizeOf(const File& file, uint64_t& size) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(Raw(file), &length)) return false;
  size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

bool Flush(const File& file) { return FlushFileBuffers(Raw(file)) != FALSE; }

namespace {

// True for the Administrators group, SYSTEM, or the user this process runs as.
bool OwnedByAdministratorsOrWriter(PSID owner) {
  for (const WELL_KNOWN_SID_TYPE known : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
    unsigned char sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    if (CreateWellKnownSid(known, nullptr, sid, &sidSize) && EqualSid(owner, sid)) return true;
  }
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const Handle heldToken(Value(token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  return size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
         EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

}  // namespace

// The replaced file's access list as it stands, copied whole (protection and inherited entries
// included) onto the new file, whose handle was opened for it when it was made: the folder's
// inheritable list, which a replacement by an administrator (or from another folder's rights)
// would otherwise take, never reaches a settings or staged file. The owner stays the writer's,
// which only an administrator could change.
bool TakeAttributes(const Folder& dir, const std::string& from, const File& file) {
  DWORD flags = 0;
  if (GetVolumeInformationByHandleW(Raw(dir), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      !(flags & FILE_PERSISTENT_ACLS))
    return true;  // a volume that keeps no access lists (FAT) has none to keep
  NTSTATUS status = 0;
  const HANDLE old =
      OpenIn(dir, from, READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE, status);
  if (!old) {
    SetLastError(ErrorOf(status));
    return status == kNameNotFound;
  }
  const Handle held(Value(old));
  if (Classify(dir, from, old, nullptr) != TreeEntry::File) return true;  // no file's list to keep
  constexpr SECURITY_INFORMATION kWhat = DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION;
  DWORD size = 0;
  GetKernelObjectSecurity(old, kWhat, nullptr, 0, &size);
  std::vector<unsigned char> descriptor(size);
  if (size == 0 || !GetKernelObjectSecurity(old, kWhat, descriptor.data(), size, &size)) return false;
  // Only a list that the administrators gave, or the writer's own, is kept: one that another
  // user made for a file of theirs (shutting everyone else out, say) would otherwise be passed on
  // to every later replacement. The new file then takes its folder's list, as any new file does.
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) || !owner) return false;
  if (!OwnedByAdministratorsOrWriter(owner)) return true;
  return SetKernelObjectSecurity(Raw(file), DACL_SECURITY_INFORMATION, descriptor.data()) != FALSE;
}

bool Rename(const Folder& dir, const File& file, const std::string&, const std::string& to, bool replace, int& error) {
  const std::wstring name = Wide(to);
  const size_t bytes = offsetof(RenameRequest, FileName) + (name.size() + 1) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(bytes, 0);
  auto* request = reinterpret_cast<RenameRequest*>(buffer.data());
  request->ReplaceIfExists = replace ? TRUE : FALSE;
  request->RootDirectory = Raw(dir);
  request->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), request->FileName);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = NtSetInformationFile(Raw(file), &io, request, static_cast<ULONG>(bytes),
                                               static_cast<FILE_INFORMATION_CLASS>(10));  // FileRenameInformation
  if (NT_SUCCESS(status)) return true;
  error = ErrorOf(status);
  return false;
}

bool Remove(const Folder& dir, const std::string& name, TreeEntry kind, int& error) {
  const ULONG options = kind == TreeEntry::Folder ? FILE_DIRECTORY_FILE
                        : kind == TreeEntry::Link ? 0
                                                  : FILE_NON_DIRECTORY_FILE;
  NTSTATUS status = 0;
  const HANDLE handle = OpenIn(dir, name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, options, status);
  if (!handle) {
    error = ErrorOf(status);
    return false;
  }
  const Handle held(Value(handle));
  // Checked on the very handle that deletes: a name swapped meanwhile for something else, or one
  // that resolves elsewhere, is left alone.
  const TreeEntry found = Classify(dir, name, handle, nullptr);
  if (found != kind && !(kind == TreeEntry::Other && found == TreeEntry::File)) {
    error = ERROR_CANT_ACCESS_FILE;
    return false;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) return true;
  error = static_cast<int>(GetLastError());
  return false;
}

bool List(const Folder& dir, std::vector<std::string>& names) {
  std::vector<unsigned char> buffer(64 * 1024);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(Raw(dir), kind, buffer.data(), static_cast<DWORD>(buffer.size())))
      return GetLastError() == ERROR_NO_MORE_FILES;
    kind = FileIdBothDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(Narrow(name));
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

// A folder takes no byte-range lock, and no file is in every tree, so the lock is no file: a
// named object of the machine's object namespace (every session's), whose name is the held
// root's identity (volume serial and file number), made exclusively. Another run's object is
// refused by name, whoever made it; the system removes it with the last handle, at the latest
// with the process. The same for every path that leads to the folder, and it hinders no file.
std::unique_ptr<Handle> LockRun(const Folder& root, bool& busy, int& error) {
  busy = false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(Raw(root), &info)) {
    error = static_cast<int>(GetLastError());
    return nullptr;
  }
  wchar_t text[96];
  swprintf(text, sizeof text / sizeof *text, L"\\BaseNamedObjects\\Praktikon.RunLock.%08lx.%08lx%08lx",
           info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, text);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, 0, nullptr, nullptr);  // no OBJ_OPENIF: made, or refused
  HANDLE handle = nullptr;
  const NTSTATUS status = NtCreateMutant(&handle, SYNCHRONIZE, &attributes, FALSE);
  if (NT_SUCCESS(status)) return std::make_unique<Handle>(Value(handle));
  busy = status == kNameCollision;
  error = ErrorOf(status);
  return nullptr;
}

const int kIsAFolder = ERROR_ACCESS_DENIED;
const int kNotALink = ERROR_NOT_SUPPORTED;
bool IsAlreadyThere(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }
bool IsNoSuchName(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
bool IsCreationRefused(int error) { return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT; }

uint64_t RandomBits() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace pk::tree_os
