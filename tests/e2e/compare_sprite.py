#!/usr/bin/python3
"""Checks a screenshot of walkdemo's client area against Player.png.

Usage: compare_sprite.py SCREENSHOT CLIENT_X CLIENT_Y PLAYER_PNG TOLERANCE OUT_PNG [right]

The 640x480 client area at (CLIENT_X, CLIENT_Y) of the screenshot must be
black except for the 50x50 sprite with its top-left at (295, 215) (centre
(320, 240)): the sprite's black pixels stay black and every other pixel
equals Player.png's within TOLERANCE per channel (a 16-bit screen keeps 5
or 6 bits of each). With "right" the sprite must instead have moved right
from the centre by whole steps of 5 pixels (and not vertically); it is
found by the bounding box of its lit pixels. The client area is saved to
OUT_PNG. Prints "sprite ok at (x, y)" (its centre) or the first difference,
and exits with 0 or 1.
"""
import sys

from PIL import Image

WIDTH, HEIGHT = 640, 480
STEP = 5


def lit_box(image, tolerance):
    """Bounding box of the pixels brighter than TOLERANCE in any channel."""
    mask = image.point(lambda v: 255 if v > tolerance else 0).convert("L").point(lambda v: 255 if v else 0)
    return mask.getbbox()


def main():
    shot_path, cx, cy, player_path, tolerance, out_path = sys.argv[1:7]
    moved_right = sys.argv[7:8] == ["right"]
    cx, cy, tolerance = int(cx), int(cy), int(tolerance)
    client = Image.open(shot_path).convert("RGB").crop((cx, cy, cx + WIDTH, cy + HEIGHT))
    client.save(out_path)
    player = Image.open(player_path).convert("RGB")
    left, top = 320 - player.width // 2, 240 - player.height // 2
    if moved_right:
        seen_box, sprite_box = lit_box(client, tolerance), lit_box(player, tolerance)
        if seen_box is None:
            print("the client area is black")
            return 1
        shift = seen_box[0] - sprite_box[0] - left
        if shift <= 0 or shift % STEP != 0 or seen_box[1] - sprite_box[1] != top:
            print(f"sprite's lit pixels at {seen_box}: not moved right from the centre by steps of {STEP}")
            return 1
        left += shift
    seen = client.load()
    sprite = player.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            inside = left <= x < left + player.width and top <= y < top + player.height
            expected = sprite[x - left, y - top] if inside else (0, 0, 0)
            if max(abs(a - b) for a, b in zip(seen[x, y], expected)) > tolerance:
                print(f"pixel ({x}, {y}) of the client area is {seen[x, y]}, expected {expected}")
                return 1
    print(f"sprite ok at ({left + player.width // 2}, {top + player.height // 2})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
