// Times a whole sample preparation over archives of 500 and 5,000 entries and prints the time
// per entry; the run must grow linearly with the archive.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FakePlatform.h"
#include "QuietRunHost.h"
#include "TestSupport.h"
#include "prepare/SampleRun.h"
#include "util/Paths.h"

namespace {

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  pk::test::WriteFileBytes(p.string(), bytes);
}

// Seconds per entry of one run over an archive of `entries` templates.
double SecondsPerEntry(const std::filesystem::path& root, int entries) {
  std::filesystem::remove_all(root);
  const auto tool = root / "praktikon";
  std::filesystem::create_directories(tool / "bin");
  for (const char* name : {"station.cnf", "aspd.cnf", "ascvar.cnf", "arvk2bfr.cnf", "bufrcodes.cnf", "bufrcodes.crc"})
    WriteFile(root / "bin" / name, "[Station]\r\nStationInd=27612\r\nStationLat=55.75\r\nStationLon=37.62\r\n");
  pk::test::ZipLayout layout;
  std::string body;
  for (int line = 0; line < 40; ++line) body += "STIND XXXD " + std::to_string(line * 250) + " -12.5 87 255 07\r\n";
  for (int i = 0; i < entries; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "XX.XX.XXXX-XX.XX.%05d.kn", i);
    layout.entries.emplace_back();
    layout.entries.back().name = name;
    layout.entries.back().data = body;
  }
  WriteFile(tool / "data" / "testt1.zip", pk::test::BuildZip(layout));
  WriteFile(tool / "data" / "testt1.grh", "151.0\r\n");

  pk::RunSettings settings;
  settings.systemCode = 1;
  settings.workRoot = tool.string() + pk::kPathDelim;
  settings.templateDir = (tool / "data").string() + pk::kPathDelim;
  settings.coderBinDir = (root / "bin").string() + pk::kPathDelim;
  // The output folder is new, so the clearing has nothing to delete.
  pk::test::QuietRunHost host;
  pk::test::FakeUi ui;
  ui.otherwise = pk::MsgAnswer::Yes;
  pk::test::FakeSystem sys;
  sys.now = 45352.3;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = pk::PrepareSample(settings, host, ui, sys);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) std::printf("run failed: %s\n", ui.messages.empty() ? "" : ui.messages.back().c_str());
  return seconds / (3.0 * entries);
}

}  // namespace

int main() {
  const auto root = std::filesystem::temp_directory_path() / "praktikon-bench";
  SecondsPerEntry(root, 50);  // warm-up: the library load and the file system's caches
  const double small = SecondsPerEntry(root, 500);
  const double large = SecondsPerEntry(root, 5000);
  std::printf("500 entries:   %.1f us per entry\n", small * 1e6);
  std::printf("5,000 entries: %.1f us per entry\n", large * 1e6);
  std::printf("ratio 5,000 / 500: %.2f (linear when at most 1.3)\n", large / small);
  std::filesystem::remove_all(root);
  return large / small <= 1.3 ? 0 : 1;
}
