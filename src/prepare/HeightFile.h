// The sample's station height file and the clearing of a system's previous output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "prepare/RunContext.h"

namespace pk {

// The first value of a height file's text: blanks and line ends skipped, Ctrl-Z ends the
// text (giving 0), at most 64 characters up to the next blank. Nothing when it is no number.
std::optional<double> ParseHeightText(std::string_view text);

// Reads TemplateBase + ".grh" into StationBarometerHeight. True when the file was read and
// the height lies strictly between -500 and 3000. Never raises.
bool ReadStationHeight(RunContext& ctx);

// The top output folder of the run's system code.
std::string PreviousOutputFolder(const RunContext& ctx);

// Asks whether to delete the previous output (only when the folder exists) and has the
// platform delete everything inside it. A folder that is a link (symbolic link, junction) is
// never entered: the question names the link and its target, and a yes removes the link
// alone. True when the deletion completely succeeded; `requested` is set when the folder's
// contents were handed to the deletion (the user did not keep them). Raises FileError when the
// system cannot tell what stands at the folder's place.
bool ClearPreviousOutput(const RunContext& ctx, IUserInterface& ui, ISystemServices& sys, bool* requested = nullptr);

// After the clearing: the message that stops the run when the top output folder is still a link
// (the user kept it, or it could not be removed), naming the link and its target; empty when it
// is none. Writing on would put the run's files wherever the link leads.
std::string OutputFolderLinkText(const RunContext& ctx);

}  // namespace pk
