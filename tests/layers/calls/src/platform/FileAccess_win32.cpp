// The archive's open is this file's own, in either form; a delete is not.
#include <windows.h>

HANDLE OpenArchive(const wchar_t* path) {
  return CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}
BOOL Drop(const wchar_t* path) { return DeleteFileW(path); }  // refused: DeleteFileW
