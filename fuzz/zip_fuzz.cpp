// libFuzzer target: the archive component's directory reader on arbitrary archive bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "../tests/support/FakePlatform.h"
#include "archive/Zip.h"
#include "util/Errors.h"

namespace {

using pk::test::FakeSystem;
using pk::test::FakeUi;

// Writes each input to a file in memory, opens it with TZip and fetches every entry; a
// pk::Exception is an accepted refusal. The process id in the path keeps parallel fuzzers apart.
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
  // Closing flushes the buffered bytes, which OpenArchive must find in the file.
  std::fclose(f);
  FakeUi ui;
  FakeSystem sys;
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
