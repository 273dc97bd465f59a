// Path and volume queries of the archive component: drive parts, volume labels, and the disk
// number of a spanned archive's disk.
#include "archive/Volumes.h"

#include "files/Files.h"
#include "util/Paths.h"

namespace pk {

std::string SlashesToBackslashes(std::string_view text) { return WithNativeSeparators(std::string(text)); }

std::string WithTrailingBackslash(const std::string& text) {
  if (text.empty() || text.back() == kPathDelim) return text;
  return text + kPathDelim;
}

std::string ExtractFileDrive(const std::string& path) {
#ifdef _WIN32
  auto isDelim = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.size() >= 2 && isDelim(path[0]) && isDelim(path[1])) {
    // "\\server\share": up to the separator after the share name.
    size_t parts = 0, i = 2;
    for (; i < path.size(); ++i)
      if (isDelim(path[i]) && ++parts == 2) break;
    return path.substr(0, i);
  }
  return {};
#else
  return !path.empty() && path[0] == '/' ? std::string("/") : std::string();
#endif
}

unsigned DriveTypeOfFile(ISystemServices& sys, const std::string& path) {
  if (path.empty()) return kDriveNoRootDir;
  return sys.DriveType(WithTrailingBackslash(ExtractFileDrive(path)));
}

bool VolumeLabelOf(ISystemServices& sys, const std::string& drive, std::string& label) {
  label.clear();
  std::string found;
  if (!sys.VolumeLabel(WithTrailingBackslash(drive), found)) return false;
  label = found.substr(0, found.find('\0'));
  return true;
}

namespace {

// A short label field as a decimal integer: spaces, an optional sign, then digits to its end;
// false for anything else, an empty field too.
bool ParseInt(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

}  // namespace

int32_t SpannedDiskNumber(ISystemServices& sys, const std::string& archivePath) {
  if (!FileExists(archivePath) || DriveTypeOfFile(sys, archivePath) != kDriveRemovable) return 0;
  std::string label;
  if (!VolumeLabelOf(sys, ExtractFileDrive(archivePath), label)) return 0;
  if (label.compare(0, 8, "PKBACK# ") != 0) return 0;
  int32_t number = 0;
  return ParseInt(label.size() > 8 ? std::string_view(label).substr(8, 3) : std::string_view(), number) ? number : 0;
}

}  // namespace pk
