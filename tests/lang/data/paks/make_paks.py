#!/usr/bin/env python3
"""Writes the pak fixtures of the resource lookup tests into this folder (fixed dates, so the
output is the same on every run)."""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATE = (2020, 1, 2, 3, 4, 6)


def pak(name, entries):
    with zipfile.ZipFile(os.path.join(HERE, name), "w") as zf:
        for entry, data in entries:
            info = zipfile.ZipInfo(entry, DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            zf.writestr(info, data)


# Both archives hold Shared.txt: the one enumerated last must win.
pak("first.pak", [("Shared.txt", b"from first"), ("Gfx/Logo.PNG", b"logo in first")])
pak("second.PAK", [("shared.TXT", b"from second"), ("only-second.txt", b"second only")])
# Not an archive by its extension: never opened.
pak("third.pak2", [("only-third.txt", b"third only")])
