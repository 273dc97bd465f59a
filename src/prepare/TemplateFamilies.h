// The template families as data: for each family, the kinds of entry it knows by a part of their
// names, the placeholders each kind gets, the pass a kind is left out of, where a kind is written
// and which handler writes it. The run, its handlers, the check of a sample and the tests read
// these rows; the catalogue gives each system code its family.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/SystemCatalogue.h"

namespace pk {

struct RunContext;

// The kinds of every family; a family knows those its row lists.
enum class TemplateKind {
  Tu,
  Crd,
  Info,
  RawData,
  Tae,
  Kn,
  Points,
  GroundLayer,
  Layers,
  Profile,
  Result,   // the ARM family's result file, copied as it is
  RawFile,  // the ARM family's raw sounding file, whose header the pass rewrites
};

// Where a pass writes an entry of the kind.
enum class KindOutput {
  EntryName,   // the entry's own name, the name placeholder replaced by the pass's OutputBase
  PassResult,  // the pass's OutputBase, whatever the entry's name
  PassRaw,     // the pass's RawFilePath, whatever the entry's name
};

// What writes a family's entries, and so how the run treats their names.
enum class FamilyHandler {
  // The text patcher (TemplatePatch): its entries are named after their files, so an entry in a
  // folder of the archive, or one whose name would leave the pass's folder, refuses the sample.
  TextPatcher,
  // The ARM raw-file handler (ArmRawFile): its entries go to the pass's fixed paths; an entry
  // whose name could lead out of the pass's folder is never taken, whatever its kind.
  ArmRawFile,
};

// A placeholder and how a pass computes its value.
struct Placeholder {
  std::string_view name;
  std::string (*value)(const RunContext& pass);
};

struct KindRow {
  TemplateKind kind;
  std::string_view namePart;                  // upper-case, found anywhere in the upper-cased name
  std::span<const Placeholder> placeholders;  // in the order they are replaced; empty: copied as is
  uint16_t skippedPass;                       // the pass (1..3) that does not write the kind; 0 for none
  KindOutput output;
};

struct FamilyRow {
  pk::TemplateFamily TemplateFamily;
  std::string_view name;    // in the check's messages: "Телеграмма"
  std::string_view prefix;  // of its sample archives: "testt" gives testt1.zip and testt1.grh
  FamilyHandler handler;
  // The handler of one extracted entry. TextPatcher: true when the entry is to be written, then by
  // WritePatchedTemplate; ArmRawFile: true on success, false ends the run.
  bool (*handle)(RunContext& ctx);
  std::span<const KindRow> kinds;  // tried in this order: the first whose name part occurs decides
};

// Every family samples can be prepared from, one row each.
std::span<const FamilyRow> AllFamilies();

// The row of the family; nullptr for TemplateFamily::None (no samples are prepared).
const FamilyRow* FamilyOf(TemplateFamily family);

// The row of the kind in the family's row; nullptr when the family has no such kind.
const KindRow* KindOf(const FamilyRow& family, TemplateKind kind);

// The row of the first kind in the family's order whose name part occurs in the upper-cased name;
// nullptr when none does.
const KindRow* RecogniseKind(const FamilyRow& family, std::string_view upperName);
// The same by the family's value: the kind, or nothing (always nothing for None).
std::optional<TemplateKind> RecogniseTemplate(TemplateFamily family, std::string_view upperName);

// The name part by which the family recognises the kind (".INFO", ".SP", ...); empty when the
// family has no such kind.
std::string_view TemplateNamePart(TemplateFamily family, TemplateKind kind);

// Sample archive prefix of a family: "testt", "teste", "testa"; empty for None.
std::string_view TemplatePrefix(TemplateFamily family);

}  // namespace pk
