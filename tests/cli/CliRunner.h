// Runs praktikon-cli (PK_CLI) through the shell and collects its exit status and output.
#pragma once

#include <cstdio>
#include <string>

#include <sys/wait.h>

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

}  // namespace pk::test
