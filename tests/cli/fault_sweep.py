#!/usr/bin/env python3
"""Kills `praktikon-cli prepare` at its system calls and makes its calls fail, one point per run,
through strace, and checks what every point leaves behind.

For each case (a Telegram and an ARM run, each on a fresh installation and over an earlier run, and
a Telegram run in the installed layout, where the tool's bin takes no new file) the run is traced
once; then, each on a fresh copy of the case's starting tree:
  - kill points: the run is killed on entering a call, before the call runs (every call in the
    full sweep but the memory calls, whose count varies; by default the first two calls of each
    site that writes, renames, deletes or flushes, which see every state a kill can leave, and
    every N-th call);
  - injected failures: a call that touches the installation or the standard streams fails
    (every such call in the full sweep; by default the first call of each site, and every N-th).
A site is a call with its arguments but for numbers and the names of files of one kind: the 34
output files of a Telegram run share their sites.
After each point:
  - every staged file (cnf.<suffix>/*, bin/ascvar.cnf) holds its earlier or its new state, byte for
    byte, with its rights and owner; every output file its earlier or its new bytes, or none (the
    clearing deletes them);
  - nothing else changed: the coder's folder, the templates, the tool's other files;
  - a run that had a call fail ends with status 0 and "готовы!" only together, and then with
    everything written as an undisturbed run writes it and every line printed; otherwise with
    status 1 and a Russian line that an undisturbed run does not print; a write, flush, rename,
    creation, deletion or the lock that failed is never a success; a failed run leaves the staged
    set whole: all earlier or all new;
  - the next, undisturbed run ends with success and leaves the tree of an undisturbed run.

Usage: fault_sweep.py --cli PATH --demo DIR [--kill-at PATH] [--full] [--stride N] [--jobs N]
                      [--case NAME]... [--point CASE:kill|fail:INDEX]
Exit status 0 when no point broke a rule, 1 naming the rules broken, 2 on misuse or a set-up that
did not run, 77 when strace is missing or ptrace is not permitted here (skipped).
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

SKIP = 77
NOW = "2025-01-01T00:30:00Z"
EARLIER_NOW = "2024-05-07T09:00:00Z"
NOBODY = 65534
TEMPORARY = re.compile(r"^\.~pk[0-9a-f]{16}$")
TEMPORARY_NAME = re.compile(r"\.~pk[0-9a-f]{16}")
CYRILLIC = re.compile("[А-Яа-яЁё]")
OUTPUT_LOST = "ошибка записи в стандартный вывод"
# A coder's file after the station edited it between two runs: every staged copy then differs from
# the earlier run's, so a staged file that still holds the earlier bytes is told from a new one.
EDIT = b"; \xef\xf0\xe0\xe2\xea\xe0 \xf1\xf2\xe0\xed\xf6\xe8\xe8\r\n"

WRITES = {"write", "pwrite64", "writev", "pwritev", "pwritev2"}
CHANGES = WRITES | {
    "rename", "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat", "unlink", "unlinkat",
    "rmdir", "mkdir", "mkdirat", "fsync", "fdatasync", "sync_file_range", "ftruncate", "truncate",
    "fallocate", "copy_file_range", "sendfile", "chmod", "fchmod", "fchmodat", "chown", "fchown",
    "lchown", "fchownat", "utimensat", "setxattr", "fsetxattr", "removexattr", "fremovexattr"}
# Carrying rights, owner or times over: a failure shows in the tree, which the checks compare.
ATTRIBUTES = {"chmod", "fchmod", "fchmodat", "chown", "fchown", "lchown", "fchownat", "utimensat",
              "setxattr", "fsetxattr", "removexattr", "fremovexattr"}
OPENS = {"open", "openat", "openat2", "creat"}
# How many of these a run makes varies with where the system put its memory: no point is named by
# their count.
MEMORY = {"brk", "mmap", "munmap", "mremap", "mprotect", "madvise"}
WRITING_OPEN = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC")
# The error each call is made to fail with: what the world gives such a call, never an absence
# (ENOENT), and for a creation no refusal (EACCES), which a settings file may answer by a rewrite
# in place.
ERRORS = {
    **{name: "ENOSPC" for name in WRITES | {"fallocate", "ftruncate", "truncate", "copy_file_range"}},
    **{name: "EACCES" for name in ("unlink", "unlinkat", "rmdir", "newfstatat", "statx", "stat", "lstat",
                                   "fstat", "access", "faccessat", "faccessat2", "readlink", "readlinkat",
                                   "getcwd", "chdir", "fchdir")},
    **{name: "EMFILE" for name in OPENS | {"dup", "dup2", "dup3"}},
    "flock": "ENOLCK", "fcntl": "ENOLCK", "getrandom": "ENOSYS",
}
CALL = re.compile(r"^(\d+)\s+\[\s*(\d+)\]\s+([a-z0-9_]+)\((.*)\)\s+= (.*)$")
UNFINISHED = re.compile(r"^(\d+)\s+\[\s*(\d+)\]\s+([a-z0-9_]+)\((.*) <unfinished \.\.\.>$")
DECORATED = re.compile(r"(AT_FDCWD|\d+)<([^>]*)>")
STANDARD = re.compile(r"[012]<")  # the first argument is standard input, output or error
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


class Call:
    def __init__(self, index, number, name, occurrence, args, result):
        self.index, self.number, self.name, self.occurrence = index, number, name, occurrence
        self.args, self.result = args, result

    def text(self, root):
        line = f"{self.name}({self.args}) = {self.result}".replace(root, "ROOT")
        return line if len(line) <= 160 else line[:157] + "..."


def parse_trace(path):
    calls, counts, pids = [], collections.Counter(), set()
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = CALL.match(line) or UNFINISHED.match(line)
            if not m:
                continue
            pids.add(m.group(1))
            name = m.group(3)
            counts[name] += 1
            result = m.group(5) if m.re is CALL else "?"
            calls.append(Call(len(calls), int(m.group(2)), name, counts[name], m.group(4), result))
    return calls, pids


def call_paths(call):
    """The paths a call names: its strings and the paths of its descriptors (strace -y), the
    current folder's only where a relative name is given."""
    strings = [s for s in STRING.findall(call.args) if s]
    absolute = any(s.startswith("/") for s in strings)
    paths = [s for s in strings if s.startswith("/")]
    for fd, path in DECORATED.findall(call.args):
        if fd != "AT_FDCWD" or not absolute:
            paths.append(path)
    return paths


def touches(call, root):
    for p in call_paths(call):
        if p == root or p.startswith(root + "/") or root.startswith(p.rstrip("/") + "/"):
            return True
    return bool(STANDARD.match(call.args))


def changes(call):
    if call.name in OPENS:
        return bool(WRITING_OPEN.search(call.args))
    return call.name in CHANGES


class Case:
    def __init__(self, name, code, earlier=None, installed=False):
        self.name, self.code, self.earlier, self.installed = name, code, earlier, installed


CASES = [
    # The earlier Telegram run wrote the same names (same clock, another sample); the earlier ARM
    # run other names (another clock).
    Case("telegram-fresh", 1),
    Case("telegram-over", 1, earlier=(2, NOW)),
    Case("arm-fresh", 8),
    Case("arm-over", 8, earlier=(2, EARLIER_NOW)),
    Case("telegram-installed", 1, earlier=(3, EARLIER_NOW), installed=True),
]


class Sweep:
    def __init__(self, cli, kill_at, demo, work, unprivileged):
        self.cli, self.kill_at, self.demo, self.work = cli, kill_at, demo, work
        self.programs = None
        self.unprivileged = unprivileged  # root: the installed layout runs as nobody
        if unprivileged:
            # nobody must reach the program and the unzip library beside it: a checkout in a private
            # home folder would hide them. Not in the trees' folder: /dev/shm may refuse to run
            # programs (noexec, as in Docker).
            programs = tempfile.mkdtemp(prefix="pk-sweep-programs-")
            os.chmod(programs, 0o755)
            self.programs = programs
            for name in (os.path.basename(cli), "UnzDll.so"):
                if os.path.exists(os.path.join(os.path.dirname(cli), name)):
                    shutil.copy2(os.path.join(os.path.dirname(cli), name), programs)
            self.cli = os.path.join(programs, os.path.basename(cli))
        self.catalogue = {}
        out = subprocess.run([cli, "systems"], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            fields = line.split("\t")
            if len(fields) >= 3 and fields[0].isdigit():
                self.catalogue[int(fields[0])] = (fields[1], fields[2])

    # --- trees -------------------------------------------------------------------------------

    def new_tree(self, name):
        root = os.path.join(self.work, name)
        os.makedirs(os.path.join(root, "praktikon", "bin"))
        shutil.copytree(os.path.join(self.demo, "bin"), os.path.join(root, "bin"))
        shutil.copytree(os.path.join(self.demo, "praktikon", "data"), os.path.join(root, "praktikon", "data"))
        return root

    def copy_tree(self, source, name):
        root = os.path.join(self.work, name)
        subprocess.run(["cp", "-a", source, root], check=True)
        return root

    @staticmethod
    def remove_tree(root):
        for folder, dirs, _ in os.walk(root):
            for d in dirs:
                p = os.path.join(folder, d)
                if not os.path.islink(p):
                    os.chmod(p, 0o755)
        shutil.rmtree(root)

    def area(self, case, rel):
        suffix, folder = self.catalogue[case.code]
        if TEMPORARY.match(os.path.basename(rel)) and within(rel, "praktikon") and not within(rel, "praktikon/data"):
            return "temporary"
        if rel == "praktikon/bin/ascvar.cnf" or within(rel, f"praktikon/cnf.{suffix}"):
            return "staged"
        if within(rel, f"praktikon/{folder}"):
            return "output"
        return "fixed"

    @staticmethod
    def snapshot(root, copied_from=None):
        """Every entry below root: its kind, rights, owner and bytes. The staging writes the tree's
        own path into its files, so a tree's path, and that of the tree it was copied from, count
        as one."""
        state, own = {}, [r.encode() for r in (root, copied_from) if r]
        for folder, dirs, files in os.walk(root):
            for name in dirs + files:
                p = os.path.join(folder, name)
                st = os.lstat(p)
                rel = os.path.relpath(p, root)
                rights = (stat.S_IMODE(st.st_mode), st.st_uid, st.st_gid)
                if stat.S_ISLNK(st.st_mode):
                    state[rel] = ("link", os.readlink(p))
                elif stat.S_ISDIR(st.st_mode):
                    state[rel] = ("folder",) + rights
                elif stat.S_ISREG(st.st_mode):
                    with open(p, "rb") as f:
                        data = f.read()
                    for r in own:
                        data = data.replace(r, b"ROOT")
                    state[rel] = ("file",) + rights + (len(data), data)
                else:
                    state[rel] = ("other", stat.S_IFMT(st.st_mode))
        return state

    # --- runs --------------------------------------------------------------------------------

    def run(self, case, root, sample=1, now=NOW, strace=None, kill=None):
        """One run of the case, under strace with its options, or killed at a call."""
        args = [self.cli, "-C", os.path.join(root, "praktikon", "bin"), "prepare", "--system", str(case.code),
                "--sample", str(sample), "--now", now, "--yes"]
        unprivileged = case.installed and self.unprivileged
        user = {}
        if strace is not None:
            args = ["strace", "-f", "-qq", "-e", "signal=none"] + (["-u", "nobody"] if unprivileged else []) + \
                strace + ["--"] + args
        elif kill is not None:
            args = [self.kill_at] + (["--user", str(NOBODY)] if unprivileged else []) + \
                [str(kill.number), str(kill.occurrence), "--"] + args
        elif unprivileged:
            user = {"user": NOBODY, "group": NOBODY, "extra_groups": []}
        p = subprocess.run(args, cwd=root, stdin=subprocess.DEVNULL, capture_output=True, timeout=120, **user)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def kill_at_works(self, calls):
        """Whether kill_at_call kills `true` at its exit (it needs seccomp filters and ptrace's
        seccomp stops)."""
        end = next((c for c in calls if c.name == "exit_group"), None)
        p = subprocess.run([self.kill_at, str(end.number), "1", "--", "true"], capture_output=True) if end else None
        return p is not None and p.returncode == 137

    def prepare_case(self, case):
        """The starting tree, the undisturbed run's tree and output, and the traced calls."""
        start = self.new_tree(f"{case.name}-start")
        if case.earlier:
            sample, now = case.earlier
            # As the installation's owner, before the installed layout's rights are set.
            status, out, err = self.run(Case(case.name, case.code), start, sample, now)
            if status != 0:
                raise SetupError(f"{case.name}: the earlier run ended with {status}\n{out}{err}")
            for name in os.listdir(os.path.join(start, "bin")):
                if name.endswith((".cnf", ".crc")):
                    with open(os.path.join(start, "bin", name), "ab") as f:
                        f.write(EDIT)
        if case.installed:
            tool = os.path.join(start, "praktikon")
            if self.unprivileged:
                for folder, dirs, files in os.walk(tool):
                    for name in dirs + files:
                        os.lchown(os.path.join(folder, name), NOBODY, NOBODY)
                os.lchown(tool, NOBODY, NOBODY)
                for folder, dirs, files in os.walk(os.path.join(tool, "data")):
                    for name in dirs + files:
                        os.lchown(os.path.join(folder, name), 0, 0)
                os.lchown(os.path.join(tool, "data"), 0, 0)
            os.chmod(os.path.join(tool, "bin"), 0o555)
        begin = self.snapshot(start)

        results = []
        for attempt in range(2):
            root = self.copy_tree(start, f"{case.name}-clean{attempt}")
            status, out, err = self.run(case, root)
            if status != 0 or not out.rstrip("\n").endswith("готовы!"):
                raise SetupError(f"{case.name}: the undisturbed run ended with {status}\n{out}{err}")
            results.append((self.snapshot(root, start), out.replace(root, "ROOT")))
            self.remove_tree(root)
        if results[0] != results[1]:
            raise SetupError(f"{case.name}: two undisturbed runs left different trees or output: "
                             f"{differences(results[0][0], results[1][0])}")
        clean, clean_out = results[0]
        if case.earlier:
            same = [p for p in clean if self.area(case, p) == "staged" and kind(clean[p]) == "file" and
                    clean[p] == begin.get(p)]
            if same:
                raise SetupError(f"{case.name}: staged files the same before and after: {same}")

        traces = []
        for attempt in range(2):
            root = self.copy_tree(start, f"{case.name}-trace{attempt}")
            log = os.path.join(self.work, f"{case.name}-trace{attempt}.log")
            status, out, err = self.run(case, root, strace=["-n", "-y", "-s", "0", "-o", log])
            if status != 0 or self.snapshot(root, start) != clean:
                raise SetupError(f"{case.name}: the traced run ended with {status} or left another tree\n{out}{err}")
            calls, pids = parse_trace(log)
            traces.append((calls, pids, root))
            self.remove_tree(root)
        (calls, pids, root), (again, _, _) = traces
        if len(pids) != 1:
            raise SetupError(f"{case.name}: the run started other processes ({len(pids)}); points count one's calls")
        if [c.name for c in calls if c.name not in MEMORY] != [c.name for c in again if c.name not in MEMORY]:
            raise SetupError(f"{case.name}: two traced runs made different calls ({len(calls)}, {len(again)})")
        return CaseData(case, start, begin, clean, clean_out, calls, root)

    # --- points ------------------------------------------------------------------------------

    def run_point(self, data, call, kill, told, show=False):
        """The faults one point shows. With show, the disturbed run's output is printed and its
        tree kept beside it (-left)."""
        case = data.case
        root = self.copy_tree(data.start, f"{case.name}-{'k' if kill else 'f'}{call.index}")
        log = root + ".log"
        try:
            what = "signal=SIGKILL" if kill else f"error={ERRORS.get(call.name, 'EIO')}"
            inject = f"{call.name}:{what}:when={call.occurrence}"
            replay = f"strace -e inject={inject}"
            injected = False
            if kill and self.kill_at:
                replay = f"kill_at_call {call.number} {call.occurrence}"
                status, out, err = self.run(case, root, kill=call)
            else:
                # strace 6.1 loses an injected signal behind its seccomp filter: a kill without
                # kill_at_call stops the run at every call.
                fast = [] if kill else ["--seccomp-bpf"]
                strace = fast + ["-e", f"trace={call.name}", "-e", f"inject={inject}", "-o", log]
                status, out, err = self.run(case, root, strace=strace)
                with open(log, encoding="utf-8", errors="replace") as f:
                    injected = "(INJECTED)" in f.read()
            if show:
                print(f"status {status}\n--- standard output\n{out}--- standard error\n{err}---")
                subprocess.run(["cp", "-a", root, root + "-left"], check=True)
                print(f"the tree it left: {root}-left")
            faults = []
            if (kill and status not in (-9, 137)) or (not kill and not injected):
                faults.append(("point not reached", f"status {status}"))
            now = self.snapshot(root, data.start)
            faults += self.check_state(data, now)
            if not kill and injected:
                faults += self.check_end(data, root, now, status, out, err, told)
            status, out, err = self.run(case, root)
            if status != 0 or not out.rstrip("\n").endswith("готовы!"):
                faults.append(("next run fails", f"status {status}: {last_line(out + err)}"))
            else:
                after = self.snapshot(root, data.start)
                if after != data.clean:
                    faults.append(("next run leaves another tree", differences(after, data.clean)))
            return faults, replay
        finally:
            self.remove_tree(root)
            if os.path.exists(log):
                os.remove(log)

    def check_state(self, data, now):
        faults = []
        for rel in sorted(set(now) | set(data.begin) | set(data.clean)):
            area = self.area(data.case, rel)
            here, before, after = now.get(rel), data.begin.get(rel), data.clean.get(rel)
            if area == "temporary":
                continue
            if area == "fixed":
                if here != before:
                    faults.append(("outside the run's files changed", f"{rel}: {describe(before)} -> {describe(here)}"))
                continue
            # A folder made and not yet filled, or not yet removed, holds no file's state.
            if kind(here) == "folder" and ("folder" in (kind(before), kind(after)) or before is after is None):
                continue
            # The clearing deletes the earlier output before the passes write the new.
            allowed = [before, after] + ([None] if area == "output" else [])
            if here not in allowed and not any(padded(here, state) for state in allowed):
                faults.append((f"{area} file neither earlier nor new",
                               f"{rel}: {describe(here)} (earlier {describe(before)}, new {describe(after)})"))
        return faults

    def check_end(self, data, root, now, status, out, err, told):
        faults = []
        success = out.rstrip("\n").endswith("готовы!")
        if status not in (0, 1):
            faults.append(("ends with neither 0 nor 1", f"status {status}: {last_line(out + err)}"))
        # A run that did its work but lost a line of its output ends with 1 and says so on
        # standard error; it must still have done all of its work.
        lost_output = status == 1 and success and OUTPUT_LOST in err
        if status in (0, 1) and (status == 0) != success and not lost_output:
            faults.append(("status and last line disagree", f"status {status}: {last_line(out)}"))
        if lost_output:
            if without_empty_folders(now, data.clean) != data.clean:
                faults.append(("success without the run's files", differences(now, data.clean)))
        elif status == 0:
            if without_empty_folders(now, data.clean) != data.clean:
                faults.append(("success without the run's files", differences(now, data.clean)))
            elif out.replace(root, "ROOT") != data.clean_out:
                faults.append(("success with lines missing", f"{len(out)} of {len(data.clean_out)} bytes printed"))
            elif told:
                faults.append(("failure not told", f"status {status}"))
        elif not success:
            # Told: a Russian line that the undisturbed run does not print.
            told_lines = set(data.clean_out.splitlines())
            if not any(CYRILLIC.search(line) and line not in told_lines
                       for line in (out + err).replace(root, "ROOT").splitlines()):
                faults.append(("failure without a Russian message", last_line(out + err)))
            staged = [p for p in set(now) | set(data.begin) | set(data.clean)
                      if self.area(data.case, p) == "staged" and "file" in (kind(now.get(p)), kind(data.begin.get(p)),
                                                                           kind(data.clean.get(p)))]
            if not all(now.get(p) == data.begin.get(p) for p in staged) and \
                    not all(now.get(p) == data.clean.get(p) for p in staged):
                mixed = sorted(p for p in staged if now.get(p) == data.clean.get(p) != data.begin.get(p))
                faults.append(("failed run left some staged files new", ", ".join(mixed) + f"; {last_line(out)}"))
        return faults


class CaseData:
    def __init__(self, case, start, begin, clean, clean_out, calls, traced_root):
        self.case, self.start, self.begin, self.clean, self.clean_out = case, start, begin, clean, clean_out
        self.calls, self.traced_root = calls, traced_root


class SetupError(Exception):
    pass


def within(rel, folder):
    return rel == folder or rel.startswith(folder + "/")


def kind(state):
    return state[0] if state else None


def without_empty_folders(state, clean):
    """The state without the empty folders that clean lacks: what the clearing could not remove
    holds nothing."""
    def empty(rel):
        return not any(p.startswith(rel + "/") for p in state)
    return {p: s for p, s in state.items() if p in clean or kind(s) != "folder" or not empty(p)}


def padded(state, whole):
    """A file rewritten in place holds, mid-way, a whole text and then blanks that the settings
    reader skips: a line break and spaces."""
    return kind(state) == kind(whole) == "file" and state[:4] == whole[:4] and state[5].startswith(whole[5]) and \
        re.fullmatch(rb"\n *", state[5][len(whole[5]):]) is not None


def describe(state):
    if state is None:
        return "none"
    if state[0] == "file":
        return f"{state[4]} bytes, mode {state[1]:o}, owner {state[2]}"
    if state[0] == "folder":
        return f"folder, mode {state[1]:o}"
    return " ".join(str(s) for s in state)


def differences(now, clean):
    extra = sorted(p for p in now if p not in clean)
    missing = sorted(p for p in clean if p not in now)
    changed = sorted(p for p in now if p in clean and now[p] != clean[p])
    parts = []
    for label, paths in (("extra", extra), ("missing", missing), ("changed", changed)):
        if paths:
            parts.append(f"{label} {len(paths)}: " + ", ".join(paths[:3]) + (" ..." if len(paths) > 3 else ""))
    return "; ".join(parts)


def last_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def lock_opens(calls):
    """The opens whose descriptor a flock takes: their failure is the lock's."""
    found = set()
    for call in calls:
        if call.name == "flock":
            fd = call.args.split("<", 1)[0]
            for earlier in reversed(calls[:call.index]):
                if earlier.name in OPENS | {"dup", "dup2", "dup3", "fcntl"} and earlier.result.startswith(fd + "<"):
                    found.add(earlier.index)
                    break
    return found


def site(call, root):
    """What tells one place of the program from another: the call and its arguments without the
    numbers, the tree's path and the temporaries' random names. Every output file of a pass has
    the same sites; bin/ascvar.cnf and each staged file have their own."""
    args = TEMPORARY_NAME.sub(".~pk", call.args.replace(root, "ROOT"))
    args = re.sub(r"[^/<>\"]+(\.[A-Za-z0-9]+)([>\"])", r"*\1\2", args)  # a file by its extension
    return call.name + "(" + re.sub(r"0x[0-9a-f]+|\d+", "#", args)


def choose_points(data, stride, full):
    """(call, kill, told) for every point of the case. The full sweep takes every call. Else: a
    kill before the first two calls of every site that writes, a failure of the first call of
    every site that touches the installation, and both at every stride-th call besides."""
    root = data.traced_root
    phase = next((c.index for c in data.calls if touches(c, root)), len(data.calls))
    lock = lock_opens(data.calls)
    kills, failures = collections.Counter(), collections.Counter()
    points = []
    for call in data.calls:
        writing = changes(call)
        here = site(call, root)
        # Files change only at the writing calls: kills before them see every state a kill can
        # leave; kills elsewhere repeat one of those states.
        kill = full or call.index % stride == 0
        if writing and not STANDARD.match(call.args):
            kills[here] += 1
            kill = kill or kills[here] <= 2
        if kill and call.index and call.name not in MEMORY:
            points.append((call, True, False))
        injectable = touches(call, root) or (call.name == "getrandom" and call.index > phase)
        if injectable and call.name not in ("exit_group", "execve"):
            # A temporary that cannot be removed harms nobody: the next run removes it. Nor does an
            # emptied folder that the clearing could not remove.
            cleanup = (call.name in ("unlink", "unlinkat") and TEMPORARY_NAME.search(call.args)) or \
                call.name == "rmdir" or "AT_REMOVEDIR" in call.args
            told = (writing and call.name not in ATTRIBUTES and not cleanup) or call.name == "flock" or call.index in lock
            failures[here] += 1
            if full or failures[here] == 1 or call.index % stride == 0 or call.index in lock:
                points.append((call, False, told))
    return points


def show_point(sweep, point):
    name, mode, index = (point.split(":") + ["", ""])[:3]
    case = next((c for c in CASES if c.name == name), None)
    if case is None or mode not in ("kill", "fail") or not index.isdigit():
        print(f"--point: CASE:kill|fail:INDEX, CASE one of {', '.join(c.name for c in CASES)}")
        return 2
    data = sweep.prepare_case(case)
    chosen = [p for p in choose_points(data, 1, True) if p[0].index == int(index) and p[1] == (mode == "kill")]
    if not chosen:
        print(f"{name}: call {index} is no {mode} point")
        return 2
    call, kill, told = chosen[0]
    print(("kill at " if kill else "failure of ") + call.text(data.traced_root))
    faults, replay = sweep.run_point(data, call, kill, told, show=True)
    print(f"replay: {replay}")
    for rule, detail in faults:
        print(f"{rule}: {detail}")
    return 1 if faults else 0


def check_strace():
    if shutil.which("strace") is None:
        return "strace is not installed (scripts/setup installs it)"
    p = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "-e", "inject=getpid:error=EIO", "true"],
                       capture_output=True, text=True)
    if p.returncode != 0:
        return f"strace cannot trace here, ptrace is not permitted: {p.stderr.strip()}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--kill-at", help="the kill_at_call program (without it strace kills, more slowly)")
    parser.add_argument("--demo", required=True)
    parser.add_argument("--work", help="a folder for the trees (default: /dev/shm, else the temporary folder)")
    parser.add_argument("--full", action="store_true", default=os.environ.get("PRAKTIKON_SWEEP") == "full",
                        help="every call a kill point, every call on the installation a failure (PRAKTIKON_SWEEP=full)")
    parser.add_argument("--stride", type=int, default=int(os.environ.get("PRAKTIKON_SWEEP_STRIDE", "20")),
                        help="a kill and a failure at every N-th call besides the first of each site (default 20)")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("PRAKTIKON_SWEEP_JOBS", "2")))
    parser.add_argument("--case", action="append", choices=[c.name for c in CASES])
    parser.add_argument("--examples", type=int, default=3, help="points shown for each broken rule")
    parser.add_argument("--point", metavar="CASE:kill|fail:INDEX",
                        help="one point alone (the index of its call in the trace), its output shown and its tree kept")
    options = parser.parse_args()
    if options.stride < 1 or options.jobs < 1:
        parser.error("--stride and --jobs take a positive number")

    why = check_strace()
    if why:
        print(f"SKIPPED: {why}")
        return SKIP
    # In memory where the machine has such a folder: the runs' flushes and the trees' removal on a
    # journalled disk doubled the cost of a point.
    place = options.work or ("/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None)
    work = tempfile.mkdtemp(prefix="pk-sweep-", dir=place)
    os.chmod(work, 0o755)
    started = time.monotonic()
    sweep = None
    try:
        sweep = Sweep(os.path.abspath(options.cli), options.kill_at and os.path.abspath(options.kill_at),
                      os.path.abspath(options.demo), work, os.geteuid() == 0)
        if options.point:
            try:
                return show_point(sweep, options.point)
            except SetupError as e:
                print(f"FAILED to set up: {e}")
                return 2
        cases = [c for c in CASES if not options.case or c.name in options.case]
        broken = collections.defaultdict(list)  # rule -> [(case, call text, detail, replay)]
        totals = collections.Counter()
        for case in cases:
            try:
                data = sweep.prepare_case(case)
            except SetupError as e:
                print(f"FAILED to set up: {e}")
                return 2
            if sweep.kill_at and not sweep.kill_at_works(data.calls):
                print(f"note: {sweep.kill_at} cannot stop a program at a system call here; strace kills, more slowly")
                sweep.kill_at = None
            points = choose_points(data, options.stride, options.full)
            kills = sum(1 for _, k, _ in points if k)
            with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
                results = list(pool.map(lambda p: (p, sweep.run_point(data, *p)), points))
            faulty = 0
            for (call, kill, _), (faults, replay) in results:
                faulty += bool(faults)
                for rule, detail in faults:
                    where = f"{case.name}:{'kill' if kill else 'fail'}:{call.index}"
                    broken[rule].append((where, ("kill at " if kill else "failure of ") +
                                         call.text(data.traced_root), detail, replay))
            totals.update(calls=len(data.calls), kills=kills, failures=len(points) - kills, faulty=faulty)
            print(f"{case.name}: {len(data.calls)} calls, {kills} kill points, {len(points) - kills} "
                  f"injected failures, {faulty} points breaking a rule")
            sys.stdout.flush()
            sweep.remove_tree(data.start)
        print(f"all: {totals['calls']} calls, {totals['kills']} kill points, {totals['failures']} injected failures, "
              f"{totals['faulty']} points breaking a rule, {time.monotonic() - started:.0f} s")
        for rule, hits in sorted(broken.items(), key=lambda kv: -len(kv[1])):
            print(f"\n{rule}: {len(hits)} points")
            by_call = collections.Counter(text.split("(", 1)[0] for _, text, _, _ in hits)
            print("  by call: " + ", ".join(f"{name} {n}" for name, n in by_call.most_common()))
            for where, text, detail, replay in hits[:options.examples]:
                print(f"  {text}\n    {detail}\n    --point {where} ({replay})")
        return 1 if broken else 0
    finally:
        if sweep and sweep.programs:
            shutil.rmtree(sweep.programs, ignore_errors=True)
        if not options.point:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
