// The desktop services the core needs, as whole tasks in portable types. The core receives
// IUserInterface and ISystemServices by reference, so tests hand it fakes; the twins
// Platform_win32.cpp and Platform_posix.cpp supply the real ones (the Win32 dialogs
// in Win32Ui_win32.cpp), Platform.cpp what they share. All text is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/ConfinedTree.h"
#include "util/DateTime.h"

namespace pk {

// Taskbar text and caption of every message box the program shows.
inline constexpr std::string_view kApplicationTitle = "Самоподготовка BUFR";

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Question, Stop, Error };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// Modal dialogs and the message pump. A line break inside a text is a single CR.
class IUserInterface {
 public:
  virtual ~IUserInterface() = default;
  // One OK button, no icon, the application title as caption.
  virtual void ShowMessage(const std::string& text) = 0;
  // A question captioned `caption`; defaultButton is the 0-based index of the default button.
  virtual MsgAnswer Ask(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon,
                        int defaultButton = 0) = 0;
  // An input dialog with a masked field and OK and Cancel, captioned with the application
  // title; Cancel gives an empty answer.
  virtual std::string AskPassword(const std::string& prompt) = 0;
  // Lets the window process the messages that are pending.
  virtual void ProcessMessages() = 0;
};

// Drive types as the platform numbers them.
inline constexpr unsigned kDriveNoRootDir = 1;
inline constexpr unsigned kDriveRemovable = 2;
inline constexpr unsigned kDriveFixed = 3;

class ISystemServices {
 public:
  virtual ~ISystemServices() = default;
  // Deletes everything inside `folder` (which ends with the separator; it stays itself), a
  // folder of `tree`. True only when the operation reported complete success (not when the user
  // declines it). A folder that is itself a link, or holds a link that cannot be removed, is
  // refused with nothing deleted: where the deletion would follow links, they go first, as links.
  // POSIX: the tree's own, silent; Windows: the shell's, which asks to confirm, shows `progressTitle` and its errors.
  virtual bool DeleteFolderContents(const ConfinedTree& tree, const std::string& folder,
                                    const std::string& progressTitle) = 0;
  // Starts `exe` (a full path, kept as one unit) with `args` in the caller's current
  // directory, shown in the default way, and returns at once. A result below 32 is the
  // platform's error number of a failed start.
  // POSIX: posix_spawn, each argument passed whole; Windows: CreateProcessW, the arguments joined by spaces unquoted.
  virtual unsigned StartProgram(const std::string& exe, const std::vector<std::string>& args) = 0;
  // The system time in UTC, milliseconds included.
  virtual TDateTime UtcNow() = 0;
  // Drive type of a root such as "C:\" or "\\server\share\" (POSIX: fixed for an existing path).
  virtual unsigned DriveType(const std::string& root) = 0;
  // Volume label of a root, with the system's critical-error boxes switched off.
  // POSIX: succeeds with an empty label for every accessible path.
  virtual bool VolumeLabel(const std::string& root, std::string& label) = 0;
};

// The platform's real services (a process-wide object).
ISystemServices& SystemServices();

// The window that owns the program's dialogs and the shell's delete (a native handle;
// none until the main window exists, and always none on POSIX).
void SetMainWindow(void* nativeHandle);
void* MainWindow();

// Full UTF-8 path of the running executable.
// POSIX: /proc/self/exe, links resolved (empty without /proc); Windows: GetModuleFileNameW, as loaded.
std::string ExecutablePath();

// Text in the system's OEM code page (866 on POSIX) to UTF-8.
std::string OemToUtf8(std::string_view bytes);

// Run-time library loading.
// POSIX: ".dll" read as ".so", a bare name tried beside the executable first; Windows: LoadLibraryW, no error boxes.
using LibraryHandle = void*;
LibraryHandle LoadDynamicLibrary(const std::string& path);
void* LibrarySymbol(LibraryHandle library, const char* name);
void FreeDynamicLibrary(LibraryHandle library);
// Called first thing in each program, so that libraries, and the libraries they need, come from
// the system's folder or by the full path given, not from the current folder or PATH, where
// ordinary users may put a file of theirs.
// POSIX: nothing, dlopen searches as ever; Windows: System32 alone, or (an old Windows 7) all but the current folder.
void RestrictLibrarySearch();

// The program's arguments (without the program itself) as UTF-8, whatever the system's code
// page: Windows reads its wide command line, POSIX takes argv as it is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Lets a console show the UTF-8 text the program writes (Windows switches the console's output
// code page; nothing to do elsewhere).
void UseUtf8Console();

}  // namespace pk
