// Test fixtures and the tiny Zip writer.
#include "TestSupport.h"

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <utility>

#include "files/ConfinedTree.h"
#include "files/Links.h"
#include "util/Paths.h"

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#include <winioctl.h>
#include <winternl.h>

#include "util/WideText_win32.h"
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifdef _WIN32
// Prepares what the tests work on: a scratch folder for each case, links, junctions, file rights,
// a second process or an unprivileged child, and Zip archives written byte by byte. The link
// makers return an empty string on success and otherwise a reason; the helpers that ask a child
// process return no value and fill `why` when it gave no usable answer. On Windows the link
// helpers try the system's own calls first and fall back on the host's programs under Wine.
// TearDown drops links before it deletes the folder, so nothing behind a link is touched. BuildZip
// rests on the Put functions, Deflate and ZipCrypto.
extern "C" NTSTATUS NTAPI NtCreateSymbolicLinkObject(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PUNICODE_STRING);
#endif

namespace pk::test {

// Low byte first, whatever the machine's own order: 0x5821 is stored as 21 58. Bits above the
// sixteenth are dropped.
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

namespace {

// Traditional PKWARE encryption, the writer's side.
class ZipCrypto {
 public:
  // The password only stirs the keys. They move on with each byte encrypted, so every entry needs
  // an object of its own.
  explicit ZipCrypto(const std::string& password) {
    for (unsigned char c : password) Update(c);
  }
  // The mask comes from the keys as they stood before this byte, and the keys are then advanced
  // with the plain byte, not the encrypted one, because a reader can only follow with what it has
  // decrypted. The product is unsigned, since 65535 * 65534 does not fit in an int.
  char Encrypt(char plain) {
    const uint16_t t = static_cast<uint16_t>(keys_[2] | 2);
    const auto c = static_cast<unsigned char>(plain) ^ static_cast<unsigned char>((uint32_t{t} * (t ^ 1u)) >> 8);
    Update(static_cast<unsigned char>(plain));
    return static_cast<char>(c);
  }

 private:
  // zlib's crc32 inverts its register on the way in and on the way out. The two XORs undo that and
  // leave the bare one-byte step that the cipher needs.
  static uint32_t Crc(uint32_t crc, unsigned char b) {
    return static_cast<uint32_t>(crc32(crc ^ 0xFFFFFFFFu, &b, 1)) ^ 0xFFFFFFFFu;
  }
  void Update(unsigned char c) {
    // The order matters: each key is computed from the one just updated before it.
    keys_[0] = Crc(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = Crc(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
  }
  // Start values fixed by the format; a reader begins with the same three, so they cannot be
  // changed on one side alone.
  uint32_t keys_[3] = {305419896u, 591751049u, 878082192u};
};

#ifdef _WIN32
// Any failure to read the attributes counts as absent, not just a missing name.
bool Exists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Wine only: a link of the host system, made by the host's own "ln".
std::string HostLink(const std::string& link, const std::string& target) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // Looked up at run time because only Wine's kernel32 exports this function. On real Windows the
  // pointer is null and the caller gets the reason below.
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return "this system makes no link of this kind";
  // The host's link is made absolute: Wine names only whole paths.
  const bool absolute = (target.size() > 1 && target[1] == ':') || target.rfind("\\\\", 0) == 0;
  // A relative target is joined to the link's own folder: for the link C:\t\a\ln and the target
  // b.txt this gives C:\t\a\b.txt.
  const std::string whole = absolute ? target : link.substr(0, link.find_last_of('\\') + 1) + target;
  const char* l = unixName(Wide(link).c_str());
  const char* t = unixName(Wide(whole).c_str());
  if (!l || !t) return "Wine gives no host name for the link";
  std::wstring command = L"Z:\\bin\\ln -s \"" + Wide(t) + L"\" \"" + Wide(l) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Without a separate program name, Windows takes the program from the start of the command line.
  // The text is passed from a writable buffer because CreateProcessW may change it.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return "Wine makes no links, and the host's ln could not be started";
  // Neither the wait's result nor ln's exit code is judged; whether the link shows up within the
  // next two seconds (100 times 20 ms) decides.
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Wine may report a host program finished before it has run: wait for the link to show.
  for (int i = 0; i < 100 && !Exists(link); ++i) Sleep(20);
  if (Exists(link)) return {};
  // The host link of a missing target is invisible to Wine: nothing a test could look at, and
  // nothing to leave behind.
  std::wstring remove = L"Z:\\bin\\rm -f \"" + Wide(l) + L"\"";
  if (CreateProcessW(nullptr, remove.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The link is invisible to Wine, so its removal cannot be polled for as its making was; a
    // fixed pause stands in.
    Sleep(200);
  }
  return "Wine shows no link to a missing target";
}
#endif

}  // namespace

// `target` is stored as given and may be relative to the link's folder. `folder` matters on
// Windows only, where a link is made as a file link or a folder link from the start.
std::string MakeSymlink(const std::string& link, const std::string& target, bool folder) {
#ifdef _WIN32
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // unprivileged creation allowed
  // Success counts only when the link can be seen. On real Windows a refused link also falls
  // through to HostLink, which finds no Wine function there and returns its reason.
  if (CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), flags) && Exists(link)) return {};
  // Wine 8 reports success and makes nothing.
  return HostLink(link, target);
#else
  (void)folder;
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return ec ? "symbolic link: " + ec.message() : std::string();
#endif
}

std::string MakeJunction(const std::string& link, const std::string& folder) {
#ifdef _WIN32
  if (!CreateDirectoryW(Wide(link).c_str(), nullptr)) return "cannot create " + link;
  // Backup semantics are needed to open a folder at all, and the reparse flag opens the folder
  // itself instead of following it.
  const HANDLE h = CreateFileW(Wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const std::wstring substitute = L"\\??\\" + Wide(folder), print = Wide(folder);
  // Eight bytes of header, eight for the offsets and lengths of two names, then both names, each
  // with a closing zero, at two bytes a character. For C:\t the names have 8 and 4 characters, so
  // the buffer takes 16 + (8 + 4 + 2) * 2 = 44 bytes. The zero fill supplies the closing zeros and
  // the reserved field.
  std::string data(8 + 8 + (substitute.size() + print.size() + 2) * 2, '\0');
  const auto put16 = [&data](size_t at, size_t v) {
    data[at] = static_cast<char>(v & 0xFF);
    data[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  const ULONG tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(data.data(), &tag, 4);
  // The length leaves out the eight header bytes: 36 in the example of 44.
  put16(4, data.size() - 8);
  put16(8, 0);
  put16(10, substitute.size() * 2);
  // Offsets count from the start of the names at byte 16, and lengths leave out the closing zero.
  // For C:\t the first name is 16 bytes long, so the second starts at 18.
  put16(12, substitute.size() * 2 + 2);
  put16(14, print.size() * 2);
  std::memcpy(data.data() + 16, substitute.c_str(), substitute.size() * 2);
  std::memcpy(data.data() + 16 + substitute.size() * 2 + 2, print.c_str(), print.size() * 2);
  DWORD got = 0;
  const BOOL ok =
      h != INVALID_HANDLE_VALUE && DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(),
                                                   static_cast<DWORD>(data.size()), nullptr, 0, &got, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (ok) return {};
  // The empty folder has to go first: ln would put its link inside an existing folder, and
  // HostLink would take the folder for the finished link.
  RemoveDirectoryW(Wide(link).c_str());
  // Wine 8 has no junctions; it shows a host link to a folder as one.
  return HostLink(link, folder);
#else
  return MakeSymlink(link, folder, true);
#endif
}

bool UnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and that of Windows does not.
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Creates missing parent folders and replaces an existing file. An error while creating folders is
// not reported by itself, as opening the file then fails too.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(FsPath(path).parent_path(), ec);
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the check brings out write errors that the buffer would otherwise hide until
  // the file closes. A file that never opened ends up here as well.
  if (!out.flush()) throw FileError("cannot write the fixture " + path);
}

std::string Native(std::string path) {
  for (char& c : path)
    if (c == '/') c = kPathDelim;
  return path;
}

// Wine shows the host's root as drive Z:, so /tmp/a becomes Z:\tmp\a.
std::string HostPath(std::string path) {
#ifdef _WIN32
  return "Z:" + Native(std::move(path));
#else
  return path;
#endif
}

// Errors are swallowed; a folder that could not be made shows only when it is next used.
void ForceDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(FsPath(path), ec);
}

bool RemoveLink(const std::string& path) {
  // With a trailing delimiter the path would mean the folder behind the link, not the link.
  const std::string name = WithoutTrailingDelim(path);
  try {
    // The tree is opened on the link's parent, so that the link is an entry inside it. Any
    // standard exception becomes false, which lets DropLink try another way.
    return ConfinedTree(ParentPart(name)).RemoveLink(name);
  } catch (const std::exception&) {
    return false;
  }
}

// Best effort: nothing tells the caller whether the link is gone.
void DropLink(const std::string& path) {
  if (RemoveLink(path)) return;
#ifdef _WIN32
  // Wine cannot remove a host's folder link; the host's own rm can.
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  const char* name = unixName ? unixName(Wide(path).c_str()) : nullptr;
  if (!name) return;
  // Without -r, rm takes away the link itself and refuses a real folder.
  std::wstring command = L"Z:\\bin\\rm -f \"" + Wide(name) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Wine may report the host program finished before it has run; anything removing the
    // folder afterwards would go through the link.
    for (int i = 0; i < 250 && Exists(path); ++i) Sleep(20);
  }
#endif
}

// Recurses through real folders only. A folder that cannot be opened counts as empty.
void DropLinksBelow(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(FsPath(folder), ec)) {
    const std::string path = PathText(e.path());
    // Asked before is_directory, which follows links: a linked folder would otherwise be entered
    // and links in its target dropped.
    if (IsLink(path)) {
      DropLink(path);
    } else if (e.is_directory(ec)) {
      DropLinksBelow(path);
    }
  }
}

// Tries it out with a link of its own. `scratch` must end in a delimiter, as names are appended
// directly. False also means that no link could be made.
bool FolderLinksRemovable(const std::string& scratch) {
  const std::string target = scratch + "removable-target", link = scratch + "removable-link";
  // Wine removes a host's link to an empty folder, not to one with files in it.
  ForceDirs(target);
  WriteFileBytes(target + kPathDelim + "file", "x");
  const bool made = MakeSymlink(link, target, true).empty();
  const bool removed = made && RemoveLink(link);
  if (made && !removed) DropLink(link);
  std::error_code ec;
  std::filesystem::remove_all(FsPath(target), ec);
  return removed;
}

// The standard call takes the existing file first, the reverse of this function's order.
std::string MakeHardLink(const std::string& link, const std::string& existing) {
  std::error_code ec;
  std::filesystem::create_hard_link(FsPath(existing), FsPath(link), ec);
  return ec ? "hard link: " + ec.message() : std::string();
}

// `body` runs in a forked child, so only its bool comes back, as the exit code: 0 for true, 1 for
// false. Changes it makes in memory are lost to the caller, and it must not let an exception out,
// or the child would unwind into the caller's code.
std::optional<bool> RunUnprivileged(const std::function<bool()>& body, std::string& why) {
#ifdef _WIN32
  (void)body;
  why = "no way to drop the administrator's rights here";
  return std::nullopt;
#else
  const pid_t child = ::fork();
  if (child < 0) {
    why = "fork failed";
    return std::nullopt;
  }
  if (child == 0) {
    // The group goes first, because a process that has given up root may no longer change it. A
    // caller that is not root keeps its own user. _exit ends the child without running the exit
    // handlers or flushing the buffers copied from the parent.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Covers a child ended by a signal as well as code 3, where the rights could not be dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    why = "could not run as user nobody";
    return std::nullopt;
  }
  return WEXITSTATUS(status) == 0;
#endif
}

std::optional<bool> RunUnprivilegedWhereFolderTakesNoNewEntries(const std::string& folder,
                                                                const std::function<bool()>& body, std::string& why) {
  namespace fs = std::filesystem;
  // Read and enter for everybody, write for nobody (0555). Root ignores these bits, which is why
  // the body runs unprivileged.
  fs::permissions(FsPath(folder), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::optional<bool> result = RunUnprivileged(body, why);
  // Opens the folder to everybody rather than restoring its former rights, so that it can be
  // cleaned up again.
  fs::permissions(FsPath(folder), fs::perms::all);
  return result;
}

namespace {

// Carries the tree's root to the child. Its mere presence makes this program act as the lock
// child, so it must not stay set for any other start.
constexpr wchar_t kLockChildVariable[] = L"PK_TEST_LOCK_TREE";

#ifdef _WIN32
// A child started by LockedByAnotherProcess: it tries the lock of the tree it is given and ends
// before any test runs. 0: it got the lock, 3: another run holds it, 4: it could not tell.
const bool kLockChild = [] {
  // Windows limits a variable to 32767 characters, and one more holds the closing zero.
  std::wstring root(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(kLockChildVariable, root.data(), static_cast<DWORD>(root.size()));
  // Zero means the variable is unset or empty: an ordinary test run, which goes on to main.
  if (length == 0 || length >= root.size()) return false;
  root.resize(length);
  UINT code = 4;
  try {
    // This runs before main, while statics of other source files may not be built yet, so what is
    // called here must not depend on them. An exception leaves the code at 4.
    ConfinedTree tree(Narrow(root));
    code = tree.LockForRun() ? 0 : 3;
  } catch (const std::exception&) {
  }
  ExitProcess(code);
}();
#endif

}  // namespace

// True means that the other process could take the lock, false that it found the lock held. The
// child ends right after trying, so a lock it got is released again.
std::optional<bool> LockedByAnotherProcess(const std::string& root, std::string& why) {
  int code = -1;
#ifdef _WIN32
  std::wstring exe(32768, L'\0');
  exe.resize(GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
  // Should the child not stop before its tests, it runs none of them: its 0 would fail the test.
  std::wstring command = L"\"" + exe + L"\" --gtest_filter=-*";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The child inherits the environment as it stands at its start. The variable is cleared straight
  // afterwards, whether or not the start worked.
  SetEnvironmentVariableW(kLockChildVariable, Wide(root).c_str());
  const BOOL started =
      CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(kLockChildVariable, nullptr);
  if (!started) {
    why = "the test program could not start itself";
    return std::nullopt;
  }
  DWORD status = 0;
  // After sixty seconds without an end the code stays -1 and the caller gets no answer.
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &status))
    code = static_cast<int>(status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
#else
  (void)kLockChildVariable;
  const pid_t child = ::fork();
  if (child < 0) {
    why = "fork failed";
    return std::nullopt;
  }
  if (child == 0) {
    int result = 4;
    try {
      ConfinedTree tree(root);
      result = tree.LockForRun() ? 0 : 3;
    } catch (const std::exception&) {
    }
    ::_exit(result);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) code = WEXITSTATUS(status);
#endif
  if (code == 0 || code == 3) return code == 0;
  why = "the other process could not tell (status " + std::to_string(code) + ")";
  return std::nullopt;
}

// Gives the rights as text to compare before and after an operation: the access list in SDDL on
// Windows, four octal digits elsewhere. A failure comes back as a sentence instead.
std::string Rights(const std::string& path) {
#ifdef _WIN32
  // The reparse flag reads a link's own list, while stat on the other side follows the link.
  // Without backup semantics this opens files, not folders.
  const HANDLE file =
      CreateFileW(Wide(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "cannot open " + path;
  DWORD size = 0;
  // Called without a buffer, it fails as expected and reports the size needed; a size still at
  // zero means that nothing could be read.
  GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<unsigned char> descriptor(size);
  LPWSTR text = nullptr;
  const bool read = size > 0 &&
                    GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor.data(), size, &size) &&
                    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
  CloseHandle(file);
  const std::string rights = read ? Narrow(text) : "cannot read the list of " + path;
  LocalFree(text);
  return rights;
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "cannot stat " + path;
  char text[8];
  // The mask drops the file type and keeps the permission bits: 0100604 gives "0604".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
#endif
}

// Sets rights that differ from usual defaults and returns them as read back, so the caller
// compares with what the system stored and not with what was asked for.
std::string MarkRights(const std::string& path) {
#ifdef _WIN32
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Full access for the system and administrators, reading for users; P keeps entries inherited
  // from the parent folder out.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)", SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return "no list";
  const HANDLE file = CreateFileW(Wide(path).c_str(), WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor);
    CloseHandle(file);
  }
  LocalFree(descriptor);
#else
  ::chmod(path.c_str(), 0604);
#endif
  return Rights(path);
}

// While the object lives, taking the run lock fails with a system error instead of finding the
// lock held. On Windows the lock's name is occupied by a link that leads nowhere; elsewhere the
// process has no file descriptor left. error_ is set only once that has worked.
RunLockBroken::RunLockBroken(const std::string& root) {
#ifdef _WIN32
  // The name the Windows twin gives the lock: the folder's volume serial and file number.
  const HANDLE folder =
      CreateFileW(Wide(root).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = folder != INVALID_HANDLE_VALUE && GetFileInformationByHandle(folder, &info);
  if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
  if (!known) return;
  wchar_t text[96];
  // The name has to match the lock's to the last digit, hence the fixed eight hex digits for each
  // number. It comes to 61 characters, well within the buffer.
  swprintf(text, sizeof text / sizeof *text, L"\\BaseNamedObjects\\Praktikon.RunLock.%08lx.%08lx%08lx",
           info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
  UNICODE_STRING name, target;
  // The UNICODE_STRING only points at the text, so `text` must outlive the call that creates the
  // link.
  RtlInitUnicodeString(&name, text);
  RtlInitUnicodeString(&target, L"\\NoSuchObjectFolder\\lock");
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, 0, nullptr, nullptr);
  HANDLE link = nullptr;
  if (NT_SUCCESS(NtCreateSymbolicLinkObject(&link, 0xF0001, &attributes, &target))) {  // SYMBOLIC_LINK_ALL_ACCESS
    // The link object exists only as long as a handle to it is open, so this handle keeps the lock
    // broken.
    held_ = reinterpret_cast<intptr_t>(link);
    error_ = ERROR_PATH_NOT_FOUND;
  }
#else
  (void)root;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // Remembers the old soft limit for the destructor.
  held_ = static_cast<intptr_t>(limit.rlim_cur);
  // dup returns the lowest free number. With 0 to 4 in use it gives 5, and with the limit at 5 the
  // next open fails with EMFILE. Files already open go on working, but closing one of them would
  // free a number and let an open succeed again.
  const int lowestFree = ::dup(0);
  if (lowestFree < 0) return;
  ::close(lowestFree);
  limit.rlim_cur = static_cast<rlim_t>(lowestFree);
  if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) error_ = EMFILE;
#endif
}

RunLockBroken::~RunLockBroken() {
#ifdef _WIN32
  if (held_) CloseHandle(reinterpret_cast<HANDLE>(held_));
#else
  // Read afresh so that only the soft limit changes and the hard one is passed back as it is.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(held_);
  ::setrlimit(RLIMIT_NOFILE, &limit);
#endif
}

std::string Deflate(const std::string& data) {
  z_stream zs{};
  // Negative window bits give bare deflate data without zlib's header and checksum, as Zip entries
  // store it.
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case, so that a single call with Z_FINISH is enough.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

void TempDirTest::SetUp() {
  // Keeps names apart among the cases of one process, even should the random parts agree.
  static std::atomic<unsigned> counter{0};
  std::mt19937_64 rng(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  // Cases run at once in processes of their own: a folder is a case's only when this case made it,
  // so a name another case already holds is passed over, never shared.
  std::filesystem::path base;
  do {
    base = std::filesystem::temp_directory_path() /
           ("pktest-" + std::to_string(rng() % 1000000000) + "-" + std::to_string(counter++));
  } while (!std::filesystem::create_directory(base));
  // u8string returns std::string or std::u8string depending on the language version; the cast
  // accepts both.
  dir_ = base.u8string().empty() ? std::string() : std::string(reinterpret_cast<const char*>(base.u8string().c_str()));
  // Write and Read append relative names directly and rely on this delimiter.
  if (dir_.back() != kPathDelim) dir_ += kPathDelim;
}

void TempDirTest::TearDown() {
  std::error_code ec;
  // The library's remove_all enters folder links (and under Wine deletes the file behind a
  // file link): the links a test made go first, by themselves.
  DropLinksBelow(dir_);
  // Errors are ignored, so a leftover file does not fail the test.
  std::filesystem::remove_all(FsPath(dir_), ec);
}

std::string TempDirTest::Write(const std::string& relative, const std::string& bytes) const {
  const std::string full = dir_ + relative;
  std::filesystem::create_directories(FsPath(full).parent_path());
  std::ofstream out(FsPath(full), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

// A missing file reads as an empty string, just like an empty one.
std::string TempDirTest::Read(const std::string& relative) const {
  std::ifstream in(FsPath(dir_ + relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes the prefix, each entry's local header and body, the central directory, the Zip64 records
// if wanted, and the end record. The directory is collected aside in the same pass. Overrides are
// written as given, so the layout can describe archives that contradict themselves.
std::string BuildZip(const ZipLayout& layout) {
  std::string out = layout.prefix;
  std::string central;
  // With a prefix of 100 bytes the first entry is at offset 100 when offsets count the prefix, and
  // at 0 when they do not.
  const uint32_t base = layout.offsetsCountPrefix ? 0 : static_cast<uint32_t>(layout.prefix.size());
  for (const auto& e : layout.entries) {
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    // Only method 8 compresses; under any other number the data goes in unchanged.
    std::string body = e.method == 8 ? Deflate(e.data) : e.data;
    uint16_t flags = e.flags;
    if (!e.password.empty()) {
      flags |= 1;
      ZipCrypto crypto(e.password);
      std::string header(12, '\0');
      // Fixed filler in place of random bytes, so the same layout always gives the same archive.
      for (int i = 0; i < 11; ++i) header[i] = static_cast<char>(i * 37 + 11);
      // A reader checks the password against this byte, the top one of the checksum.
      header[11] = static_cast<char>(crc >> 24);
      std::string enc;
      // Header and body pass through the same object in this order, since the keys carry over. The
      // stored size therefore grows by 12.
      for (char c : header) enc.push_back(crypto.Encrypt(c));
      for (char c : body) enc.push_back(crypto.Encrypt(c));
      body = enc;
    }
    // Comes after encryption, so in an encrypted entry the check byte still belongs to the true
    // checksum.
    if (e.corruptCrc) crc ^= 0x5A5A5A5A;
    // Replaces the finished body, even an encrypted one. The compressed size follows it, while the
    // checksum and the uncompressed size still describe `data`.
    if (!e.rawBody.empty()) body = e.rawBody;
    const auto compressedSize = e.compressedSizeOverride >= 0 ? static_cast<uint32_t>(e.compressedSizeOverride)
                                                              : static_cast<uint32_t>(body.size());
    const auto uncompressedSize = e.uncompressedSizeOverride >= 0 ? static_cast<uint32_t>(e.uncompressedSizeOverride)
                                                                  : static_cast<uint32_t>(e.data.size());
    // Taken before the local header is appended, so it points at that header.
    const auto localOffset = static_cast<uint32_t>(out.size()) - base;
    auto zip64Extra = [&](bool isCentral) {
      std::string x;
      Put16(x, 1);
      // Two sizes of eight bytes make 16; the directory's copy adds the local offset and makes 24.
      Put16(x, isCentral ? 24 : 16);
      Put64(x, e.zip64UncompressedSize.value_or(uncompressedSize));
      Put64(x, compressedSize);
      if (isCentral) Put64(x, e.zip64LocalOffset.value_or(localOffset));
      return x;
    };
    // Writes both kinds of header, so their shared fields cannot drift apart. The directory's form
    // adds the writer's version, the comment, the disk and attribute fields and the offset.
    auto header = [&](std::string& h, bool isCentral) {
      const std::string extra = e.zip64 ? zip64Extra(isCentral) + e.extra : e.extra;
      // All ones in a 32-bit field send the reader to the Zip64 extra field for the value.
      const uint32_t marker = 0xFFFFFFFFu;
      Put32(h, isCentral ? 0x02014B50 : 0x04034B50);
      if (isCentral) Put16(h, e.versionMadeBy);
      Put16(h, 20);
      Put16(h, flags);
      Put16(h, e.method);
      // The hour sits above bit 11: 12 * 2048 = 0x6000.
      Put16(h, 0x6000);  // 12:00
      // Years count from 1980 above bit 9, months above bit 5: 44 * 512 + 1 * 32 + 1 = 0x5821.
      Put16(h, 0x5821);  // 1 January 2024
      Put32(h, crc);
      Put32(h, e.zip64 ? marker : compressedSize);
      Put32(h, e.zip64 ? marker : uncompressedSize);
      Put16(h, static_cast<uint32_t>(e.name.size()));
      Put16(h, static_cast<uint32_t>(extra.size()));
      if (isCentral) {
        Put16(h, static_cast<uint32_t>(e.comment.size()));
        Put16(h, 0);
        Put16(h, 0);
        Put32(h, 0);
        Put32(h, e.zip64 ? marker : localOffset);
      }
      h += e.name;
      h += extra;
      if (isCentral) h += e.comment;
    };
    header(out, false);
    out += body;
    header(central, true);
  }
  // Taken before the directory is appended, so it marks its start.
  const auto dirOffset = static_cast<uint32_t>(out.size()) - base;
  out += central;
  const auto count = static_cast<uint32_t>(layout.entries.size());
  if (layout.zip64End) {
    const auto recordOffset = static_cast<uint64_t>(out.size()) - base;
    Put32(out, 0x06064B50);
    // Two version fields, two disk numbers and four 64-bit values: 4 + 8 + 32 = 44.
    Put64(out, 44);  // the record's size after this field
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, layout.thisDisk);
    Put32(out, layout.directoryStartDisk);
    Put64(out, count);
    Put64(out, count);
    Put64(out, central.size());
    Put64(out, dirOffset);
    // The locator follows the record directly and gives its offset; its last field is the number
    // of disks, one more than the highest disk number.
    Put32(out, 0x07064B50);
    Put32(out, layout.thisDisk);
    Put64(out, recordOffset);
    Put32(out, layout.thisDisk + 1);
  }
  Put32(out, 0x06054B50);
  Put16(out, layout.thisDisk);
  Put16(out, layout.directoryStartDisk);
  // With Zip64 the counts, size and offset are all ones here, and the real values stand in the
  // record above.
  Put16(out, layout.zip64End ? 0xFFFF : count);
  Put16(out, layout.zip64End ? 0xFFFF : count);
  Put32(out, layout.zip64End ? 0xFFFFFFFFu : static_cast<uint32_t>(central.size()));
  Put32(out, layout.zip64End ? 0xFFFFFFFFu : dirOffset);
  Put16(out, static_cast<uint32_t>(layout.comment.size()));
  out += layout.comment;
  return out;
}

}  // namespace pk::test
