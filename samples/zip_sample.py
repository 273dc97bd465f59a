#!/usr/bin/env python3
"""zip_sample.py OUT.zip FILE... : a sample archive of FILEs (names as given, in that order).

Every entry gets one fixed time and MS-DOS attributes, and nothing of the files' own times or
owners goes in, so that every build of a commit makes the same archive.
"""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in sys.argv[2:]:
        info = zipfile.ZipInfo(name, (2000, 1, 1, 0, 0, 0))
        info.create_system = 0
        info.external_attr = 0x20
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(name, "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
