// praktikon.exe: one instance per desktop; a second start brings the first to the front.
#include <windows.h>

#include "app/DemoWindow_win32.h"
#include "platform/Platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  pk::RestrictLibrarySearch();
  // The command line has nothing the program uses.
  if (pk::ActivateRunningInstance()) return 0;
  return pk::RunDemoWindow();
}
