// The portable part of the platform services: the main window's handle, the same everywhere.
#include "platform/Platform.h"

#include <atomic>

namespace pk {
namespace {

// Set by the window's thread and read wherever a dialog needs its owner.
std::atomic<void*> gMainWindow{nullptr};

}  // namespace

void SetMainWindow(void* nativeHandle) { gMainWindow = nativeHandle; }
void* MainWindow() { return gMainWindow; }

}  // namespace pk
