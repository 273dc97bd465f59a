// The installation's folders, found from the program's bin folder, and the start-up checks
// that the window and the command line both make before anything else.
#pragma once

#include <string>

namespace pk {

struct InstallationFolders {
  std::string workRoot;     // the tool's folder, above bin; absolute, ending with the separator
  std::string templateDir;  // likewise: its data folder with the sample templates
  std::string coderBinDir;  // likewise: the coding program's bin folder, beside the tool's folder
};

// The folders of the installation whose bin folder is `binFolder` (empty: the current
// directory). ".." is taken from the folder's real path, as it is for a program started there,
// so a link to the bin folder finds the same installation.
InstallationFolders ResolveInstallation(const std::string& binFolder);

// Why the program cannot start on these folders: the first of the coding program's folder, the
// templates' folder and the coding program itself that is missing, or the tool's folder being
// the coding program's, inside it or around it, as the text the emergency stop shows. Empty
// when the installation can be used.
std::string MissingInstallationPart(const InstallationFolders& folders);

}  // namespace pk
