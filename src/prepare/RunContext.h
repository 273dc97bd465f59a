// The variables of one sample preparation run, shared by all of its steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/SystemCatalogue.h"
#include "coderconfig/CoderConfig.h"
#include "files/ConfinedTree.h"
#include "util/DateTime.h"
#include "util/MemoryBuffer.h"

namespace pk {

// Created empty per run and handed by reference to every step. Paths are UTF-8 and folder
// paths end with kPathDelim; EntryContent holds raw bytes (code page 1251).
struct RunContext {
  // Window state the steps read.
  pk::SystemCode SystemCode = 0;  // qualified: the field takes the name of its type
  std::string WorkRoot;
  std::string TemplateDir;
  std::string CoderBinDir;
  // WorkRoot held open, the coder's folder protected: every write and delete of the run.
  std::unique_ptr<ConfinedTree> Tree;

  std::string TemplatePrefix;
  uint16_t SampleNumber = 0;
  std::string TemplateBase;  // TemplateDir + prefix + sample number, no extension
  StationData Station;
  MemoryBuffer RunBuffer;

  uint16_t PassNumber = 0;
  TDateTime PassBaseTime = 0;
  uint16_t PassYear = 0, PassMonth = 0, PassDay = 0;
  uint16_t PassHour = 0, PassMinute = 0;
  TDateTime ObservationTime = 0;
  std::string DayHourGroup;
  std::string ReleaseTimeGroup;
  std::string OutputBase;
  std::string RawFilePath;  // ARM family only

  std::string EntryName;
  std::string EntryContent;

  bool RunFinished = false;
  bool SavedHiResEnabled = false;
};

}  // namespace pk
