// The installation's folders and the start-up checks.
#include "prepare/Installation.h"

#include "files/ConfinedTree.h"
#include "files/Files.h"
#include "files/Links.h"
#include "util/Paths.h"

namespace pk {

InstallationFolders ResolveInstallation(const std::string& binFolder) {
  const std::string realFolder = binFolder.empty() ? std::string() : RealPath(binFolder);
  const std::string base =
      binFolder.empty() ? std::string() : (realFolder.empty() ? binFolder : realFolder) + kPathDelim;
  InstallationFolders folders;
  folders.workRoot = AbsoluteFolder(base + "..");
  folders.templateDir = AbsoluteFolder(base + ".." + kPathDelim + "data");
  folders.coderBinDir = AbsoluteFolder(base + ".." + kPathDelim + ".." + kPathDelim + "bin");
  return folders;
}

std::string MissingInstallationPart(const InstallationFolders& folders) {
  if (!DirExists(folders.coderBinDir)) return "Не найдена папка программы кодирования!";
  if (!DirExists(folders.templateDir)) return "Не найдена папка с заготовками для примеров!";
  if (!FileExists(folders.coderBinDir + "sondix.exe")) return "Не найдена программа кодирования!";
  // Known by what they are, so that no link or mount can show one as another.
  if (FoldersNested(folders.workRoot, folders.coderBinDir))
    return "Папка программы совпадает с папкой программы кодирования, лежит в ней или содержит её!";
  return {};
}

}  // namespace pk
