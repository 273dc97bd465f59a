// Recording fakes of the desktop services of platform/Platform.h, for every test program, the
// fuzzers and the benchmarks: they record each call with its texts and answer from a script the
// test sets. Left alone they cancel every question and show a fixed disk with an empty label.
// Header-only and without GoogleTest, so that the fuzzers can use them too.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace pk::test {

// Every call that shows something or changes something, in the order it came, one line each: its
// kind, a space, and its texts joined by '|': "message <text>", "ask <caption>|<text>",
// "password <prompt>", "delete <folder>|<title>", "start <exe>|<arg>|...". The queries (drive,
// label, clock) and the message pump are recorded by each fake on its own.
// Several fakes may share one log, and a test's own fakes (a window's status line, for example)
// may add their lines to it.
using CallLog = std::vector<std::string>;

// The texts of the calls of one kind, in order ("ask" gives "<caption>|<text>").
inline std::vector<std::string> CallsOf(const CallLog& log, std::string_view kind) {
  std::vector<std::string> texts;
  for (const std::string& line : log)
    if (line.size() > kind.size() && line.compare(0, kind.size(), kind) == 0 && line[kind.size()] == ' ')
      texts.push_back(line.substr(kind.size() + 1));
  return texts;
}

// The questions of the log ("<caption>|<text>") that carry another caption than `caption`.
inline std::vector<std::string> QuestionsCaptionedOtherThan(const CallLog& log, std::string_view caption) {
  std::vector<std::string> others;
  for (std::string& question : CallsOf(log, "ask"))
    if (question.size() <= caption.size() || question.compare(0, caption.size(), caption) != 0 ||
        question[caption.size()] != '|')
      others.push_back(std::move(question));
  return others;
}

struct AskRecord {
  std::string text;
  std::string caption;
  MsgButtons buttons;
  MsgIcon icon;
  int defaultButton;
};

class FakeUi : public IUserInterface {
 public:
  // Calls go to `shared` when it is given, else to the fake's own log.
  explicit FakeUi(CallLog* shared = nullptr) : shared_(shared) {}

  // The script.
  std::deque<MsgAnswer> answers;                // the next answers of Ask
  MsgAnswer otherwise = MsgAnswer::Cancel;      // Ask's answer once `answers` is used up
  std::deque<std::string> passwords;            // the next answers of AskPassword; then empty (Cancel)
  std::function<void(const AskRecord&)> onAsk;  // runs before Ask answers, as the user's action

  // The record.
  std::vector<std::string> messages;
  std::vector<AskRecord> asked;
  std::vector<std::string> passwordPrompts;
  int pumped = 0;
  CallLog& Log() { return shared_ ? *shared_ : own_; }
  const CallLog& Log() const { return shared_ ? *shared_ : own_; }

  void ShowMessage(const std::string& text) override {
    Log().push_back("message " + text);
    messages.push_back(text);
  }
  MsgAnswer Ask(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon,
                int defaultButton = 0) override {
    Log().push_back("ask " + caption + "|" + text);
    asked.push_back({text, caption, buttons, icon, defaultButton});
    if (onAsk) onAsk(asked.back());
    if (answers.empty()) return otherwise;
    const MsgAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::string AskPassword(const std::string& prompt) override {
    Log().push_back("password " + prompt);
    passwordPrompts.push_back(prompt);
    if (passwords.empty()) return {};
    std::string password = std::move(passwords.front());
    passwords.pop_front();
    return password;
  }
  void ProcessMessages() override { ++pumped; }

 private:
  CallLog* shared_;
  CallLog own_;
};

class FakeSystem : public ISystemServices {
 public:
  // Calls go to `shared` when it is given, else to the fake's own log.
  explicit FakeSystem(CallLog* shared = nullptr) : shared_(shared) {}

  // The script.
  bool deleteResult = true;
  std::function<void()> onDelete;  // runs before DeleteFolderContents answers
  std::function<void()> onVolume;  // runs before VolumeLabel answers (the archive's open asks first)
  unsigned startResult = 33;       // above 32: started
  TDateTime now = 0;
  unsigned driveType = kDriveFixed;
  bool volumeOk = true;
  std::string label;

  // The record.
  std::vector<std::pair<std::string, std::string>> deleted;  // folder, progress title
  std::vector<std::string> driveQueries;                     // the roots whose drive type was asked for
  std::vector<std::string> volumeQueries;                    // the roots whose label was asked for
  CallLog& Log() { return shared_ ? *shared_ : own_; }
  const CallLog& Log() const { return shared_ ? *shared_ : own_; }

  bool DeleteFolderContents(const ConfinedTree&, const std::string& folder, const std::string& progressTitle) override {
    Log().push_back("delete " + folder + "|" + progressTitle);
    deleted.emplace_back(folder, progressTitle);
    if (onDelete) onDelete();
    return deleteResult;
  }
  unsigned StartProgram(const std::string& exe, const std::vector<std::string>& args) override {
    std::string line = "start " + exe;
    for (const std::string& arg : args) line += "|" + arg;
    Log().push_back(std::move(line));
    return startResult;
  }
  TDateTime UtcNow() override { return now; }
  unsigned DriveType(const std::string& root) override {
    driveQueries.push_back(root);
    return driveType;
  }
  bool VolumeLabel(const std::string& root, std::string& out) override {
    volumeQueries.push_back(root);
    if (onVolume) onVolume();
    out = volumeOk ? label : std::string();
    return volumeOk;
  }

 private:
  CallLog* shared_;
  CallLog own_;
};

}  // namespace pk::test
