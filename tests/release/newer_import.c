/* A program that imports a function Windows 7 lacks, as a toolchain built for Windows 8 would:
   scripts/check-imports must refuse it. */
#define _WIN32_WINNT 0x0602
#include <windows.h>

int main(void) {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return (int)(now.dwLowDateTime & 1u);
}
