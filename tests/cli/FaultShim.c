/* Preloaded into praktikon-cli by the command-line tests (LD_PRELOAD): makes chosen system calls
   fail, refuses new files in one folder, or kills the process at the n-th call of one kind, as
   the world does (a failing network drive, a folder users may not create in, a power cut).
   Driven by the environment, all optional:
     PK_FAIL_NAME   a name: stat, lstat, fstatat and statx of a path ending with it fail
     PK_FAIL_CALLS  which of them ("stat,lstat,fstatat,statx"; default all); "openat" when named
                    makes the opening of that path fail too
     PK_FAIL_ERRNO  the error number they fail with (default EACCES)
     PK_REFUSE_IN   a folder path's end: an exclusive create of a temporary (".~pk...") in a
                    folder whose path ends so fails with PK_REFUSE_ERRNO (default EACCES)
     PK_KILL_CALL   "pwrite" or "ftruncate": the process kills itself before its PK_KILL_NTH-th
                    such call on a file whose path ends with PK_KILL_FILE
     PK_FULL_IN     a path's part: the PK_FULL_NTH-th write of a file whose path holds it fails
                    with ENOSPC, as on a full disk */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static int EndsWith(const char* text, const char* end) {
  if (!text || !end || !*end) return 0;
  const size_t a = strlen(text), b = strlen(end);
  return a >= b && strcmp(text + a - b, end) == 0;
}

static int Fails(const char* call, const char* path) {
  const char* name = getenv("PK_FAIL_NAME");
  if (!EndsWith(path, name)) return 0;
  const char* calls = getenv("PK_FAIL_CALLS");
  if (calls && !strstr(calls, call)) return 0;
  const char* code = getenv("PK_FAIL_ERRNO");
  errno = code ? atoi(code) : EACCES;
  return 1;
}

static int FdEndsWith(int fd, const char* end) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return 0;
  path[n] = '\0';
  return EndsWith(path, end);
}

static void MaybeKill(const char* call, int fd) {
  const char* kill = getenv("PK_KILL_CALL");
  if (!kill || strcmp(kill, call) != 0 || !FdEndsWith(fd, getenv("PK_KILL_FILE"))) return;
  static int seen = 0;
  const char* nth = getenv("PK_KILL_NTH");
  if (++seen == (nth ? atoi(nth) : 1)) raise(SIGKILL);
}

static int DiskFull(int fd) {
  const char* in = getenv("PK_FULL_IN");
  if (!in) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return 0;
  path[n] = '\0';
  if (!strstr(path, in)) return 0;
  static int seen = 0;
  const char* nth = getenv("PK_FULL_NTH");
  if (++seen != (nth ? atoi(nth) : 1)) return 0;
  errno = ENOSPC;
  return 1;
}

#define REAL(name)                      \
  static __typeof__(&name) real_##name; \
  if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

int stat(const char* path, struct stat* st) {
  REAL(stat);
  return Fails("stat", path) ? -1 : real_stat(path, st);
}

int lstat(const char* path, struct stat* st) {
  REAL(lstat);
  return Fails("lstat", path) ? -1 : real_lstat(path, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
  REAL(fstatat);
  return Fails("fstatat", path) ? -1 : real_fstatat(dir, path, st, flags);
}

int statx(int dir, const char* path, int flags, unsigned mask, struct statx* st) {
  REAL(statx);
  return Fails("statx", path) ? -1 : real_statx(dir, path, flags, mask, st);
}

int openat(int dir, const char* path, int flags, ...) {
  REAL(openat);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if ((flags & O_CREAT) && (flags & O_EXCL) && strncmp(path, ".~pk", 4) == 0 &&
      FdEndsWith(dir, getenv("PK_REFUSE_IN"))) {
    const char* code = getenv("PK_REFUSE_ERRNO");
    errno = code ? atoi(code) : EACCES;
    return -1;
  }
  if (getenv("PK_FAIL_CALLS") && Fails("openat", path)) return -1;
  return real_openat(dir, path, flags, mode);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) {
  REAL(pwrite);
  MaybeKill("pwrite", fd);
  return DiskFull(fd) ? -1 : real_pwrite(fd, bytes, count, at);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t at) {
  REAL(pwrite64);
  MaybeKill("pwrite", fd);
  return DiskFull(fd) ? -1 : real_pwrite64(fd, bytes, count, at);
}

int ftruncate(int fd, off_t size) {
  REAL(ftruncate);
  MaybeKill("ftruncate", fd);
  return real_ftruncate(fd, size);
}
