#!/usr/bin/python3
"""Checks a screenshot of namedemo's client area: its name field.

Usage: field_shot.py SCREENSHOT CLIENT_X CLIENT_Y OUT_PNG

The 640x480 client area at (CLIENT_X, CLIENT_Y) of the screenshot is saved
to OUT_PNG. The field is the rectangle (240, 228)-(400, 252): a dark blue
box with the name in white 4 pixels in from its top-left corner. Every pixel
outside the rectangle must be black; inside it the lit (white) pixels must
be there and lie within the text line. Prints "cursor at x" when a two
pixel wide, 16 pixel high white bar stands right of the text (the cursor
blinks, so it may be hidden), then "field ok", and exits with 0 or 1.
"""
import sys

from PIL import Image

WIDTH, HEIGHT = 640, 480
LEFT, TOP, RIGHT, BOTTOM = 240, 228, 400, 252
TEXT_LEFT, TEXT_TOP = 244, 232


def lit(pixel):
    return min(pixel[:3]) > 160


def main():
    shot, x0, y0, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    client = Image.open(shot).convert("RGB").crop((x0, y0, x0 + WIDTH, y0 + HEIGHT))
    client.save(out)
    px = client.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            inside = LEFT <= x < RIGHT and TOP <= y < BOTTOM
            if not inside and px[x, y] != (0, 0, 0):
                print(f"pixel {px[x, y]} at ({x}, {y}) outside the field")
                return 1
    text = [(x, y) for y in range(TOP, BOTTOM) for x in range(LEFT, RIGHT) if lit(px[x, y])]
    if len(text) < 20:
        print(f"only {len(text)} text pixels in the field")
        return 1
    xs = [p[0] for p in text]
    ys = [p[1] for p in text]
    if min(xs) < TEXT_LEFT or min(ys) < TEXT_TOP or max(ys) >= TEXT_TOP + 16:
        print(f"text pixels from ({min(xs)}, {min(ys)}) to ({max(xs)}, {max(ys)}) leave the text line")
        return 1
    for x in range(RIGHT - 2, TEXT_LEFT, -1):
        if all(lit(px[x, y]) and lit(px[x - 1, y]) for y in range(TEXT_TOP, TEXT_TOP + 16)):
            print(f"cursor at {x - 1}")
            break
    print("field ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
