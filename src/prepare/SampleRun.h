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
};

struct RunSettings {
  SystemCode systemCode = 0;
  std::string workRoot;     // absolute, ending with the separator
  std::string templateDir;  // likewise
  std::string coderBinDir;  // likewise
};

// Performs the whole run. Outcomes are reported through `host` and `ui`; an exception
// raised before the passes leaves the function after the cleanup has run. True only when
// the run ended with its success message.
bool PrepareSample(const RunSettings& settings, IRunHost& host, IUserInterface& ui, ISystemServices& sys);

}  // namespace pk
