// What a run would make of a sample, found without writing anything: the sample's archive and
// height file read as the run reads them, every entry judged by the rules the run applies
// (EntryDecision), and the mistakes an instructor's own sample can hold.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/SystemCatalogue.h"
#include "platform/Platform.h"
#include "util/DateTime.h"

namespace pk {

struct SampleCheckSettings {
  SystemCode systemCode = 0;
  int sample = 1;           // 1..3
  std::string workRoot;     // absolute, ending with the separator
  std::string templateDir;  // likewise
  std::string coderBinDir;  // likewise
  TDateTime now = 0;        // the UTC time a run would take before pass 1
};

struct CheckedEntry {
  std::string name;          // as stored, UTF-8
  std::string use;           // kind and handler, or "не используется: " and why
  std::string placeholders;  // "STIND 1/1/1, XXXD 1/1/-": replaced per pass, "-" where not written; "-" for none
  std::string firstPath;     // where pass 1 writes it; empty when it does not
};

struct CheckWarning {
  std::string entry;  // the entry's or the height file's name; empty for the archive as a whole
  std::string text;
};

// How a run over the sample would end, as the check foresees it.
enum class RunVerdict {
  Writes,     // the success message, every entry of a kind the family writes written
  LeavesOut,  // "Файлы подготовлены не полностью!": entries it takes could not be extracted
  Refuses,    // the sample refused whole before anything is cleared or staged
  Stops,      // an error message: the sample's files, its height, its archive or a raw header
};

struct SampleCheckReport {
  std::string heading;  // the archive, its family and the system
  // When set, the check could not read the sample (the run would stop the same way); the
  // fields below are then empty.
  std::optional<std::string> failure;
  std::vector<CheckedEntry> entries;
  std::string height;  // the accepted height, as text; empty when refused (a warning says why)
  std::vector<CheckWarning> warnings;
  RunVerdict verdict = RunVerdict::Writes;
};

// `ui` answers the archive component's questions (the check answers them as a run's console does).
SampleCheckReport CheckSample(const SampleCheckSettings& settings, IUserInterface& ui, ISystemServices& sys);

}  // namespace pk
