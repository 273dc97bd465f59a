// The settings-file class: INI files in code page 1251 whose reads fall back to the
// caller's default unless the section and the key are really present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/ConfinedTree.h"
#include "util/DateTime.h"
#include "util/Errors.h"

namespace pk {

// Raised when a write is refused; message "Unable to write to <file>".
class IniWriteError : public Exception {
 public:
  using Exception::Exception;
};

class TMyIniFile {
 public:
  // UTF-8 path; the file need not exist. Writes go through `tree` when given (the tool's own
  // tree), else through a tree of the file's own folder: never through a link either way.
  explicit TMyIniFile(std::string fileName);
  TMyIniFile(std::string fileName, const ConfinedTree& tree);
  // Works on `text` alone, as the content of `fileName`: reads read it, writes change it, and no
  // file is read or written. Text() is the result, for the caller to write once.
  struct InMemory {};
  TMyIniFile(std::string fileName, InMemory, std::string text);
  const std::string& Text() const { return *text_; }

  const std::string& FileName() const { return fileName_; }

  // Names and values are UTF-8 here and code page 1251 in the file.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;
  TDateTime ReadDate(const std::string& section, const std::string& key, TDateTime def) const;
  TDateTime ReadTime(const std::string& section, const std::string& key, TDateTime def) const;
  TDateTime ReadDateTime(const std::string& section, const std::string& key, TDateTime def) const;

  // Each write goes to the file at once (or to the text in memory); raises IniWriteError when refused, ConfinementError
  // when the way to the file leaves the tree.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteFloat(const std::string& section, const std::string& key, double value);
  void WriteDate(const std::string& section, const std::string& key, TDateTime value);
  void WriteTime(const std::string& section, const std::string& key, TDateTime value);
  void WriteDateTime(const std::string& section, const std::string& key, TDateTime value);

  bool SectionExists(const std::string& section) const;  // the section has at least one key
  bool ValueExists(const std::string& section, const std::string& key) const;

 private:
  void Save(const std::string& bytes, const std::string& old);
  std::string Content() const;  // the text in memory, or the file's bytes (empty when unreadable)

  std::string fileName_;
  const ConfinedTree* tree_ = nullptr;
  std::optional<std::string> text_;
};

}  // namespace pk
