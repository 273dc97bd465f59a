"""scripts/check-layers against a tree of calls by path: it must name each line marked
"refused: NAME" in a comment, with that name, and no other line, and fail.

Usage: CallsByPath.py CHECK FIXTURE-ROOT
"""
import pathlib
import re
import subprocess
import sys


def main():
    check, root = sys.argv[1], pathlib.Path(sys.argv[2])
    expected = set()
    for path in sorted(root.rglob("*.cpp")):
        shown = path.relative_to(root.parent).as_posix()
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            marker = re.search(r"// refused: (\S+)", line)
            if marker:
                expected.add(f"{shown}:{number}: {marker.group(1)}")
    run = subprocess.run([sys.executable, check, str(root)], capture_output=True, text=True)
    named = {m.group(1) for m in re.finditer(r"^(\S+:\d+: \S+) opens, creates", run.stderr, re.M)}
    faults = [f"not named: {line}" for line in sorted(expected - named)]
    faults += [f"named, yet no call by path: {line}" for line in sorted(named - expected)]
    if run.returncode != 1:
        faults.append(f"exit status {run.returncode}, not 1:\n{run.stderr}")
    if f"{len(expected)} file access(es)" not in run.stderr:
        faults.append(f"the count is not {len(expected)}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"check-layers named the {len(expected)} calls by path, and nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main())
