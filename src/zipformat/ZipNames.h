// Stored names and comments to UTF-8, by the rules both readers of an archive follow, so that
// the archive component and the unzip library see the same names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pk::zipformat {

struct CentralHeader;

bool IsValidUtf8(std::string_view s);

// Decides from the first central header whether the archive's names are in the OEM code page:
// MS-DOS/FAT (0), OS/2 HPFS (6), or Windows NTFS (11) written by version 5.0.
bool HostNamesAreOem(uint16_t versionMadeBy);

// Stored name or comment bytes to UTF-8: flagged UTF-8 as it is (when it really is UTF-8), OEM
// text from the OEM code page, everything else as code page 1251.
std::string DecodeText(std::string_view raw, bool utf8Flag, bool namesAreOem);

// An entry's name as callers ask for it: UTF-8 up to the stored name's first NUL (as names
// passed on as C strings end anyway), folder parts separated by the platform's separator.
std::string EntryName(const CentralHeader& header, bool namesAreOem);
// An entry's comment in UTF-8.
std::string EntryComment(const CentralHeader& header, bool namesAreOem);

}  // namespace pk::zipformat
