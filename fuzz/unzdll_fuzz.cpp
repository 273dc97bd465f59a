// libFuzzer target: the unzip library's extraction of every entry of arbitrary archive bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/FakePlatform.h"
#include "unzdll/UnzDllApi.h"
#include "archive/Zip.h"
#include "unzdll/Unzip.h"
#include "util/Errors.h"

namespace {

using pk::test::FakeSystem;
using pk::test::FakeUi;

// Answers a password request with "pw" once and keeps damaged data, to reach those paths too.
int32_t PK_UNZ_CALL Answer(pk::unzdll::CallbackMessage* m) {
  if (m->MessageType == pk::unzdll::kMsgPassword && m->Number == 3) {
    std::strcpy(m->Text, "pw");
    m->Flag = 1;
    m->Number = 2;
  } else if (m->MessageType == pk::unzdll::kMsgCrcError) {
    m->Flag = 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/dev/shm/unzdll_fuzz_" + std::to_string(static_cast<long>(::getpid())) + ".zip";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // Same path and perhaps the same size and time as the last input: start from the file.
  pk::unzdll::engine::ForgetDirectory();
  FakeUi ui;
  FakeSystem sys;
  pk::TZip zip(ui, sys);
  std::vector<std::pair<std::string, uint32_t>> entries;
  try {
    zip.OpenArchive(path);
    for (int32_t i = 0; i < zip.EntryCount() && i < 16; ++i)
      entries.emplace_back(zip.Entry(i).FileName, zip.Entry(i).UncompressedSize);
  } catch (const pk::Exception&) {
  }
  entries.emplace_back("a", 1);
  for (const auto& [name, declared] : entries) {
    // The directory's size, or a wrong one: the library must never write past the buffer.
    for (const uint32_t bufferSize : {declared, declared / 2 + 1}) {
      if (bufferSize > (1u << 20)) continue;
      std::vector<char> buffer(bufferSize);
      pk::unzdll::ExtractParams p{};
      pk::unzdll::ExtractName names{};
      names.Name = name.c_str();
      p.Callback = &Answer;
      p.NameCount = 1;
      p.ArchivePath = path.c_str();
      p.Names = &names;
      p.ToMemory = -1;
      p.Buffer = buffer.data();
      p.BufferSize = static_cast<int32_t>(bufferSize);
      pk::unzdll::engine::Exec(&p);
    }
  }
  return 0;
}
