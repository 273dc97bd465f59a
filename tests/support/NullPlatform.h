// Silent platform services for fuzzers and benchmarks: every question is cancelled, nothing is
// shown, and every volume is a fixed disk with an empty label. Header-only, without GoogleTest.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace pk::test {

class QuietUi : public IUserInterface {
 public:
  void ShowMessage(const std::string&) override {}
  MsgAnswer Ask(const std::string&, const std::string&, MsgButtons, MsgIcon, int) override { return MsgAnswer::Cancel; }
  std::string AskPassword(const std::string&) override { return {}; }
  void ProcessMessages() override {}
};

// A removable drive would only add disk prompts that QuietUi cancels.
class FixedSystem : public ISystemServices {
 public:
  bool DeleteFolderContents(const std::string&, const std::string&) override { return false; }
  unsigned StartProgram(const std::string&, const std::vector<std::string>&) override { return 2; }
  TDateTime UtcNow() override { return 0; }
  unsigned DriveType(const std::string&) override { return kDriveFixed; }
  bool VolumeLabel(const std::string&, std::string& label) override {
    label.clear();
    return true;
  }
};

}  // namespace pk::test
