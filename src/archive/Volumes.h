// Path and volume queries of the archive component: drive parts, volume labels, and the disk
// number of a spanned archive's disk in a removable drive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace pk {

// The component's name for WithNativeSeparators (util/Paths): every "/" becomes the platform's
// separator.
std::string SlashesToBackslashes(std::string_view text);
// The text with the separator appended unless it already ends with one; empty stays empty.
std::string WithTrailingBackslash(const std::string& text);
// Drive part of a path: "C:" or "\\server\share" on Windows, "/" for an absolute POSIX path,
// empty otherwise.
std::string ExtractFileDrive(const std::string& path);
// kDriveNoRootDir for an empty path, else the drive type of the path's drive part.
unsigned DriveTypeOfFile(ISystemServices& sys, const std::string& path);
// Queries the volume label of a drive part; on failure the label is empty.
bool VolumeLabelOf(ISystemServices& sys, const std::string& drive, std::string& label);
// The disk number of a spanned archive's disk in a removable drive ("PKBACK# 001" → 1); 0 otherwise.
int32_t SpannedDiskNumber(ISystemServices& sys, const std::string& archivePath);

}  // namespace pk
