// What a pass does with one entry of a sample archive, decided from the entry's name and the
// pass alone. The run and `praktikon-cli check` both ask here, so that what the check tells an
// instructor is what a run then does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/SystemCatalogue.h"
#include "prepare/RunContext.h"
#include "prepare/TemplateFamilies.h"
#include "prepare/TemplatePatch.h"

namespace pk {

enum class ExtractFailure : uint8_t;

// No template comes near this: a whole sounding at one record a second, the largest file a
// family holds, is under 2 MiB, and a raw sounding file is at most 64 KiB. A larger entry is no
// template but a damaged or hostile archive, refused before memory is taken for it; the bound
// also keeps a run (the entry and its patched copy) within a 32-bit program's memory.
inline constexpr uint64_t kMaxTemplateSize = uint64_t{64} << 20;

// The part of an entry's name that the pass's date and time replace.
inline constexpr std::string_view kNamePlaceholder = "XX.XX.XXXX-XX.XX";

enum class EntryFate {
  Written,      // the family's handler writes it on this pass
  Dropped,      // recognised, but its kind is left out of this pass
  NoKind,       // no name part of the family occurs in its name
  UnsafeName,   // the name could place a file outside the pass's folder
  InFolder,     // of a kind the family writes, stored in a folder of the archive, where the output
                // name cannot be built
  FolderEntry,  // a folder of the archive itself: no data, nothing to write
};

struct EntryDecision {
  EntryFate fate = EntryFate::NoKind;
  std::optional<TemplateKind> kind;           // when the family knows the name
  KindOutput output = KindOutput::EntryName;  // the kind's, when it has one
};

// `upperName` is the stored name upper-cased (AsciiUpper); `pass` is 1..3.
EntryDecision DecideEntry(TemplateFamily family, uint16_t pass, std::string_view upperName);

// The stored name as it lies at the archive's root: without the "./" (or ".\") that some tools
// put in front of every name. The handlers and the output names take this form.
std::string_view RootName(std::string_view name);

// True for an entry that is a folder of the archive (its name ends with '/' or '\').
bool IsFolderEntry(std::string_view name);

// Whether the sample's file of this extension (".zip", ".grh") is there to be read: a regular
// file of the run's tree, never a link, a pipe or a device. Raises FileError when the system
// cannot tell what stands there.
bool SampleFilePresent(const RunContext& ctx, std::string_view extension);

// True when the name holds a folder part ('/' or '\').
bool IsInFolder(std::string_view name);

// The run's message for an entry stored in a folder of the archive that the family would write
// (its output name is built from the entry's name), naming the entry; empty for any other entry.
std::string FolderRefusal(TemplateFamily family, std::string_view entryName);

// Whether `path`, where the pass whose fields `ctx` holds writes an entry (EntryOutputPath), lies
// in the pass's folder, the folder of ctx.OutputBase. A name with text before its placeholder
// ("Копия XX.XX.XXXX-XX.XX.kn") gives a path that does not: no file can be made there.
bool InPassFolder(std::string_view path, const RunContext& ctx);

// The run's message for an entry the family would write whose output path, built for the pass in
// `ctx`, lies outside the pass's folder, naming the entry and that path; empty for any other entry.
std::string OutsideFolderRefusal(TemplateFamily family, std::string_view entryName, const RunContext& ctx);

// Why an entry the family takes was left out, in a few words for a message: the archive
// component's reason, with the entry's compression method named when the library lacks it.
std::string LeftOutReason(ExtractFailure failure, uint16_t compressionMethod);
// The reason for an entry whose name would place a file outside the pass's folder.
inline constexpr std::string_view kUnsafeNameReason = "имя ведёт за папку прохода";
// What an instructor does about an unsupported method.
inline constexpr std::string_view kRepackAdvice =
    "Программа распаковывает только записи без сжатия и со сжатием Deflate: упакуйте пример заново методом "
    "Deflate (в 7-Zip: формат zip, метод сжатия Deflate).";

// Where a pass whose fields `ctx` holds writes a Written entry.
std::string EntryOutputPath(const EntryDecision& decision, std::string_view upperName, const RunContext& ctx);

struct Replacement {
  std::string_view placeholder;
  std::string value;
};

// The placeholders a kind's template gets, with the values of the pass in `ctx`, in the order
// they are replaced; empty for the kinds whose content is copied unchanged.
std::vector<Replacement> TemplateReplacements(TemplateFamily family, TemplateKind kind, const RunContext& ctx);

// Applies the replacements in order, each on the result of the one before. `counts`, when
// given, receives how many times each one replaced its placeholder.
std::string ApplyReplacements(std::string text, const std::vector<Replacement>& replacements,
                              std::vector<size_t>* counts = nullptr);

// Every placeholder that some kind of the family replaces, in the order of its kinds: "STIND" first.
std::vector<std::string_view> FamilyPlaceholders(TemplateFamily family);

// The kinds of the family, in the order of its recognition table.
std::vector<TemplateKind> FamilyKinds(TemplateFamily family);

}  // namespace pk
