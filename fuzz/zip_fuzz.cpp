// libFuzzer target: the archive component's directory reader on arbitrary archive bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "archive/Zip.h"
#include "util/Errors.h"

namespace {

class QuietUi : public pk::IUserInterface {
 public:
  void ShowMessage(const std::string&) override {}
  pk::MsgAnswer Ask(const std::string&, const std::string&, pk::MsgButtons, pk::MsgIcon, int) override {
    return pk::MsgAnswer::Cancel;
  }
  std::string AskPassword(const std::string&) override { return {}; }
  void ProcessMessages() override {}
};

// Fixed volume answers; a removable drive would only add prompts that QuietUi cancels.
class FixedSystem : public pk::ISystemServices {
 public:
  bool DeleteFolderContents(const std::string&, const std::string&) override { return false; }
  unsigned StartProgram(const std::string&, const std::vector<std::string>&) override { return 2; }
  pk::TDateTime UtcNow() override { return 0; }
  unsigned DriveType(const std::string&) override { return pk::kDriveFixed; }
  bool VolumeLabel(const std::string&, std::string& label) override {
    label.clear();
    return true;
  }
};

std::string ScratchPath() {
  static const std::string path = "/dev/shm/zip_fuzz_" + std::to_string(static_cast<long>(::getpid())) + ".zip";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  QuietUi ui;
  FixedSystem sys;
  pk::TZip zip(ui, sys);
  try {
    zip.OpenArchive(path);
    for (int32_t i = 0; i < zip.EntryCount(); ++i) {
      const pk::TFileInfo e = zip.GetEntry(i);
      (void)e;
    }
  } catch (const pk::Exception&) {
  }
  return 0;
}
