#!/usr/bin/env python3
"""A whole `praktikon-cli prepare` on the demo installation, as a station's run makes it: the demo's
Telegram sample (code 1, sample 1) over its previous output, timed as a process. Several builds are
timed side by side, one run of each per round in turn, so that the load of a shared machine falls
on all of them alike; the medians are printed.

Usage: demo_bench.py [LABEL=DEMO-DIR ...] [--runs N]
DEMO-DIR is a build's demo installation (build/<preset>/demo); without one, build/bench/demo.
Each is copied to a temporary folder first: the demo itself is not written.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def main(argv):
    runs, demos = 41, []
    args = iter(argv[1:])
    for a in args:
        if a == "--runs":
            runs = int(next(args))
        elif "=" in a:
            label, path = a.split("=", 1)
            demos.append((label, path))
        else:
            print(__doc__.strip().splitlines()[-3], file=sys.stderr)
            return 2
    if not demos:
        demos = [("demo", "build/bench/demo")]
    with tempfile.TemporaryDirectory(prefix="pk-demo-bench-") as work:
        commands = []
        for label, path in demos:
            copy = os.path.join(work, label)
            shutil.copytree(path, copy, symlinks=True)
            bin_dir = os.path.join(copy, "praktikon", "bin")
            commands.append((label, [os.path.join(bin_dir, "praktikon-cli"), "-C", bin_dir, "prepare", "--system", "1",
                                     "--sample", "1", "--now", "2024-03-05T10:00:00Z", "--yes"]))
        times = {label: [] for label, _ in commands}
        # One run of each first, so that every timed run replaces the output of an earlier one.
        for round_ in range(runs + 1):
            for label, command in commands:
                start = time.perf_counter()
                status = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
                elapsed = time.perf_counter() - start
                if status != 0:
                    print(f"{label}: prepare failed with status {status}", file=sys.stderr)
                    return 1
                if round_:
                    times[label].append(elapsed * 1000)
    load = os.getloadavg()[0]
    print(f"{os.cpu_count()} cores, load average {load:.1f}; medians of {runs} interleaved runs")
    for label, values in times.items():
        print(f"{label}: {statistics.median(values):.1f} ms (min {min(values):.1f}, max {max(values):.1f})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
