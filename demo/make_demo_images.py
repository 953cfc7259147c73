#!/usr/bin/env python3
"""Draws the demo game's logo (Launcher/logo.png, 520 x 96) and window icon
(Launcher/launcher.ico, 16, 32 and 48 pixels as PNG images) with the standard library alone.
The output is the same on every run."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    # 3780 dots per metre: 96 dpi, so the image draws at its pixel size.
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"pHYs", struct.pack(">IIB", 3780, 3780, 1)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def logo_pixel(x, y):
    w, h = 520, 96
    base = mix((18, 32, 86), (112, 34, 120), x / (w - 1))
    base = mix(base, (8, 12, 30), (y / (h - 1)) * 0.45)
    # An equaliser of rhythm bars along the right half.
    if x >= 250 and (x - 250) % 14 < 9:
        bar = (x - 250) // 14
        level = 0.25 + 0.7 * abs(math.sin(bar * 0.9) * math.cos(bar * 0.37))
        top = h - 12 - int(level * (h - 28))
        if top <= y < h - 12:
            glow = mix((90, 200, 255), (255, 120, 210), bar / 19)
            return glow + (255,)
    # A ring and a note head on the left: the game's mark.
    cx, cy, r = 56, 48, 30
    d = math.hypot(x - cx, y - cy)
    if r - 5 <= d <= r:
        return (240, 240, 255, 255)
    if math.hypot((x - 50) * 0.8, y - 58) <= 9 or (57 <= x <= 61 and 30 <= y <= 58):
        return (255, 210, 90, 255)
    # A base line under the bars.
    if y == h - 11 and x >= 246:
        return (200, 200, 230, 255)
    return base + (255,)


def icon_pixel(size):
    def pixel(x, y):
        c = (size - 1) / 2
        d = math.hypot(x - c, y - c)
        if d > size / 2:
            return (0, 0, 0, 0)
        colour = mix((40, 60, 170), (150, 50, 160), (x + y) / (2 * size))
        s = size / 32
        if math.hypot((x - 13 * s) * 0.8, y - 20 * s) <= 4.2 * s or (
                16 * s <= x <= 18.5 * s and 7 * s <= y <= 20 * s):
            return (255, 210, 90, 255)
        return colour + (255,)
    return pixel


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, blob in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        data += blob
    return out + data


def main():
    folder = os.path.join(HERE, "Launcher")
    with open(os.path.join(folder, "logo.png"), "wb") as f:
        f.write(png(520, 96, logo_pixel))
    with open(os.path.join(folder, "launcher.ico"), "wb") as f:
        f.write(ico([(s, png(s, s, icon_pixel(s))) for s in (16, 32, 48)]))


if __name__ == "__main__":
    main()
