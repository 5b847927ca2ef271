#!/usr/bin/env python3
"""Draws the sprite benchmark's two 64x64 sprites into a directory, with the
standard library only:

  keyed.png    8-bit RGB: a shaded disc on black, the library's colour key
  alpha.png    8-bit RGBA: a shaded disc whose edge fades out over 8 pixels,
               transparent black around it (per-pixel alpha)
  keyed.rgba   the same pixels as keyed.png, raw, 4 bytes a pixel (alpha 255)
  alpha.rgba   the same pixels as alpha.png, raw, 4 bytes a pixel

The raw copies feed the SDL2 program, which has no PNG decoder, so that
every implementation draws exactly the same pixels."""
import math
import os
import struct
import sys
import zlib

SIZE = 64
CENTRE = (SIZE - 1) / 2.0
RADIUS = 30.0
FEATHER = 8.0


def shade(x, y):
    """A colour that varies over the disc and is never near black, so that
    no disc pixel becomes the key on a 5:6:5 screen either."""
    dx, dy = (x - CENTRE) / RADIUS, (y - CENTRE) / RADIUS
    light = max(0.0, 1.0 - 0.5 * ((dx + 0.4) ** 2 + (dy + 0.4) ** 2))
    r = int(60 + 190 * light)
    g = int(40 + 120 * light + 40 * (x % 8 < 4))
    b = int(200 - 100 * light)
    return (r, g, b)


def keyed_pixels():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            inside = math.hypot(x - CENTRE, y - CENTRE) <= RADIUS
            row.append(shade(x, y) + (255,) if inside else (0, 0, 0, 255))
        rows.append(row)
    return rows


def alpha_pixels():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            distance = math.hypot(x - CENTRE, y - CENTRE)
            a = max(0.0, min(1.0, (RADIUS + 1.0 - distance) / FEATHER))
            alpha = int(round(255 * a))
            row.append(shade(x, y) + (alpha,) if alpha else (0, 0, 0, 0))
        rows.append(row)
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(rows, alpha):
    channels = 4 if alpha else 3
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px[:channels]) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def raw(rows):
    return b"".join(bytes(c for px in row for c in px) for row in rows)


if __name__ == "__main__":
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    for name, rows, alpha in (("keyed", keyed_pixels(), False), ("alpha", alpha_pixels(), True)):
        with open(os.path.join(directory, name + ".png"), "wb") as out:
            out.write(png(rows, alpha))
        with open(os.path.join(directory, name + ".rgba"), "wb") as out:
            out.write(raw(rows))
