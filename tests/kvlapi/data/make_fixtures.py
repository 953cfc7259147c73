#!/usr/bin/env python3
"""Writes the pak fixtures of the kvlapi tests into this folder. Run it again after a change;
the output is byte-for-byte the same each time (fixed dates, fixed order)."""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATE = (2020, 1, 2, 3, 4, 6)

# Payloads differ per entry so a test can tell which entry was copied out.
LOGO = bytes(range(256)) * 4                      # stored, 1024 bytes
ICON = b"ICON" + bytes(60)                        # deflated
README = ("Read me first.\n" * 40).encode()       # deflated, compresses well
CHINESE = "标志".encode("utf-8")


def entry(zf, name, data, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, DATE)
    info.compress_type = method
    info.external_attr = 0o644 << 16
    zf.writestr(info, data)


def folder(zf, name):
    info = zipfile.ZipInfo(name, DATE)
    info.external_attr = (0o755 << 16) | 0x10
    zf.writestr(info, b"")


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def build(path, fill):
    with zipfile.ZipFile(path, "w") as zf:
        fill(zf)
    with open(path, "rb") as f:
        return f.read()


def normal(zf):
    folder(zf, "gfx/")
    entry(zf, "gfx/logo.png", LOGO, zipfile.ZIP_STORED)
    entry(zf, "gfx/Icons/App.ico", ICON)
    entry(zf, "readme.txt", README)
    entry(zf, "图片/标志.txt", CHINESE)  # written with the UTF-8 flag


def placeholder_names(zf):
    # Python writes non-ASCII names as flagged UTF-8, so ASCII placeholders are patched below.
    entry(zf, "caf#.txt", b"cp437")
    entry(zf, "bad###.txt", b"bad", zipfile.ZIP_STORED)


def patch_names(fill, bad):
    """Builds an archive with ASCII placeholder names, then puts raw bytes into them (in the local
    and the central headers) and sets the UTF-8 flag of the "bad" entry."""
    path = os.path.join(HERE, "tmp.zip")
    data = build(path, fill)
    os.remove(path)
    data = data.replace(b"caf#.txt", b"caf\x82.txt")
    data = data.replace(b"bad###.txt", b"bad" + bad + b".txt")
    out = bytearray(data)
    for sig, flag_at, name_len_at, name_at in ((b"PK\x03\x04", 6, 26, 30),
                                               (b"PK\x01\x02", 8, 28, 46)):
        start = 0
        while True:
            i = out.find(sig, start)
            if i < 0:
                break
            n = int.from_bytes(out[i + name_len_at:i + name_len_at + 2], "little")
            if out[i + name_at:i + name_at + n].startswith(b"bad"):
                out[i + flag_at + 1] |= 0x08  # general purpose bit 11, UTF-8 names
            start = i + 4
    return bytes(out)


def main():
    normal_bytes = build(os.path.join(HERE, "normal.pak"), normal)

    # 0x82 is "é" in code page 437 and not valid UTF-8, so libzip's guess decodes it as CP437.
    # The second name has the UTF-8 flag and the shape of UTF-8, but encodes a surrogate.
    write("names.pak", patch_names(placeholder_names, b"\xed\xa0\x80"))
    # A name flagged as UTF-8 holding the byte FF: libzip refuses such an archive as inconsistent.
    write("badflag.pak", patch_names(placeholder_names, b"\xff\xff\xff"))

    # The central directory and its end record are cut off.
    write("truncated.pak", normal_bytes[: len(normal_bytes) // 2])

    # The stored logo's bytes are changed after the fact: the CRC no longer matches.
    corrupt = bytearray(normal_bytes)
    at = corrupt.find(LOGO[:64])
    corrupt[at + 100] ^= 0xFF
    write("badcrc.pak", bytes(corrupt))

    write("notzip.pak", b"This is a text file, not an archive.\n")
    write("empty.pak", b"")


if __name__ == "__main__":
    main()
