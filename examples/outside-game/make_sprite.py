#!/usr/bin/env python3
"""Draws the outside game's sprite: a 48x32 RGB PNG of a green field with a
yellow sun in a blue sky, on a black border the library treats as
transparent. Standard library only."""
import struct
import sys
import zlib

WIDTH, HEIGHT = 48, 32


def colour(x, y):
    if x < 2 or y < 2 or x >= WIDTH - 2 or y >= HEIGHT - 2:
        return (0, 0, 0)
    if (x - 34) ** 2 + (y - 10) ** 2 <= 25:
        return (250, 220, 40)
    if y >= 22:
        return (40, 170, 60)
    return (90, 150, 240)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png():
    rows = b"".join(b"\0" + bytes(c for x in range(WIDTH) for c in colour(x, y)) for y in range(HEIGHT))
    head = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(png())
