#!/usr/bin/env python3
"""Every command that the documents give is run by the test command, and every relative link in
them leads to a file.

The documents are ROOT/README.md, ROOT/docs/*.md and ROOT/docs/*.html. A command is each line of a
Markdown code block (fenced or indented; none in a block fenced as `text`), and each inline code
span or line of an HTML <pre> or <code> whose first word is a program or a script of the tree (a
span of one word only when it is a script of scripts/). A command shown with its output (a block's
`$ ` line and the lines after it, `...` standing for any lines) is run here, with CLI for
praktikon-cli, /opt/sondix for a copy of the demo installation DEMO and odd.zip as docs/cli.md shows
it (one stored entry whose name holds a line feed and a TAB), and must print those lines.
ROOT/tests/docs/commands.tsv maps each other command, as the document writes it, to what runs it:

    COMMAND <TAB> FILE <TAB> FRAGMENT
    COMMAND <TAB> shown
    COMMAND <TAB> selects
    COMMAND <TAB> by hand <TAB> WHY

FILE must be run by the test command (.ci/run, scripts/test, a script that it names, the presets and
CMake files, or a file of tests/, or of bench/ and fuzz/ once scripts/test-tools is run, that a
CMakeLists.txt there names), must contain FRAGMENT (spaces aside; a FRAGMENT in pieces, " … "
between them, each piece) and the program's name, and FRAGMENT must hold each option and word of
COMMAND (its values, paths and placeholders aside). A row "shown" is a command whose words a
command shown with its output holds, which this check runs. A row "selects" is a selection of the tests that the test
command runs whole (ctest with -R or -L, a test program with --gtest_filter): this check lists it in
BUILD, with CTEST, and it must name at least one test. A row "by hand" is a command that the test
command cannot run; its WHY says why. A command that no row lists, a row that no document gives and
a broken link are faults.

Usage: check_doc_commands.py CLI DEMO CTEST BUILD ROOT
Exit status 0 when everything agrees, 1 with one line per fault (file:line: what), 2 on misuse.
"""
import html
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import zipfile

# The programs a command may start with, besides the tree's own scripts (a path into scripts/,
# tests/, installer/, bench/, build/) and the installer (…setup.exe) and uninstaller.
PROGRAMS = {
    "7z", "apt-get", "bsdtar", "cd", "cmake", "ctest", "del", "dir", "env", "makensis", "objdump",
    "osslsigncode", "pacman", "praktikon-cli", "praktikon-cli.exe", "praktikon.exe", "python3",
    "rmdir", "source", "unzip", "vcpkg", "wine_prepare", "wine_stop",
}
TREE = re.compile(r"^(scripts|tests|installer|bench|build|fuzz)/\S")
ASSIGNMENT = re.compile(r"^[A-Z][A-Z0-9_]*=\S*$")
HTML_BLOCK = re.compile(r"<(pre|code)>(.*?)</\1>", re.S)
LINK = re.compile(r"\]\(([^)\s]+)\)|(?:href|src)=\"([^\"]+)\"")


def words(command):
    """The command's words, quoted strings kept whole."""
    return re.findall(r"\"[^\"]*\"|'[^']*'|\S+", command)


def program_of(command):
    """The program a command starts, or None when it is no command."""
    for word in words(command):
        if ASSIGNMENT.match(word):
            continue
        word = word.strip("\"'")
        name = re.split(r"[\\/]", word)[-1]
        if name.endswith("setup.exe"):
            return "setup.exe"
        if TREE.match(word) or name in PROGRAMS or name == "uninstall.exe":
            return name
        return None
    return None


def required(command):
    """What a fragment running the command must hold: its options and its plain words."""
    needs, rest = [], words(command)
    while rest and ASSIGNMENT.match(rest[0]):
        rest = rest[1:]
    for word in rest[1:]:
        option = re.match(r"^(--?[A-Za-z][\w-]*=?|/[A-Za-z]+=?)", word)
        if option and "/" not in word[1:].split("=")[0]:
            needs.append(re.sub(r"^(-[a-z])\d+$", r"\1", option.group(1)))
        elif re.fullmatch(r"[a-z][a-z0-9_-]*", word):
            needs.append(word)
    return needs


def documents(root):
    paths = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        paths += sorted(os.path.join(docs, n) for n in os.listdir(docs) if n.endswith((".md", ".html")))
    return [p for p in paths if os.path.isfile(p)]


def one_command(span):
    return program_of(span) and (len(words(span)) > 1 or span.startswith("scripts/"))


def markdown_commands(lines):
    """(line, command) of a Markdown page, and (line, command, its output) of the commands shown
    with their output."""
    found, shown, block, fence = [], [], None, None

    def close():
        if any(t.startswith("$ ") for _, t in block):
            for number, text in block:
                if text.startswith("$ "):
                    shown.append((number, text[2:], []))
                elif shown:
                    shown[-1][2].append(text)
            return
        for number, text in block:
            if text.strip() and not text.lstrip().startswith("#"):
                found.append((number, text))

    previous_blank, prose = True, []
    for number, line in enumerate(lines, 1):
        if fence is not None:
            if line.startswith("```"):
                if fence != "text":
                    close()
                fence, block = None, None
            else:
                block.append((number, line))
            continue
        if line.startswith("```"):
            fence, block = line[3:].strip(), []
            continue
        if line.startswith("    ") and (previous_blank or block is not None) and line.strip():
            block = block if block is not None else []
            block.append((number, line[4:]))
            previous_blank = False
            continue
        if block is not None and line.strip():
            close()
            block = None
        elif block is not None:
            continue
        previous_blank = not line.strip()
        prose.append((number, line))
    if block is not None:
        close()
    # An inline span may go on over a line break, never over a paragraph's end.
    text = "\n".join(line if line.strip() else "\0" for _, line in prose)
    starts = [number for number, _ in prose]
    for match in re.finditer(r"`([^`\0]+)`", text):
        span = " ".join(match.group(1).split())
        if one_command(span):
            found.append((starts[text.count("\n", 0, match.start())], span))
    return sorted(found), shown


def html_commands(text):
    found = []
    for match in HTML_BLOCK.finditer(text):
        number = text.count("\n", 0, match.start(2)) + 1
        body = html.unescape(re.sub(r"<[^>]+>", "", match.group(2)))
        if match.group(1) == "code":
            line = " ".join(body.split())
            if one_command(line):
                found.append((number, line))
            continue
        for offset, line in enumerate(body.split("\n")):
            if program_of(line.strip()):
                found.append((number + offset, line.strip()))
    return found


def joined(found):
    """Lines continued by a backslash or a caret joined into one command, its comment dropped."""
    commands, carry = [], None
    for number, text in found:
        if carry:
            number, text = carry[0], carry[1] + " " + text.strip()
        if re.search(r"\s[\\^]$", text):
            carry = (number, text[:-1].rstrip())
            continue
        carry = None
        text = re.sub(r"\s+#\s.*$", "", text)
        commands.append((number, " ".join(text.split())))
    return commands


def reachable(root):
    """The files that the test command runs or reads its tests from."""
    files = {".ci/run", "CMakePresets.json", "CMakeLists.txt"}
    todo = ["scripts/test"]
    while todo:
        script = todo.pop()
        if script in files or not os.path.isfile(os.path.join(root, script)):
            continue
        files.add(script)
        with open(os.path.join(root, script), encoding="utf-8", errors="replace") as f:
            todo += re.findall(r"\b(scripts/[\w.-]+|installer/[\w.-]+)", f.read())
    # The tests, and the fuzzers and benchmarks that scripts/test-tools builds and runs.
    tops = ["tests"] + [top for top in ("bench", "fuzz") if "scripts/test-tools" in files]
    for top in tops:
        named = ""
        for folder, _, names in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" in names:
                path = os.path.join(folder, "CMakeLists.txt")
                files.add(os.path.relpath(path, root).replace(os.sep, "/"))
                with open(path, encoding="utf-8") as f:
                    named += f.read()
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if re.search(r"\b" + re.escape(name) + r"\b", named):
                    files.add(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return files


def table(path):
    rows = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            rows[" ".join(fields[0].split())] = (number, fields[1:] + [""] * (2 - len(fields[1:])))
    return rows


def matches(expected, printed):
    """Whether the printed lines are the expected ones, "..." standing for any lines."""
    if not expected:
        return not printed
    if expected[0] == "...":
        return any(matches(expected[1:], printed[i:]) for i in range(len(printed) + 1))
    return bool(printed) and printed[0] == expected[0] and matches(expected[1:], printed[1:])


def run_shown(cli, demo, command, work):
    """What the command prints, run on a copy of the demo installation; None when it is no
    command of praktikon-cli."""
    argv = shlex.split(command)
    if not argv or argv[0] != "praktikon-cli":
        return None
    station = os.path.join(work, "sondix")
    if not os.path.isdir(station):
        shutil.copytree(demo, station, symlinks=True)
        with zipfile.ZipFile(os.path.join(work, "odd.zip"), "w") as odd:
            odd.writestr("report.txt\nfake.txt\t.txt", b"hello world\n")
    argv = [cli] + [a.replace("/opt/sondix", station) for a in argv[1:]]
    out = subprocess.run(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
    return out.decode("utf-8", "replace").replace(station, "/opt/sondix").split("\n")


def selected(ctest, build, command):
    """How many tests the selection names in this build, or None when it is none the check can
    list."""
    argv = shlex.split(re.sub(r"^\(cd \S+ && (.*)\)$", r"\1", command))
    while argv and ASSIGNMENT.match(argv[0]):
        argv = argv[1:]
    if argv[:1] == ["ctest"]:
        rest, listed = [], ["-N"]
        args = iter(argv[1:])
        for a in args:
            if a == "--preset":
                next(args)
            else:
                rest.append(a)
        if "--print-labels" in rest:
            listed = []
        out = subprocess.run([ctest, "--test-dir", build] + listed + rest, stdout=subprocess.PIPE, text=True).stdout
        if not listed:
            return len(out.split("All Labels:", 1)[1].split()) if "All Labels:" in out else 0
        total = re.search(r"Total Tests: (\d+)", out)
        return int(total.group(1)) if total else 0
    program = os.path.join(build, "bin", os.path.basename(argv[0])) if argv else ""
    if not os.path.isfile(program) or not any(a.startswith("--gtest_filter=") for a in argv):
        return None
    out = subprocess.run([program, "--gtest_list_tests"] + argv[1:], stdout=subprocess.PIPE, text=True)
    return 0 if out.returncode else sum(1 for line in out.stdout.split("\n") if line.startswith("  "))


def flat(text):
    return " ".join(text.split())


def main(argv):
    if len(argv) != 6:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    cli, demo, ctest, build, root = os.path.abspath(argv[1]), *argv[2:]
    work = tempfile.mkdtemp(prefix="pk-doc-commands-")
    table_path = os.path.join(root, "tests", "docs", "commands.tsv")
    rows = table(table_path)
    runs = reachable(root)
    faults, given, ran = [], set(), []
    for doc in documents(root):
        name = os.path.relpath(doc, root).replace(os.sep, "/")
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        found, shown = (html_commands(text), []) if doc.endswith(".html") else markdown_commands(text.split("\n"))
        for number, command, expected in shown:
            ran.append(words(command))
            printed = run_shown(cli, demo, command, work)
            if printed is None:
                faults.append(f"{name}:{number}: '{command}' is shown with its output but is no praktikon-cli command")
            elif not matches(expected, printed[:-1] if printed[-1:] == [""] else printed):
                wrong = next((e for e in expected if e != "..." and e not in printed), "the lines in their order")
                faults.append(f"{name}:{number}: '{command}' does not print '{wrong}'")
        for number, command in joined(found):
            given.add(command)
            if command not in rows:
                faults.append(f"{name}:{number}: '{command}' is run by nothing that commands.tsv names")
        for number, line in enumerate(text.split("\n"), 1):
            for target in (a or b for a, b in LINK.findall(line)):
                if re.match(r"^([a-z]+:|#|//)", target):
                    continue
                path = os.path.join(os.path.dirname(doc), html.unescape(target.split("#")[0]))
                if not os.path.exists(path):
                    faults.append(f"{name}:{number}: the link '{target}' leads to no file")
    for command, (number, (runner, fragment)) in sorted(rows.items(), key=lambda r: r[1][0]):
        where = f"commands.tsv:{number}"
        if command not in given:
            faults.append(f"{where}: '{command}' is given by no document")
            continue
        if runner == "shown":
            if not any(w[:1] == words(command)[:1] and set(words(command)) <= set(w) for w in ran):
                faults.append(f"{where}: '{command}' is part of no command shown with its output")
            continue
        if runner == "selects":
            count = selected(ctest, build, command)
            if count is None:
                faults.append(f"{where}: '{command}' is no selection of tests")
            elif count == 0:
                faults.append(f"{where}: '{command}' selects no test")
            continue
        if runner == "by hand":
            if not fragment.strip():
                faults.append(f"{where}: '{command}' is run by hand and says not why")
            continue
        if runner not in runs:
            faults.append(f"{where}: {runner} is not run by the test command")
            continue
        with open(os.path.join(root, runner), encoding="utf-8", errors="replace") as f:
            body = f.read()
        # A fragment in pieces (" … " between them) is a command made up in several places of the
        # file: a function's body and its call.
        if not fragment or any(flat(piece) not in flat(body) for piece in fragment.split(" … ")):
            faults.append(f"{where}: {runner} does not hold '{fragment}'")
            continue
        program = re.sub(r"\.exe$", "", program_of(command) or words(command)[0])
        missing = [w for w in required(command) if w not in fragment]
        if program not in body:
            missing.insert(0, program)
        if missing:
            faults.append(f"{where}: '{fragment}' in {runner} lacks {', '.join(missing)} of '{command}'")
    shutil.rmtree(work, ignore_errors=True)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
