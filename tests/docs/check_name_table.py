#!/usr/bin/env python3
"""Checks architecture.md's table of the behaviour's names: every name a row gives stands as a word
in one of the files the row names, and every file named exists. A name renamed or moved in the
code then fails here instead of leading a reader to a file that no longer holds it.

Usage: check_name_table.py ROOT page.md
Exit status 0 when the table holds, 1 with one line per fault (file:line: what), 2 on misuse.
"""
import pathlib
import re
import sys

HEADING = "## The behaviour's names and their files"


def faults(root, page):
    lines = page.read_text(encoding="utf-8").splitlines()
    if HEADING not in lines:
        return [f"{page.name}: no section '{HEADING}'"]
    found = []
    rows = 0
    for number, line in enumerate(lines[lines.index(HEADING) + 1 :], lines.index(HEADING) + 2):
        if line.startswith("## "):
            break
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) != 3 or cells[0] in ("Name", "---"):
            continue
        rows += 1
        files = re.findall(r"`(src/[^`]+)`", cells[2])
        # A bare file name after the first path is in that path's folder ("`ZipDirectory.cpp`").
        folder = pathlib.PurePosixPath(files[0]).parent if files else None
        files += [str(folder / name) for name in re.findall(r"`([\w.]+\.(?:cpp|h))`", cells[2]) if folder]
        texts = []
        for name in files:
            path = root / name
            if not path.is_file():
                found.append(f"{page.name}:{number}: no file {name}")
            else:
                texts.append(path.read_text(encoding="utf-8"))
        for name in re.findall(r"`([A-Za-z_]\w*)`", cells[0]):
            if not any(re.search(rf"\b{name}\b", text) for text in texts):
                found.append(f"{page.name}:{number}: {name} is in none of its files")
    if rows == 0:
        found.append(f"{page.name}: the table has no rows")
    return found


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    found = faults(pathlib.Path(argv[1]), pathlib.Path(argv[2]))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
