// Writes the installer's rights plan, an NSIS include, from the system catalogue: the folders
// and files that the program writes at run time, which ordinary users may change, and the tool's
// folder itself, which only administrators may change. Usage: pk_rights_plan OUT.nsh
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "catalogue/SystemCatalogue.h"

namespace {

// The Users group and the administrators by their well-known SIDs, whatever the system's
// language calls them.
constexpr char kUsers[] = "*S-1-5-32-545";
constexpr char kAdministrators[] = "*S-1-5-32-544";
constexpr char kSystem[] = "*S-1-5-18";
// The program's settings file; the installer starts it with the coding program's choice of system.
constexpr char kSettingsFile[] = "bin\\Praktikon.cnf";

struct Entry {
  const char* kind;
  std::string path;  // below the tool's folder, with '\'; empty for the folder itself
  std::string icacls;
};

std::vector<Entry> Plan() {
  std::vector<Entry> plan;
  std::set<std::string> seen;
  // First, before anything is created or granted: the tool's folder and everything in it become
  // the administrators'. An owner may always change an access list, so a folder that a user made
  // beforehand (under C:\ every user may) would otherwise stay open to them, whatever it grants.
  plan.push_back({"owner", "", std::string("/setowner ") + kAdministrators + " /T /C"});
  // A written folder: users make, change and delete what is inside it.
  const std::string folderGrant = std::string("/grant:r ") + kUsers + ":(OI)(CI)M";
  for (const pk::SystemEntry& system : pk::AllSystems()) {
    const std::string folder(system.OutputFolder);
    if (!folder.empty() && seen.insert(folder).second) plan.push_back({"folder", folder, folderGrant});
  }
  for (const pk::SystemEntry& system : pk::AllSystems())
    plan.push_back({"folder", "cnf." + std::string(system.ConfigSuffix), folderGrant});
  // The settings file and the coder's variable file in bin: rewritten in place, since nobody but
  // an administrator may create a file beside them; users may not delete them either.
  const std::string fileGrant = std::string("/grant:r ") + kUsers + ":W";
  for (const char* name : {kSettingsFile, "bin\\ascvar.cnf"}) plan.push_back({"file", name, fileGrant});
  // Last, so that a failure before it leaves an earlier version's rights as they were: the
  // folder stops inheriting (a parent such as C:\ lets every user change what is below it) and
  // users may only read and run what it holds.
  plan.push_back({"root", "",
                  std::string("/inheritance:r /grant:r ") + kAdministrators + ":(OI)(CI)F " + kSystem + ":(OI)(CI)F " +
                      kUsers + ":(OI)(CI)RX"});
  return plan;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: pk_rights_plan OUT.nsh\n", stderr);
    return 2;
  }
  std::string text =
      "; The rights plan of the tool's folder, generated from the system catalogue by\n"
      "; installer/RightsPlan.cpp: do not edit. PK_RIGHTS_PLAN calls macro M once an entry, in the\n"
      "; order they are applied:\n"
      ";   KIND  owner: the tool's folder and all in it made the administrators' (PATH empty);\n"
      ";         folder: a folder the program writes; file: a file it rewrites in place;\n"
      ";         root: the tool's folder itself (PATH empty)\n"
      ";   PATH  below the tool's folder\n"
      ";   ARGS  what icacls is given after the path\n"
      "!macro PK_RIGHTS_PLAN M\n";
  std::string outputFolders;
  for (const Entry& e : Plan()) {
    text += "  !insertmacro ${M} " + std::string(e.kind) + " \"" + e.path + "\" \"" + e.icacls + "\"\n";
    if (std::string(e.kind) == "folder" && e.path.rfind("cnf.", 0) != 0)
      outputFolders += (outputFolders.empty() ? "" : ", ") + e.path;
  }
  text += "!macroend\n";
  // For the uninstaller's question, which names them.
  text += "!define PK_OUTPUT_FOLDERS \"" + outputFolders + "\"\n";
  text += "!define PK_SETTINGS_FILE \"" + std::string(kSettingsFile) + "\"\n";
  // For the check of the coding program's choice of system that the settings file starts with.
  text += "!define PK_MAX_SYSTEM_CODE " + std::to_string(pk::kMaxSystemCode) + "\n";

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
