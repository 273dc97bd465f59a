#!/usr/bin/env python3
"""make_corpus.py SAMPLE_DIR OUT_DIR : a Telegram sample packed as instructors pack it.

SAMPLE_DIR holds the sample's files (a demo sample's folder). Each archive of the corpus is made
from a copy of them laid out as an instructor keeps them: the files, a note beside them
("Пояснения.txt", an empty "readme.txt") and a subfolder "docs" with a note, all inside a folder
"Моя станция". The archives are made by the tools themselves where they are installed (zip,
7-Zip, bsdtar, Python's zipfile); Windows Explorer and PowerShell 5.1 cannot run here, so their
archives are imitations written with zipfile, with the flags, name encodings and separators
those tools give (see explorer() and powershell() below).

OUT_DIR receives NAME.zip for every archive made and corpus.tsv: one line per archive,
"NAME<TAB>how it was made", and "NAME<TAB>-<TAB>why not" for one whose tool is missing.
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

FOLDER = "Моя станция"
NOTE = "Пояснения.txt"
TIME = (2024, 3, 1, 12, 0, 0)


def lay_out(samples, root):
    station = os.path.join(root, FOLDER)
    os.makedirs(os.path.join(station, "docs"))
    for name in sorted(os.listdir(samples)):
        shutil.copyfile(os.path.join(samples, name), os.path.join(station, name))
    with open(os.path.join(station, NOTE), "wb") as f:
        f.write("Пример для станции.\r\n".encode("cp1251"))
    open(os.path.join(station, "readme.txt"), "wb").close()
    with open(os.path.join(station, "docs", "notes.txt"), "wb") as f:
        f.write(b"notes\r\n")
    return station


def files_of(station):
    """(relative name with '/', bytes) of every file, folders first as Explorer walks them."""
    out = []
    for folder, dirs, files in os.walk(station):
        dirs.sort()
        rel = os.path.relpath(folder, station)
        for name in sorted(files):
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out.append((name if rel == "." else rel + "/" + name, f.read()))
    return out


def tool(*argv, cwd):
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek back in, so that it writes data descriptors."""

    def __init__(self, out):
        self.out = out

    def writable(self):
        return True

    def write(self, b):
        self.out.write(b)
        return len(b)


def python_streamed(station, out):
    with open(out, "wb") as f, zipfile.ZipFile(Unseekable(f), "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files_of(station):
            with z.open(zipfile.ZipInfo(name, TIME), "w") as entry:
                entry.write(data)


def names_in(encoding):
    """zipfile stores a non-ASCII name as flagged UTF-8; Explorer stores the OEM code page with no
    flag. ZipInfo._encodeFilenameFlags is the one place where zipfile decides that."""

    def encode(self):
        try:
            return self.filename.encode("ascii"), self.flag_bits
        except UnicodeEncodeError:
            if encoding == "utf-8":
                return self.filename.encode("utf-8"), self.flag_bits | 0x800
            return self.filename.encode(encoding), self.flag_bits

    return encode


def imitation(out, entries, encoding, system, version, descriptors):
    """Writes (name, bytes) entries with the given name code page and maker; with descriptors,
    through a stream zipfile cannot seek in, so every entry's sizes follow its data."""
    original = zipfile.ZipInfo._encodeFilenameFlags
    zipfile.ZipInfo._encodeFilenameFlags = names_in(encoding)
    try:
        if descriptors:
            with open(out, "wb") as f, zipfile.ZipFile(Unseekable(f), "w") as z:
                for name, data in entries:
                    info = zipfile.ZipInfo(name, TIME)
                    info.create_system, info.create_version = system, version
                    info.compress_type = zipfile.ZIP_DEFLATED if data else zipfile.ZIP_STORED
                    info.external_attr = 0x10 if name.endswith(("/", "\\")) else 0x20
                    with z.open(info, "w") as entry:
                        entry.write(data)
        else:
            with zipfile.ZipFile(out, "w") as z:
                for name, data in entries:
                    info = zipfile.ZipInfo(name, TIME)
                    info.create_system, info.create_version = system, version
                    info.compress_type = zipfile.ZIP_DEFLATED if data else zipfile.ZIP_STORED
                    info.external_attr = 0x10 if name.endswith(("/", "\\")) else 0x20
                    z.writestr(info, data)
    finally:
        zipfile.ZipInfo._encodeFilenameFlags = original


def explorer(station, out, whole_folder, copy=None):
    """Windows Explorer's "Send to > Compressed folder": names in the OEM code page (CP866 on a
    Russian Windows) with no UTF-8 flag, made by MS-DOS (host 0, version 2.0), data descriptors
    after every entry, and a folder entry for every folder it packs."""
    entries = []
    prefix = FOLDER + "/" if whole_folder else ""
    if whole_folder:
        entries.append((prefix, b""))
    files = files_of(station)
    if copy:
        kn = next(data for name, data in files if name.lower().endswith(".kn"))
        files.append((copy, kn))
    folders = set()
    for name, data in files:
        if "/" in name and name.split("/")[0] not in folders:
            folders.add(name.split("/")[0])
            entries.append((prefix + name.split("/")[0] + "/", b""))
        entries.append((prefix + name, data))
    imitation(out, entries, "cp866", 0, 20, True)


def powershell(station, out, whole_folder):
    """PowerShell 5.1's Compress-Archive (.NET Framework's ZipArchive): '\\' between folders, no
    folder entries, UTF-8 names flagged, made by MS-DOS (host 0, version 2.0), sizes in the local
    headers."""
    prefix = FOLDER + "\\" if whole_folder else ""
    entries = [(prefix + name.replace("/", "\\"), data) for name, data in files_of(station)]
    imitation(out, entries, "utf-8", 0, 20, False)


def main(samples, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    work = tempfile.mkdtemp()
    rows = []
    try:
        station = lay_out(samples, work)

        def made(name, how, make, needs=None):
            target = os.path.join(out_dir, name + ".zip")
            if os.path.exists(target):
                os.remove(target)
            if needs and not shutil.which(needs):
                rows.append((name, "-", needs + " is not installed"))
                return
            make(os.path.abspath(target))
            rows.append((name, how))

        made("zip-r", "zip -r (folder entries, a note in docs/) inside the folder",
             lambda t: tool("zip", "-r", "-X", t, ".", cwd=station), "zip")
        made("zip-D", "zip -r -D (no folder entries)", lambda t: tool("zip", "-r", "-D", "-X", t, ".", cwd=station), "zip")
        made("zip-0", "zip -r -0 (stored)", lambda t: tool("zip", "-r", "-0", "-X", t, ".", cwd=station), "zip")
        made("zip-folder", "zip -r of the folder itself",
             lambda t: tool("zip", "-r", "-X", t, FOLDER, cwd=work), "zip")
        made("7z", "7z a -tzip", lambda t: tool("7z", "a", "-tzip", t, ".", cwd=station), "7z")
        made("7z-mcu", "7z a -tzip -mcu=on", lambda t: tool("7z", "a", "-tzip", "-mcu=on", t, ".", cwd=station), "7z")
        made("7z-deflate64", "7z a -tzip -m0=Deflate64",
             lambda t: tool("7z", "a", "-tzip", "-m0=Deflate64", t, ".", cwd=station), "7z")
        made("7z-bzip2", "7z a -tzip -m0=BZip2", lambda t: tool("7z", "a", "-tzip", "-m0=BZip2", t, ".", cwd=station),
             "7z")
        made("bsdtar", "bsdtar --format zip -C folder . ('./' names)",
             lambda t: tool("bsdtar", "--format", "zip", "-cf", t, "-C", station, ".", cwd=work), "bsdtar")
        made("bsdtar-zip64", "bsdtar --format zip --options zip:zip64",
             lambda t: tool("bsdtar", "--format", "zip", "--options", "zip:zip64", "-cf", t, "-C", station, ".",
                            cwd=work), "bsdtar")
        made("python-streamed", "Python zipfile to a stream (data descriptors)", lambda t: python_streamed(station, t))
        made("explorer", "Explorer imitation: the files selected (CP866 names, data descriptors)",
             lambda t: explorer(station, t, False))
        made("explorer-copy", "Explorer imitation with a copy '… - копия.kn' beside the files",
             lambda t: explorer(station, t, False, copy="XX.XX.XXXX-XX.XX - копия.kn"))
        made("explorer-xp-copy", "Explorer imitation with Windows XP's copy 'Копия XX.XX.XXXX-XX.XX.kn'",
             lambda t: explorer(station, t, False, copy="Копия XX.XX.XXXX-XX.XX.kn"))
        made("explorer-folder", "Explorer imitation: the folder zipped whole", lambda t: explorer(station, t, True))
        made("powershell", "PowerShell 5.1 imitation: Compress-Archive folder\\* ('\\' separators)",
             lambda t: powershell(station, t, False))
        made("powershell-folder", "PowerShell 5.1 imitation: Compress-Archive of the folder",
             lambda t: powershell(station, t, True))
    finally:
        shutil.rmtree(work)
    with open(os.path.join(out_dir, "corpus.tsv"), "w", encoding="utf-8") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
