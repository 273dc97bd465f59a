#!/usr/bin/env python3
"""Checks README's table of system codes against the catalogue as `praktikon-cli systems` prints
it (code, suffix, folder, list text, tab-separated): every code once, none that the catalogue
lacks, and each with the catalogue's text. The table writes a resolution (", high resolution")
and a note in parentheses after the text, and spaces of the list text count as one.

Usage: check_readme_codes.py systems.txt README.md
Exit status 0 when the table agrees, 1 with one line per fault (file:line: what), 2 on misuse.
"""
import re
import sys

HEADER = re.compile(r"^\|\s*Code\s*\|\s*System - processing software\s*\|")
EXTRAS = re.compile(r"(,\s*(high|low) resolution)?(\s*\([^()]*\))*$")


def plain(text):
    return " ".join(text.split())


def catalogue(path):
    codes = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            if len(fields) == 4 and fields[0].isdigit():
                codes[int(fields[0])] = plain(fields[3])
    return codes


def table(path):
    """(line, code, text) of each cell pair of the code table, or None without a table."""
    rows, inside = [], False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not inside:
                inside = bool(HEADER.match(line))
                continue
            if not line.startswith("|"):
                break
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if all(set(c) <= set("-: ") for c in cells):
                continue
            for code, text in zip(cells[0::2], cells[1::2]):
                if code or text:
                    rows.append((number, code, text))
    return rows if inside else None


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    codes = catalogue(argv[1])
    rows = table(argv[2])
    name = argv[2].replace("\\", "/").rsplit("/", 1)[-1]
    if not codes:
        print(f"{argv[1]}: no system codes", file=sys.stderr)
        return 2
    if rows is None:
        print(f"{name}: no table of system codes")
        return 1
    faults, seen = [], set()
    for number, code, text in rows:
        if not code.isdigit():
            faults.append(f"{name}:{number}: '{code}' is no code")
            continue
        value = int(code)
        if value in seen:
            faults.append(f"{name}:{number}: code {value} is listed again")
        seen.add(value)
        if value not in codes:
            faults.append(f"{name}:{number}: code {value} is not in the catalogue")
            continue
        written = plain(EXTRAS.sub("", text.strip()))
        if written != codes[value]:
            faults.append(f"{name}:{number}: code {value} reads '{written}', the catalogue '{codes[value]}'")
    for value in sorted(set(codes) - seen):
        faults.append(f"{name}: code {value} is missing")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
