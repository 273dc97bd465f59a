// The Win32 main window of praktikon.exe and the lookup of a running instance.
#pragma once

namespace pk {

// Finds the main window of a running instance by its class, restores its owner window (the
// one on the taskbar) if minimised and brings it to the front. False when there is none.
bool ActivateRunningInstance();

// Creates the owner and the main window, runs their start-up (which may end the process) and
// the message loop until the window is closed. Returns the exit status.
int RunDemoWindow();

}  // namespace pk
