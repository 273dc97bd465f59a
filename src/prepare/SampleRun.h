// The sample preparation run behind the button "Подготовить пример", shared by the main
// window and the command line.
#pragma once

#include <string>

#include "catalogue/SystemCatalogue.h"
#include "platform/Platform.h"

namespace pk {

// The window state the run uses besides dialogs. The main window and the command line
// implement it; tests hand it a recording fake.
class IRunHost {
 public:
  virtual ~IRunHost() = default;
  virtual bool Busy() const = 0;
  virtual void SetBusy(bool busy) = 0;
  virtual void SetStatus(const std::string& text) = 0;  // caption of the status panel; CR breaks lines
  virtual void SetStatusVisible(bool visible) = 0;
  virtual void SetStatusEnabled(bool enabled) = 0;
  virtual bool HiResEnabled() const = 0;
  virtual void SetHiResEnabled(bool enabled) = 0;
  virtual int SampleIndex() const = 0;  // item index of the sample list (0..2), read at the start and at the end
  // An archive entry whose kind no handler of the family takes, named once per run before the
  // run's last message. The window shows nothing for it; the command line names it.
  virtual void NoteUnusedEntry(const std::string& /*storedName*/) {}
  // Likewise an entry of a kind the family writes that holds no data: no file is made for it.
  virtual void NoteEmptyEntry(const std::string& /*storedName*/) {}
};

struct RunSettings {
  SystemCode systemCode = 0;
  std::string workRoot;            // absolute, ending with the separator
  std::string templateDir;         // likewise
  std::string coderBinDir;         // likewise
  std::string libraryFolder = {};  // where the unzip library is looked for; empty: the program's own folder
};

// Performs the whole run. Outcomes are reported through `host` and `ui`; an exception
// raised before the passes leaves the function after the cleanup has run. True only when
// the run ended with its success message, which it shows only when every entry of every pass
// that found its archive was extracted and handed to its handler: an entry left out (damaged
// data, a method the library lacks, a declined password or question, a refused name) ends the
// run with a message naming it and why instead, and so does a pass whose archive directory the
// user stopped reading. An empty entry or a folder of the archive is nothing left out. The unzip
// library is loaded, and the archive judged as a whole, before anything is deleted or staged.
bool PrepareSample(const RunSettings& settings, IRunHost& host, IUserInterface& ui, ISystemServices& sys);

}  // namespace pk
