// Every way this tree's code could reach a file by path beside the file layer. Each line marked
// "refused: NAME" must be named with that name, and no other line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <windows.h>

using namespace std;
namespace fs = std::filesystem;
namespace disk = ::std::filesystem;
namespace cxx = std;
namespace walk = disk;
namespace mine {
using namespace std::filesystem;
}
namespace theirs {
using std::ofstream;  // refused: ofstream
}

void Streams(const char* name, const wchar_t* wide) {
  ifstream bare(name);                       // refused: ifstream
  std::wofstream out(wide);                  // refused: wofstream
  wifstream in(wide);                        // refused: wifstream
  std::wfstream both(wide);                  // refused: wfstream
  cxx::ofstream aliased(name);               // refused: ofstream
  theirs::ofstream declared(name);           // refused: ofstream
  std::basic_fstream<char> templated(name);  // refused: basic_fstream
  std::filebuf buffer;                       // refused: filebuf
  using Output = std::ofstream;              // refused: ofstream
}

void Filesystem(const fs::path& p, std::error_code& ec) {
  const auto gone = static_cast<bool (*)(const fs::path&)>(fs::remove);  // refused: remove
  fs::remove(p);                                                         // refused: remove
  disk::remove_all(p, ec);                                               // refused: remove_all
  std::filesystem::rename(p, p);                                         // refused: rename
  ::std::filesystem::create_directory(p);                                // refused: create_directory
  walk::create_directories(p);                                           // refused: create_directories
  mine::copy_file(p, p);                                                 // refused: copy_file
  fs::copy(p, p, fs::copy_options::recursive);                           // refused: copy
  fs::create_hard_link(p, p);                                            // refused: create_hard_link
  fs::create_symlink(p, p, ec);                                          // refused: create_symlink
  fs::resize_file(p, 0);                                                 // refused: resize_file
  fs::permissions(p, fs::perms::owner_all, ec);                          // refused: permissions
  fs::last_write_time(p, fs::file_time_type::clock::now());              // refused: last_write_time
  for (auto& entry : fs::directory_iterator(p)) (void)entry;             // refused: directory_iterator
  for (auto& entry : recursive_directory_iterator(p)) (void)entry;       // refused: recursive_directory_iterator
  // Bare: the path argument finds std::filesystem's without a qualifier.
  remove(p, ec);                         // refused: remove
  copy(p, p);                            // refused: copy
  permissions(p, fs::perms::owner_all);  // refused: permissions
  create_directory_symlink(p, p);        // refused: create_directory_symlink
}

void CLibrary(const char* name, std::FILE* f) {
  remove(name);                                                               // refused: remove
  std::remove(name);                                                          // refused: remove
  std::remove(Join(name, "/", name).c_str());                                 // refused: remove
  ::rename(name, name);                                                       // refused: rename
  std::rename(name, name);                                                    // refused: rename
  f = std::fopen(name, "wb");                                                 // refused: fopen
  f = freopen(name, "r", f);                                                  // refused: freopen
  if (open(name, 0) < 0) return;                                              // refused: open
  ::link(name, name);                                                         // refused: link
  symlink(name, name);                                                        // refused: symlink
  linkat(0, name, 0, name, 0);                                                // refused: linkat
  symlinkat(name, 0, name);                                                   // refused: symlinkat
  truncate(name, 0);                                                          // refused: truncate
  if (sizeof(f) < 1'000 && chmod(name, 0'600) == 0) return;                   // refused: chmod
  mkdir(name, 0700);                                                          // refused: mkdir
  auto opener = ::open;                                                       // refused: open
  auto mover = static_cast<int (*)(const char*, const char*)>(&std::rename);  // refused: rename
  auto drop = &::unlink;                                                      // refused: unlink
  drop(name);
  return (void)::opendir(name);  // refused: opendir
}

void WindowsRuntime(const char* name, const wchar_t* wide, FILE* f) {
  _wunlink(wide);                     // refused: _wunlink
  _wremove(wide);                     // refused: _wremove
  fopen_s(&f, name, "rb");            // refused: fopen_s
  _wfopen_s(&f, wide, L"rb");         // refused: _wfopen_s
  _wchmod(wide, 0);                   // refused: _wchmod
  _wmkdir(wide);                      // refused: _wmkdir
  _wrmdir(wide);                      // refused: _wrmdir
  _wsopen_s(nullptr, wide, 0, 0, 0);  // refused: _wsopen_s
}

void Win32(const wchar_t* wide, const char* name) {
  CreateHardLinkW(wide, wide, nullptr);                           // refused: CreateHardLinkW
  CreateHardLinkA(name, name, nullptr);                           // refused: CreateHardLinkA
  CreateSymbolicLinkW(wide, wide, 0);                             // refused: CreateSymbolicLinkW
  CreateSymbolicLinkA(name, name, 0);                             // refused: CreateSymbolicLinkA
  CreateFile2(wide, GENERIC_READ, 0, OPEN_EXISTING, nullptr);     // refused: CreateFile2
  ::CreateFileW(wide, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);  // refused: CreateFileW
  ReplaceFileW(wide, wide, nullptr, 0, nullptr, nullptr);         // refused: ReplaceFileW
  MoveFileWithProgressW(wide, wide, nullptr, nullptr, 0);         // refused: MoveFileWithProgressW
  CopyFile2(wide, wide, nullptr);                                 // refused: CopyFile2
  SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);                // refused: SetFileAttributesW
  DeleteFileA(name);                                              // refused: DeleteFileA
  WritePrivateProfileStringW(L"a", L"b", L"c", wide);             // refused: WritePrivateProfileStringW
  SetNamedSecurityInfoW(nullptr, SE_FILE_OBJECT, 0, 0, 0, 0, 0);  // refused: SetNamedSecurityInfoW
}

// The tool's whole read of a path is for the tests, by any qualifier.
std::string Read(const std::string& path) { return files::ReadFileBytes(path); }  // refused: ReadFileBytes
