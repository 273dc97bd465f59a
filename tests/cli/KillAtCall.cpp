// kill_at_call [--user UID] NUMBER N -- PROGRAM [ARGS...]
// Runs PROGRAM and kills it with SIGKILL on entering its N-th call of system call NUMBER, before
// that call runs: the fault sweep's kill points (fault_sweep.py). strace's own signal injection is
// lost behind its seccomp filter (strace 6.1), and without the filter strace stops the program at
// every call, which made a kill point ten times dearer than a failure. Here a seccomp filter stops
// the program at that one system call only.
// Exit status: 137 when the program was killed there (or by any SIGKILL), the program's own status
// when it ended first (128 + the signal when a signal ended it), 125 when it could not be started.
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr unsigned kArch = AUDIT_ARCH_I386;
#else
#error "kill_at_call: no seccomp architecture for this target"
#endif

constexpr int kNotStarted = 125;

sock_filter Statement(unsigned short code, unsigned k) { return sock_filter{code, 0, 0, k}; }
sock_filter Jump(unsigned short code, unsigned k, unsigned char ifTrue, unsigned char ifFalse) {
  return sock_filter{code, ifTrue, ifFalse, k};
}

// In the child: traced from here on, stopped until the tracer has set its options, then the
// filter that stops it at the chosen system call alone, then the program.
[[noreturn]] void StartTraced(unsigned number, long user, char** program) {
  if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::raise(SIGSTOP) != 0) ::_exit(kNotStarted);
  if (user >= 0) {
    const auto id = static_cast<unsigned>(user);
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(kNotStarted);
  }
  sock_filter filter[] = {
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
    ::_exit(kNotStarted);
  ::execvp(program[0], program);
  ::_exit(kNotStarted);
}

int Wait(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("kill_at_call: waitpid");
      std::exit(kNotStarted);
    }
  }
  return status;
}

int Usage() {
  std::fprintf(stderr, "usage: kill_at_call [--user UID] NUMBER N -- PROGRAM [ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  long user = -1;
  if (i + 1 < argc && std::strcmp(argv[i], "--user") == 0) {
    user = std::strtol(argv[i + 1], nullptr, 10);
    i += 2;
  }
  if (argc - i < 4 || std::strcmp(argv[i + 2], "--") != 0) return Usage();
  const unsigned long number = std::strtoul(argv[i], nullptr, 10);
  const long count = std::strtol(argv[i + 1], nullptr, 10);
  if (count < 1) return Usage();

  const pid_t child = ::fork();
  if (child < 0) return kNotStarted;
  if (child == 0) StartTraced(static_cast<unsigned>(number), user, argv + i + 3);

  int status = Wait(child);
  if (!WIFSTOPPED(status)) return kNotStarted;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  // Calls are counted from the program's start, as strace counts them: the child's own calls
  // before its exec are not the program's.
  bool started = false;
  long seen = 0;
  int signal = 0;
  for (;;) {
    ::ptrace(PTRACE_CONT, child, nullptr, signal);
    status = Wait(child);
    signal = 0;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    const int event = status >> 16;
    if (event == PTRACE_EVENT_EXEC) {
      started = true;
    } else if (event == PTRACE_EVENT_SECCOMP) {
      if (started && ++seen == count) {
        ::kill(child, SIGKILL);
        status = Wait(child);
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : kNotStarted;
      }
    } else if (event == 0) {
      signal = WSTOPSIG(status);  // a signal for the program: delivered as it would be
    }
  }
}
