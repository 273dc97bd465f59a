// Writes the installer's rights plan, an NSIS include, from the system catalogue: the folders
// and files that the program writes at run time, which ordinary users may change, and the tool's
// folder and its release folders, which only administrators may change. Usage: pk_rights_plan OUT.nsh
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "catalogue/SystemCatalogue.h"

namespace {

// The tool's folders as the release tree has them (installer/package): only administrators
// change them.
constexpr const char* kReleaseFolders[] = {"bin", "data", "doc"};
// The program's settings file; the installer starts it with the coding program's choice of system.
constexpr char kSettingsFile[] = "bin\\Praktikon.cnf";

// Access lists in the system's own notation (SDDL), by well-known SIDs whatever the system's
// language calls them: BA the administrators, SY the system, BU the Users group. Each is the
// entry's whole list, owner included, and protected: nothing above it is inherited, so that a
// parent such as C:\, under which every user may create, reaches nothing, and what the list says
// is all there is. The installer sets it on the entry alone (its children are not rewritten:
// a hard link to an outside file in a folder users write would otherwise get the folder's
// inheritable entries), and what is created inside afterwards inherits it.
constexpr char kAdministratorsOnly[] = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
// What a release folder already holds (an earlier version's files, a template an instructor
// changed), entry by entry: the administrators' alone, users read and run.
constexpr char kAdministratorsOnlyFile[] = "O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)";
// A folder the program writes: users list it, create files and folders in it and delete what is
// in it whatever its own list (the folder's own entry: read, run, write and FILE_DELETE_CHILD,
// 0x1201ff, without DELETE, so the folder itself is neither deleted nor renamed), and change and
// delete what is in it (inherited only: modify and FILE_DELETE_CHILD, 0x1301ff, so a folder made
// in it lets users delete what it holds too). What is made in it also inherits an entry for OWNER
// RIGHTS (OW, S-1-3-4) with modify: its maker, who owns it, then has no more than any other user
// (not the owner's implicit WRITE_DAC). That alone does not stop a maker who gives a file a
// protected list of their own as they create it; FILE_DELETE_CHILD does: the next user's run
// deletes or replaces it all the same.
constexpr char kWrittenFolder[] =
    "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;;0x1201ff;;;BU)(A;OICIIO;0x1301ff;;;BU)(A;OICIIO;0x1301bf;;;OW)";
// A file the program rewrites in place: users read and write it (0x12019f) but cannot delete or
// rename it, since nobody but an administrator may create a file beside it.
constexpr char kWrittenFile[] = "O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x12019f;;;BU)";

struct Entry {
  const char* kind;
  std::string path;  // below the tool's folder, with '\'; empty for the folder itself
  std::string args;
};

// In the order the installer applies them, each once its entry exists: the tool's folder first,
// before anything is made in it; then each folder before what goes in it.
std::vector<Entry> Plan() {
  std::vector<Entry> plan;
  plan.push_back({"root", "", kAdministratorsOnly});
  for (const char* folder : kReleaseFolders) plan.push_back({"release", folder, kAdministratorsOnly});
  // What an earlier version left in them (or a user, while users could change the whole folder)
  // becomes the administrators' too, entry by entry once bin is cleaned: each is first opened as
  // itself, and a link or a hard link goes as a name, so no owner or list reaches another file.
  for (const char* folder : kReleaseFolders) plan.push_back({"content", folder, kAdministratorsOnlyFile});
  std::set<std::string> seen;
  for (const pk::SystemEntry& system : pk::AllSystems()) {
    const std::string folder(system.OutputFolder);
    if (!folder.empty() && seen.insert(folder).second) plan.push_back({"folder", folder, kWrittenFolder});
  }
  for (const pk::SystemEntry& system : pk::AllSystems())
    plan.push_back({"folder", "cnf." + std::string(system.ConfigSuffix), kWrittenFolder});
  for (const char* name : {kSettingsFile, "bin\\ascvar.cnf"}) plan.push_back({"file", name, kWrittenFile});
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
      ";   KIND  root: the tool's folder itself (PATH empty); release: a folder of the release;\n"
      ";         folder: a folder the program writes; file: a file it rewrites in place;\n"
      ";         content: each file below the release folder PATH (a folder below it takes\n"
      ";         the release folder's list)\n"
      ";   PATH  below the tool's folder\n"
      ";   ARGS  the entry's whole access list (SDDL), set on it alone\n"
      "!macro PK_RIGHTS_PLAN M\n";
  std::string outputFolders;
  for (const Entry& e : Plan()) {
    text += "  !insertmacro ${M} " + std::string(e.kind) + " \"" + e.path + "\" \"" + e.args + "\"\n";
    if (std::string(e.kind) == "folder" && e.path.rfind("cnf.", 0) != 0)
      outputFolders += (outputFolders.empty() ? "" : ", ") + e.path;
  }
  text += "!macroend\n";
  // For the uninstaller's question, which names them.
  text += "!define PK_OUTPUT_FOLDERS \"" + outputFolders + "\"\n";
  text += "!define PK_SETTINGS_FILE \"" + std::string(kSettingsFile) + "\"\n";
  // For the tool's folder, which the installer makes with its list in the one call.
  text += "!define PK_ROOT_LIST \"" + std::string(kAdministratorsOnly) + "\"\n";
  // For a folder found below a release folder (content).
  text += "!define PK_RELEASE_FOLDER_LIST \"" + std::string(kAdministratorsOnly) + "\"\n";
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
