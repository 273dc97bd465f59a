// Archive benchmark: extraction and listing side by side with Info-ZIP unzip, and the cost per
// entry of extracting a whole archive one entry at a time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "NullPlatform.h"
#include "TestSupport.h"
#include "archive/Zip.h"
#include "util/Helpers.h"

namespace {

using Clock = std::chrono::steady_clock;

using pk::test::QuietUi;

// The best of `runs` timings in milliseconds: the least disturbed by the other work on the machine.
double Best(int runs, const std::function<void()>& body) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Sounding-file-like text: lines of numbers, compressible about as well as the real templates.
std::string SoundingText(size_t size) {
  std::string s;
  s.reserve(size + 64);
  uint32_t x = 12345;
  char line[96];
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    const int n = std::snprintf(line, sizeof line, "%5u %7.1f %6.1f %5.1f %4u %5.1f\r\n", (x >> 8) % 30000,
                                ((x >> 4) % 10000) / 10.0, ((x >> 12) % 800) / 10.0 - 40, ((x >> 3) % 300) / 10.0,
                                (x >> 16) % 360, ((x >> 5) % 500) / 10.0);
    s.append(line, static_cast<size_t>(n));
  }
  s.resize(size);
  return s;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "pk-archive-bench";
  fs::create_directories(dir);
  const std::string exeDir = fs::path(pk::ExecutablePath()).parent_path().string();
  const std::string cli = exeDir + "/praktikon-cli";
  const bool haveCli = fs::exists(cli);
  QuietUi ui;
  constexpr int kRuns = 7;

  // 1. One 64 MiB deflated entry.
  {
    const std::string path = (dir / "big.zip").string();
    const std::string data = SoundingText(size_t{64} << 20);
    WriteFile(path, pk::test::BuildZip({{{"big.dat", data}}}));
    pk::TZip zip(ui, pk::SystemServices());
    bool ok = true;
    const double ours = Best(kRuns, [&] {
      zip.OpenArchive(path);
      pk::MemoryBuffer buffer;  // fresh, so its first touch is part of the time
      zip.EntryNames = {"big.dat"};
      ok = zip.ExtractToMemory(buffer) && buffer.view() == data && ok;
    });
    const double unzip = Best(kRuns, [&] { Run("unzip -p '" + path + "' big.dat > /dev/null"); });
    std::printf(
        "64 MiB deflated entry (%zu bytes compressed): ExtractToMemory %.1f ms, unzip -p %.1f ms, ratio %.2f%s\n",
        static_cast<size_t>(fs::file_size(path)), ours, unzip, ours / unzip, ok ? "" : "  (WRONG BYTES)");
    if (haveCli) {
      const double viaCli = Best(kRuns, [&] { Run("'" + cli + "' extract '" + path + "' big.dat > /dev/null"); });
      std::printf("    praktikon-cli extract %.1f ms, ratio %.2f\n", viaCli, viaCli / unzip);
    }
  }

  // 2. Listing 20,000 entries, and 3. extracting every entry one at a time by name.
  for (const int n : {1000, 20000}) {
    pk::test::ZipSpec layout;
    for (int i = 0; i < n; ++i)
      layout.entries.push_back({"data/sample" + std::to_string(i) + ".txt", SoundingText(200 + (i % 7) * 100)});
    const std::string path = (dir / ("many" + std::to_string(n) + ".zip")).string();
    WriteFile(path, pk::test::BuildZip(layout));
    pk::TZip zip(ui, pk::SystemServices());
    if (n == 20000) {
      size_t names = 0;
      const double open = Best(kRuns, [&] {
        zip.OpenArchive(path);
        for (int32_t i = 0; i < zip.EntryCount(); ++i) names += zip.Entry(i).FileName.size();
      });
      const double unzip = Best(kRuns, [&] { Run("unzip -Z1 '" + path + "' > /dev/null"); });
      std::printf("Listing %d entries: OpenArchive %.1f ms, unzip -Z1 %.1f ms, ratio %.2f\n", n, open, unzip,
                  open / unzip);
      if (haveCli) {
        const double viaCli = Best(kRuns, [&] { Run("'" + cli + "' list '" + path + "' > /dev/null"); });
        std::printf("    praktikon-cli list %.1f ms, ratio %.2f\n", viaCli, viaCli / unzip);
      }
    }
    pk::MemoryBuffer buffer;
    int extracted = 0;
    const double all = Best(3, [&] {
      zip.OpenArchive(path);
      extracted = 0;
      for (int32_t i = 0; i < zip.EntryCount(); ++i) {
        zip.EntryNames = {zip.Entry(i).FileName};
        if (zip.ExtractToMemory(buffer)) ++extracted;
        buffer.Clear();
      }
    });
    std::printf("Extracting all %d entries one by one: %.1f ms, %.1f us per entry (%d extracted)\n", n, all,
                all * 1000.0 / n, extracted);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
