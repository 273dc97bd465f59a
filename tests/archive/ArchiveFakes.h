// Recording fakes of the dialogs and the volume services for the archive tests.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace pk::test {

// Stands in for the user and the system services, so that archive code runs without dialogs or
// real volumes. A test queues answers beforehand, runs the code, then reads the recorded
// questions, prompts and volume queries. Answers are taken from the front in order, and a queue
// that has run dry gives Cancel or an empty password. The system fake returns fixed results, apart
// from the drive type and volume label that a test sets.
struct AskRecord {
  std::string text;
  MsgButtons buttons;
  MsgIcon icon;
  int defaultButton;
};

class FakeUi : public IUserInterface {
 public:
  std::vector<std::string> messages;
  std::vector<AskRecord> asked;
  std::vector<std::string> passwordPrompts;
  std::deque<MsgAnswer> answers;      // next answers of Ask; Cancel when none is left
  std::deque<std::string> passwords;  // next answers of AskPassword; empty when none is left
  // Runs after the question is recorded but before an answer is taken, so a hook can still queue
  // the answer to that very question.
  std::function<void(const AskRecord&)> onAsk;
  // Counts ProcessMessages calls, which lets a test see whether the code under test gave the
  // interface a turn.
  int pumped = 0;

  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  MsgAnswer Ask(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon,
                int defaultButton) override {
    EXPECT_EQ(caption, std::string(kApplicationTitle));
    asked.push_back({text, buttons, icon, defaultButton});
    if (onAsk) onAsk(asked.back());
    if (answers.empty()) return MsgAnswer::Cancel;
    const MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string AskPassword(const std::string& prompt) override {
    passwordPrompts.push_back(prompt);
    if (passwords.empty()) return {};
    std::string p = passwords.front();
    passwords.pop_front();
    return p;
  }
  void ProcessMessages() override { ++pumped; }
};

class FakeSystem : public ISystemServices {
 public:
  unsigned driveType = kDriveFixed;
  bool volumeOk = true;
  std::string label;
  std::vector<std::string> volumeQueries;

  bool DeleteFolderContents(const std::string&, const std::string&) override { return false; }
  unsigned StartProgram(const std::string&, const std::vector<std::string>&) override { return 2; }
  TDateTime UtcNow() override { return 0; }
  unsigned DriveType(const std::string&) override { return driveType; }
  bool VolumeLabel(const std::string& root, std::string& out) override {
    volumeQueries.push_back(root);
    // A failed query also clears out, so a label from an earlier call cannot pass for a new one.
    out = volumeOk ? label : std::string();
    return volumeOk;
  }
};

}  // namespace pk::test
