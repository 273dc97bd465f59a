// The settings-file class: one INI engine of our own, identical on every platform.
#include "settings/IniFile.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "util/CodePage.h"
#include "files/ConfinedTree.h"
#include "files/Files.h"
#include "util/Paths.h"
#include "util/NumberText.h"

namespace pk {
namespace {

constexpr size_t kMaxValueLength = 2047;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Names are compared as a Russian system compares them, whatever case the file uses.
std::string NameKey(std::string_view cp1251Name) { return FoldCase(Cp1251ToUtf8(Trim(cp1251Name))); }

// One physical line of the file: [begin, end) is its text, [end, next) its line break.
struct Line {
  size_t begin = 0, end = 0, next = 0;
  enum class Kind { Other, Section, Key } kind = Kind::Other;
  std::string name;       // folded section or key name
  size_t valueBegin = 0;  // a key line: offset just after its '='
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  // An editor's byte-order mark is no part of the first line; it stays where it is on writes,
  // as every write keeps the bytes before the line it changes.
  size_t pos = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
  while (pos < bytes.size()) {
    Line line;
    line.begin = pos;
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
    line.end = pos;
    if (pos < bytes.size()) {
      pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
    }
    line.next = pos;

    const std::string_view text = Trim(bytes.substr(line.begin, line.end - line.begin));
    const size_t close = text.rfind(']');
    if (!text.empty() && text.front() == '[' && close != std::string_view::npos) {
      line.kind = Line::Kind::Section;
      line.name = NameKey(text.substr(1, close - 1));
    } else if (!text.empty() && text.front() != ';') {
      const size_t eq = bytes.substr(line.begin, line.end - line.begin).find('=');
      if (eq != std::string_view::npos && !Trim(bytes.substr(line.begin, eq)).empty()) {
        line.kind = Line::Kind::Key;
        line.name = NameKey(bytes.substr(line.begin, eq));
        line.valueBegin = line.begin + eq + 1;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Where a section and a key stand in the parsed file; only the first of each name counts.
struct Location {
  std::optional<size_t> section;  // index of the header line
  std::optional<size_t> key;      // index of the key line inside that section
  std::optional<size_t> lastKey;  // last key line of that section
  size_t keyCount = 0;
};

Location Locate(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
  Location loc;
  const std::string sectionName = NameKey(section);
  const std::string keyName = NameKey(key);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == Line::Kind::Section && lines[i].name == sectionName) {
      loc.section = i;
      break;
    }
  }
  if (!loc.section) return loc;
  for (size_t i = *loc.section + 1; i < lines.size() && lines[i].kind != Line::Kind::Section; ++i) {
    if (lines[i].kind != Line::Kind::Key) continue;
    ++loc.keyCount;
    loc.lastKey = i;
    if (!loc.key && lines[i].name == keyName) loc.key = i;
  }
  return loc;
}

std::string StoredValue(std::string_view bytes, const Line& line) {
  std::string_view value = Trim(bytes.substr(line.valueBegin, line.end - line.valueBegin));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (value.size() > kMaxValueLength) value = value.substr(0, kMaxValueLength);
  return std::string(value);
}

// No settings file comes near this; a longer one is refused rather than held in memory.
constexpr uint64_t kMaxSettingsBytes = 1u << 20;

// The file's bytes, read through `tree` (else a tree of the file's own folder): never through a
// link, never waiting on a pipe or a device, never more than a settings file can hold.
std::string SettingsBytes(const std::string& fileName, const ConfinedTree* tree) {
  return tree ? tree->ReadFile(fileName, kMaxSettingsBytes) : ReadRegularFile(fileName, kMaxSettingsBytes);
}

// The file's bytes; a file that is missing or cannot be read reads as empty.
std::string LoadOrEmpty(const std::string& fileName, const ConfinedTree* tree) {
  try {
    return SettingsBytes(fileName, tree);
  } catch (const FileError&) {
    return {};
  }
}

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

TMyIniFile::TMyIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TMyIniFile::TMyIniFile(std::string fileName, const ConfinedTree& tree) : fileName_(std::move(fileName)), tree_(&tree) {}

TMyIniFile::TMyIniFile(std::string fileName, InMemory, std::string text)
    : fileName_(std::move(fileName)), text_(std::move(text)) {}

std::string TMyIniFile::Content() const { return text_ ? *text_ : LoadOrEmpty(fileName_, tree_); }

// The new content replaces the file whole, through the tree: a refused or failed write leaves
// the old file as it was, and a link at the file's name is replaced, never written through.
void TMyIniFile::Save(const std::string& bytes, const std::string& old) {
  if (text_) {
    *text_ = bytes;
    return;
  }
  bool saved = false;
  if (tree_) {
    saved = tree_->SaveFile(fileName_, bytes, old);
  } else {
    // On its own, a settings file writes only within its folder.
    const std::string folder = ParentPart(fileName_);
    const std::string root = folder.empty() ? AbsoluteFolder(".") : folder;
    try {
      const ConfinedTree own(root);
      saved = own.SaveFile(folder.empty() ? root + fileName_ : fileName_, bytes, old);
    } catch (const ConfinementError&) {
      throw;
    } catch (const FileError&) {
      saved = false;
    }
  }
  if (!saved) throw IniWriteError("Unable to write to " + fileName_);
}

bool TMyIniFile::SectionExists(const std::string& section) const {
  const std::string bytes = Content();
  return Locate(SplitLines(bytes), Utf8ToCp1251(section), std::string()).keyCount > 0;
}

bool TMyIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const std::string bytes = Content();
  return Locate(SplitLines(bytes), Utf8ToCp1251(section), Utf8ToCp1251(key)).key.has_value();
}

std::string TMyIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  const std::string bytes = Content();
  const std::vector<Line> lines = SplitLines(bytes);
  const Location loc = Locate(lines, Utf8ToCp1251(section), Utf8ToCp1251(key));
  if (!loc.key) return def;
  return Cp1251ToUtf8(StoredValue(bytes, lines[*loc.key]));
}

int32_t TMyIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  if (!ValueExists(section, key)) return def;
  return ParseInteger(ReadString(section, key, std::string())).value_or(def);
}

bool TMyIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TMyIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  if (!ValueExists(section, key)) return def;
  return ParseFloat(ReadString(section, key, std::string())).value_or(def);
}

TDateTime TMyIniFile::ReadDate(const std::string& section, const std::string& key, TDateTime def) const {
  if (!ValueExists(section, key)) return def;
  TDateTime value = 0;
  return ParseDate(ReadString(section, key, std::string()), value) ? value : def;
}

TDateTime TMyIniFile::ReadTime(const std::string& section, const std::string& key, TDateTime def) const {
  if (!ValueExists(section, key)) return def;
  TDateTime value = 0;
  return ParseTime(ReadString(section, key, std::string()), value) ? value : def;
}

TDateTime TMyIniFile::ReadDateTime(const std::string& section, const std::string& key, TDateTime def) const {
  if (!ValueExists(section, key)) return def;
  TDateTime value = 0;
  return ParseDateTime(ReadString(section, key, std::string()), value) ? value : def;
}

void TMyIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  const std::string sectionName(Trim(Utf8ToCp1251(section)));
  const std::string keyName(Trim(Utf8ToCp1251(key)));
  // Blanks around a value would not read back, so they are not stored.
  const std::string valueBytes(Trim(Utf8ToCp1251(value)));
  // Names and values that would not read back as written (a line break would even add lines
  // of its own) are refused rather than stored.
  if (sectionName.empty() || keyName.empty() || HasLineBreakOrNul(sectionName) || HasLineBreakOrNul(keyName) ||
      HasLineBreakOrNul(valueBytes) || keyName.find('=') != std::string::npos || keyName.front() == ';' ||
      keyName.front() == '[') {
    throw IniWriteError("Unable to write to " + fileName_);
  }

  std::string bytes;
  if (text_) {
    bytes = *text_;
  } else {
    // Only a file that is not there starts empty: one that could not be read would lose every
    // other line to this write.
    try {
      bytes = SettingsBytes(fileName_, tree_);
    } catch (const MissingFileError&) {
    } catch (const ConfinementError&) {
      // In the tool's tree a link at a settings file is someone's doing during the run: nothing
      // is read through it and the run stops. A file on its own is replaced by a file of its own.
      if (tree_) throw;
    } catch (const FileError&) {
      throw IniWriteError("Unable to write to " + fileName_);
    }
  }
  const std::vector<Line> lines = SplitLines(bytes);
  const Location loc = Locate(lines, sectionName, keyName);

  // New lines take the file's own line breaks: LF for a file that uses bare LFs, CRLF otherwise.
  const size_t firstBreak = bytes.find_first_of("\r\n");
  const std::string eol = firstBreak != std::string::npos && bytes[firstBreak] == '\n' ? "\n" : "\r\n";
  const std::string keyLine = keyName + "=" + valueBytes;

  std::string updated;
  if (loc.key) {
    const Line& line = lines[*loc.key];
    if (Trim(std::string_view(bytes).substr(line.valueBegin, line.end - line.valueBegin)) == valueBytes) return;
    updated = bytes.substr(0, line.valueBegin) + valueBytes + bytes.substr(line.end);
  } else if (loc.section) {
    const Line& after = lines[loc.lastKey.value_or(*loc.section)];
    const bool hasBreak = after.next > after.end;
    updated = bytes.substr(0, after.next) + (hasBreak ? "" : eol) + keyLine + eol + bytes.substr(after.next);
  } else {
    updated = bytes;
    if (!updated.empty() && updated != kUtf8Bom && updated.back() != '\n' && updated.back() != '\r') updated += eol;
    updated += "[" + sectionName + "]" + eol + keyLine + eol;
  }
  Save(updated, bytes);
}

void TMyIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TMyIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TMyIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteString(section, key, FloatToGeneralText(value));
}

void TMyIniFile::WriteDate(const std::string& section, const std::string& key, TDateTime value) {
  WriteString(section, key, FormatDateTime("dd.mm.yyyy", value));
}

void TMyIniFile::WriteTime(const std::string& section, const std::string& key, TDateTime value) {
  WriteString(section, key, FormatDateTime("hh:nn:ss", value));
}

void TMyIniFile::WriteDateTime(const std::string& section, const std::string& key, TDateTime value) {
  // Midnight shows as the date alone, as the platform's date-time text does.
  const DateParts parts = DecodeDateTime(value);
  const bool midnight = parts.hour == 0 && parts.minute == 0 && parts.second == 0 && parts.millisecond == 0;
  WriteString(section, key, FormatDateTime(midnight ? "dd.mm.yyyy" : "dd.mm.yyyy hh:nn:ss", value));
}

}  // namespace pk
