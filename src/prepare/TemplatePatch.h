// Recognising, patching and writing the text templates of the Telegram and EOL families.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/SystemCatalogue.h"
#include "prepare/RunContext.h"
#include "prepare/TemplateFamilies.h"

namespace pk {

// Every occurrence, left to right; inserted text is not scanned again.
std::string ReplaceAll(std::string_view text, std::string_view placeholder, std::string_view value);

// False when the name could place a file outside the pass's output folder: an absolute
// name, one naming a drive, or one with a ".." component.
bool IsSafeEntryName(std::string_view name);

// Take the entry from RunBuffer into EntryContent, upper-case EntryName and patch the
// placeholders. True when the entry is to be written on this pass.
bool PatchEolTemplate(RunContext& ctx);
bool PatchTelegramTemplate(RunContext& ctx);

// The output path of the upper-cased EntryName: OutputBase in place of the name placeholder,
// or in front of the whole name.
std::string PatchedTemplatePath(const RunContext& ctx);

// Writes EntryContent (and the appended lines) to the output path; raises FileError.
void WritePatchedTemplate(RunContext& ctx);

}  // namespace pk
