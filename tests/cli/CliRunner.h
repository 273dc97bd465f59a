// Runs praktikon-cli (PK_CLI) through the shell and collects its exit status and output.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "util/Paths.h"

namespace pk::test {

struct CliResult {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;
};

enum class CliOutput { Stdout, StdoutAndStderr, StderrOnly };

// `shellBefore` runs in the child's shell first (a limit set with ulimit, for example).
inline CliResult RunCli(const std::string& args, CliOutput collect = CliOutput::Stdout,
                        const std::string& shellBefore = "") {
  const char* redirect = collect == CliOutput::Stdout            ? " 2>/dev/null"
                         : collect == CliOutput::StdoutAndStderr ? " 2>&1"
                                                                 : " 2>&1 >/dev/null";
  CliResult r;
  FILE* pipe = popen((shellBefore + "\"" + PK_CLI + "\" " + args + redirect).c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// A copy of the demo installation (PK_DEMO_DIR) under `root`, which ends with the separator: the
// coding program's folder bin/ and the tool's tree praktikon/ with its samples. Gives the tool's
// bin folder, for -C.
inline std::string CopyDemoInstallation(const std::string& root) {
  namespace fs = std::filesystem;
  const fs::path demo = PK_DEMO_DIR;
  fs::copy(demo / "bin", pk::FsPath(root + "bin"), fs::copy_options::recursive);
  fs::create_directories(pk::FsPath(root + "praktikon/bin"));
  fs::copy(demo / "praktikon" / "data", pk::FsPath(root + "praktikon/data"), fs::copy_options::recursive);
  return root + "praktikon/bin";
}

}  // namespace pk::test
