// Archive benchmark: praktikon-cli's extract and list against the common unpackers, whole
// process, side by side in one run (medians of interleaved runs, so that the load of a shared
// machine falls on every program alike); then the in-process figures of the component.
//
//   archive_bench [LABEL=PATH-TO-praktikon-cli ...] [--runs N]
//
// Without a LABEL=PATH the praktikon-cli beside this program is measured. Several builds can be
// compared in one run (e.g. before=old/praktikon-cli after=new/praktikon-cli).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "archive/Zip.h"

// Times whole child processes, then the archive component inside this process, on two generated
// zips. main has a forked child build the archives, checks what each measured build prints, and
// fills lists of Command. Interleave runs those through RunOnce and stores the times, and Report
// reduces them to medians and ratios. The in-process part comes last because its 64 MiB buffers
// would enlarge this process while it still starts the others.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using pk::test::FakeUi;

// One table row. ms receives successful runs only, while RunOnce updates the two counters for a
// failed run too; maxRssKiB keeps the largest value and faults is overwritten each time.
struct Command {
  std::string label;
  std::vector<std::string> argv;
  std::vector<double> ms{};
  long maxRssKiB = 0;
  long faults = 0;  // page faults of the last run: on a virtual machine each costs microseconds
};

// A name with a slash is tested as it stands, as posix_spawnp would take it; other names are
// looked up in PATH, where empty parts are skipped. An unset PATH finds nothing.
bool OnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs argv with standard output to `out` (and standard error to /dev/null); the wall time in
// milliseconds, or a negative value when it did not exit with 0.
double RunOnce(const std::vector<std::string>& argv, const char* out, long* maxRssKiB = nullptr,
               long* faults = nullptr) {
  // The child performs these opens itself before the program starts, so this process's own
  // descriptors 1 and 2 stay as they are.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The list needs a null at its end and points into the strings of argv, which must outlive the
  // spawn call.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The clock starts before the spawn, so creating and loading the process are part of the time.
  const auto t0 = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage usage{};
  // wait4 gives the resource usage of this one child; getrusage would mix all the children waited
  // for so far.
  wait4(pid, &status, 0, &usage);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (maxRssKiB) *maxRssKiB = std::max(*maxRssKiB, usage.ru_maxrss);
  if (faults) *faults = usage.ru_minflt + usage.ru_majflt;
  // Death by a signal counts as a failure, just like a non-zero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// Takes a copy, so sorting leaves the caller's run order alone. Without any successful run the
// result is 0, which Report has to expect as a divisor.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // An even count averages the middle two: 1, 2, 3, 10 gives 2.5, so one slow run hardly shows.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Every command once per round, the order turned by one each round.
void Interleave(std::vector<Command>& commands, int rounds) {
  for (int r = 0; r < rounds; ++r)
    for (size_t k = 0; k < commands.size(); ++k) {
      // With three commands round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0, so no command always
      // follows the same pause or the same place in the round.
      Command& c = commands[(k + static_cast<size_t>(r)) % commands.size()];
      const double ms = RunOnce(c.argv, "/dev/null", &c.maxRssKiB, &c.faults);
      // A failed run adds no time, so the median then rests on fewer runs.
      if (ms < 0) {
        std::fprintf(stderr, "failed: %s\n", c.label.c_str());
        continue;
      }
      c.ms.push_back(ms);
    }
}

// Each reference must equal a command's label exactly to get a column; one that matches nothing is
// left out of header and rows alike.
void Report(const char* title, const std::vector<Command>& commands, const std::vector<std::string>& references) {
  std::printf("\n%s\n", title);
  std::printf("  %-34s %9s", "program", "median ms");
  std::vector<double> refs;
  for (const auto& ref : references) {
    for (const auto& c : commands)
      if (c.label == ref) {
        refs.push_back(Median(c.ms));
        // The heading keeps the first word only: "unzip -p" becomes "/ unzip".
        std::printf("  %10s", ("/ " + ref.substr(0, ref.find(' '))).c_str());
      }
  }
  std::printf("  %10s  %7s\n", "max RSS MiB", "faults");
  for (const auto& c : commands) {
    const double m = Median(c.ms);
    std::printf("  %-34s %9.1f", c.label.c_str(), m);
    // A ratio above 1 means slower than the reference: 300 ms against 200 ms prints 1.50x. A
    // reference without a successful run prints 0.00x instead of dividing by zero.
    for (const double r : refs) std::printf("  %9.2fx", r > 0 ? m / r : 0.0);
    std::printf("  %10.1f  %7ld\n", static_cast<double>(c.maxRssKiB) / 1024.0, c.faults);
  }
}

// CRC-32 and line count of a file, read in small pieces (this process must stay small).
uint32_t FileCrc(const std::string& path, size_t* lines = nullptr) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> piece(1 << 16);
  uLong crc = 0;
  if (lines) *lines = 0;
  // The last read comes up short and ends the loop, but gcount still tells how much arrived:
  // 150,000 bytes come as 65,536, 65,536 and 18,928. A file that can't be opened gives CRC 0 and
  // no lines.
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto n = static_cast<size_t>(in.gcount());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(n));
    if (lines) *lines += static_cast<size_t>(std::count(piece.begin(), piece.begin() + static_cast<long>(n), '\n'));
  }
  return static_cast<uint32_t>(crc);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Sounding-file-like text: lines of numbers, compressible about as well as the real templates.
std::string SoundingText(size_t size) {
  std::string s;
  // A line is 39 bytes, so the text overshoots size by at most 38 before it is cut, and the
  // reserve avoids any reallocation.
  s.reserve(size + 64);
  // The fixed seed makes the same text in every run, so results of separate runs compare.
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

constexpr size_t kBigSize = size_t{64} << 20;

// One crc32 call takes a 32-bit length, so the input must stay below 4 GiB.
uint32_t Crc(std::string_view bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The second field of statm is the resident size in pages: 2,560 pages of 4,096 bytes are 10 MiB.
double RssMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Takes the minimum, since other load on the machine can only add time to a run.
double Best(int runs, const std::function<void()>& body) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> ours;
  int rounds = 15;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (a.find('=') != std::string::npos) {
      // Splits at the first '=', so the path may contain more of them. Made absolute, it has a
      // slash and is never searched for in PATH.
      ours.emplace_back(a.substr(0, a.find('=')), fs::absolute(a.substr(a.find('=') + 1)).string());
    }
  }
  if (ours.empty())
    ours.emplace_back("praktikon-cli", (fs::path(pk::ExecutablePath()).parent_path() / "praktikon-cli").string());
  for (const auto& [label, path] : ours)
    if (!OnPath(path)) {
      std::fprintf(stderr, "no program at %s\n", path.c_str());
      return 1;
    }

  const fs::path dir = fs::temp_directory_path() / ("pk-archive-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string big = (dir / "big.zip").string(), many = (dir / "many.zip").string();
  // A child's peak memory counts this process's peak until its exec: the archives are built by
  // a child of their own, so that this process stays small.
  uint32_t dataCrc = 0;
  // After the fork the child's dataCrc is a separate copy, so the value has to come back through a
  // pipe.
  int crcPipe[2];
  if (pipe(crcPipe) != 0) return 1;
  if (const pid_t builder = fork(); builder == 0) {
    const std::string data = SoundingText(kBigSize);
    dataCrc = Crc(data);
    if (write(crcPipe[1], &dataCrc, sizeof dataCrc) != sizeof dataCrc) _exit(1);
    WriteFile(big, pk::test::BuildZip({{{"big.dat", data}}}));
    pk::test::ZipLayout layout;
    // Sizes cycle through 200 to 800 bytes: entry 9 has 200 + 2 * 100 = 400.
    for (int i = 0; i < 20000; ++i)
      layout.entries.push_back({"data/sample" + std::to_string(i) + ".txt", SoundingText(200 + (i % 7) * 100)});
    WriteFile(many, pk::test::BuildZip(layout));
    // _exit skips the exit handlers and the stdio flush that the child inherited from this
    // process.
    _exit(0);
  } else {
    int status = 0;
    // The CRC is sent before the archives are written, so only the child's end shows that it has
    // finished with the files. Four bytes fit in the pipe, so the child doesn't block meanwhile.
    waitpid(builder, &status, 0);
    if (read(crcPipe[0], &dataCrc, sizeof dataCrc) != sizeof dataCrc) return 1;
  }

  char host[256] = "";
  gethostname(host, sizeof host);
  std::string cpu = "?";
  {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);)
      if (line.rfind("model name", 0) == 0) {
        cpu = line.substr(line.find(':') + 2);
        break;
      }
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("Machine: %s, %ld cores online; load average %.1f at the start (shared machine)\n", cpu.c_str(),
              sysconf(_SC_NPROCESSORS_ONLN), load[0]);
  std::printf("Medians of %d interleaved runs per program (list: %d), whole process, output to /dev/null.\n", rounds,
              rounds * 2);

  // Our output must be right before its speed means anything.
  const std::string check = (dir / "out.bin").string();
  for (const auto& [label, path] : ours) {
    if (RunOnce({path, "extract", big, "big.dat"}, check.c_str()) < 0 || FileCrc(check) != dataCrc)
      std::printf("WARNING: %s extract gave wrong bytes\n", label.c_str());
    // Stays 0 when the list run fails, so a failure gives the warning as well.
    size_t lines = 0;
    if (RunOnce({path, "list", many}, check.c_str()) >= 0) FileCrc(check, &lines);
    if (lines != 20000) std::printf("WARNING: %s list gave %zu lines\n", label.c_str(), lines);
  }

  std::vector<Command> extract, list;
  for (const auto& [label, path] : ours) {
    extract.push_back({label + " extract", {path, "extract", big, "big.dat"}});
    list.push_back({label + " list", {path, "list", many}});
    // What any run of the program costs before it reads an archive.
    list.push_back({label + " --version", {path, "--version"}});
  }
  std::vector<std::string> extractRefs, listRefs;
  if (OnPath("unzip")) {
    extract.push_back({"unzip -p", {"unzip", "-p", big, "big.dat"}});
    list.push_back({"unzip -Z1", {"unzip", "-Z1", many}});
    // Must repeat the label above letter for letter, or Report drops the column.
    extractRefs.push_back("unzip -p");
    listRefs.push_back("unzip -Z1");
  }
  if (OnPath("bsdtar")) {
    extract.push_back({"bsdtar -xOf", {"bsdtar", "-xOf", big, "big.dat"}});
    list.push_back({"bsdtar -tf", {"bsdtar", "-tf", many}});
    extractRefs.push_back("bsdtar -xOf");
  }
  if (OnPath("7z")) extract.push_back({"7z x -so", {"7z", "x", "-so", big, "big.dat"}});

  std::printf("This program's own memory when it starts the others: %.1f MiB\n", RssMiB());
  Interleave(extract, rounds);
  Report(("extract: one 64 MiB deflated text entry (" + std::to_string(fs::file_size(big) >> 10) + " KiB compressed)")
             .c_str(),
         extract, extractRefs);
  Interleave(list, rounds * 2);
  Report("list: 20,000 entries (and the start-up alone: --version)", list, listRefs);

  // In-process: the component alone, without process start and printing.
  FakeUi ui;
  {
    pk::TZip zip(ui, pk::SystemServices());
    bool ok = true;
    const double ms = Best(5, [&] {
      zip.OpenArchive(big);
      pk::MemoryBuffer buffer;  // fresh, so that its first touch is part of the time
      zip.EntryNames = {"big.dat"};
      // The old ok stands last, so every run extracts and checks, and one bad run keeps the result
      // false. The CRC pass is therefore part of the printed time.
      ok = zip.ExtractToMemory(buffer) && Crc(buffer.view()) == dataCrc && ok;
    });
    std::printf("\nIn process, best of 5: ExtractToMemory of the 64 MiB entry %.1f ms%s\n", ms,
                ok ? "" : " (WRONG BYTES)");
  }
  {
    pk::TZip zip(ui, pk::SystemServices());
    size_t names = 0;
    const double open = Best(5, [&] {
      zip.OpenArchive(many);
      for (int32_t i = 0; i < zip.EntryCount(); ++i) names += zip.Entry(i).FileName.size();
    });
    pk::MemoryBuffer buffer;
    int extracted = 0;
    const double all = Best(2, [&] {
      zip.OpenArchive(many);
      // Reset for each run, so the printed count is that of the last run alone, 20,000 when every
      // entry came out.
      extracted = 0;
      for (int32_t i = 0; i < zip.EntryCount(); ++i) {
        zip.EntryNames = {zip.Entry(i).FileName};
        if (zip.ExtractToMemory(buffer)) ++extracted;
        buffer.Clear();
      }
    });
    // Milliseconds for the whole archive become microseconds per entry: 400 ms gives 20 us, with
    // the opening included.
    std::printf("In process, best of 5: OpenArchive of 20,000 entries %.1f ms; extracting each by name %.1f us (%d)\n",
                open, all * 1000.0 / 20000, extracted);
  }
  // With an error code a failed removal doesn't throw, so it can't spoil a finished benchmark.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
