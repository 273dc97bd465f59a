#!/usr/bin/env python3
"""Writes peer_expected.tsv: what Python's zipfile reads from the peer Zip corpus.

Run once from this folder: python3 peer_expected.py ../../../shared/corpus/zip/peer
Each archive gets a line "archive<TAB>valid|invalid"; a valid archive (zipfile opens it and
reads every entry it can decode) is followed by one line per entry:
"<TAB>name (control characters and %% as %XX)<TAB>size<TAB>compressed<TAB>crc<TAB>method<TAB>E|-<TAB>check", where name is decoded
by the archive component's rule and check is "crc32:size" of the bytes zipfile read, or "-"
when the entry is not expected to extract (encrypted, another method, a repeated name, empty,
or a size that disagrees with the directory).
"""
import os
import sys
import zipfile
import zlib


def decode(raw, flags, oem):
    if flags & 0x800:
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            pass
    return raw.decode("cp866" if oem else "cp1251", errors="replace")


def escape(name):
    # Control characters and "%" would break the lines: they are written as %XX.
    return "".join("%%%02X" % ord(c) if ord(c) < 0x20 or c in "%\x7f" else c for c in name)


def fold(name):
    return name.upper()


def main(root):
    out = []
    for folder in sorted(os.listdir(root)):
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            if name.endswith(".md"):
                continue
            rel = folder + "/" + name
            try:
                zf = zipfile.ZipFile(os.path.join(base, name))
                infos = zf.infolist()
                # zipfile walks the directory by its size, the component by the end record's
                # count: an archive where the two disagree is inconsistent, not valid.
                with open(os.path.join(base, name), "rb") as fp:
                    endrec = zipfile._EndRecData(fp)
                if endrec[zipfile._ECD_ENTRIES_TOTAL] != len(infos):
                    raise zipfile.BadZipFile("entry count disagrees with the directory")
                rows, seen = [], set()
                oem = False
                for i, info in enumerate(infos):
                    raw = info.orig_filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
                    raw = raw.split(b"\0")[0]  # a name ends at its first NUL
                    if i == 0:
                        host, ver = info.create_system, info.create_version
                        oem = host in (0, 6) or (host == 11 and ver == 50)
                    shown = decode(raw, info.flag_bits, oem)
                    encrypted = bool(info.flag_bits & 1)
                    check = "-"
                    if not encrypted:
                        data = zf.read(info)
                        # An entry whose bytes disagree with its directory size is refused
                        # on purpose, even where zipfile reads it; so is stored data whose two
                        # sizes differ.
                        stored_sizes_agree = info.compress_type != 0 or info.compress_size == info.file_size
                        if (info.compress_type in (0, 8) and fold(shown) not in seen and data
                                and len(data) == info.file_size and stored_sizes_agree):
                            check = "%08x:%d" % (zlib.crc32(data), len(data))
                    seen.add(fold(shown))
                    rows.append("\t%s\t%d\t%d\t%08x\t%d\t%s\t%s" % (
                        escape(shown), info.file_size, info.compress_size, info.CRC, info.compress_type,
                        "E" if encrypted else "-", check))
                out.append(rel + "\tvalid")
                out.extend(rows)
            except Exception:
                out.append(rel + "\tinvalid")
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "peer_expected.tsv"), "w",
              encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "../../../shared/corpus/zip/peer")
