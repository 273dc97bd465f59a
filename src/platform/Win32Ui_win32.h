// The Win32 user-interface services: message boxes, questions, the password input and the
// message pump. Declared without <windows.h>; the window handles are those of Platform.h.
#pragma once

#include "platform/Platform.h"

namespace pk {

// The process-wide Win32 implementation (boxes owned by MainWindow()).
IUserInterface& Win32UserInterface();

// Serves the messages waiting in this thread's queue, keyboard navigation of the main window
// included. Returns false when a quit request was met; it is left in the queue for the loop.
bool PumpPendingMessages();

}  // namespace pk
