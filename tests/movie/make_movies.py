#!/usr/bin/env python3
"""Makes the movie tests' fixtures with ffmpeg (Debian's package ffmpeg).

Every frame shows its own number: the top half is eight blocks side by
side, block i white when bit 7 - i of the number is set and black when not
(the most significant bit on the left), so a test reads the number back
from eight pixels whatever the codec's small errors. The bottom half is
red on the left and green on the right, for the colour order. A 440 Hz
tone plays along.

Writes into the directory given:
  count_WxH_raw.avi    uncompressed (24-bit RGB) video, PCM sound
  count_WxH_mjpeg.avi  MJPEG video, PCM sound
for 160x120 and 320x240; FRAMES frames at RATE frames a second.
  truncated.avi        the first 40 % of count_160x120_raw.avi
  not_a_movie.avi      text bytes that are neither an image nor a movie
"""
import os
import subprocess
import sys

FRAMES = 30
RATE = 15
SIZES = [(160, 120), (320, 240)]
CODECS = {
    "raw": ["-c:v", "rawvideo", "-pix_fmt", "bgr24"],
    "mjpeg": ["-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p"],
}


def frame(number, width, height):
    rows = bytearray()
    block = width // 8
    top = bytearray()
    for x in range(width):
        bit = 7 - min(x // block, 7)
        top += b"\xff\xff\xff" if (number >> bit) & 1 else b"\x00\x00\x00"
    bottom = b"\xff\x00\x00" * (width // 2) + b"\x00\xff\x00" * (width - width // 2)
    for y in range(height):
        rows += top if y < height // 2 else bottom
    return bytes(rows)


def make(path, width, height, codec):
    seconds = FRAMES / RATE
    command = [
        "ffmpeg", "-v", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{width}x{height}", "-r", str(RATE), "-i", "-",
        "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=44100:duration={seconds}",
        *CODECS[codec], "-c:a", "pcm_s16le", "-ac", "2", "-t", str(seconds), path,
    ]
    data = b"".join(frame(n, width, height) for n in range(FRAMES))
    subprocess.run(command, input=data, check=True)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for width, height in SIZES:
        for codec in CODECS:
            make(os.path.join(out, f"count_{width}x{height}_{codec}.avi"), width, height, codec)
    with open(os.path.join(out, "count_160x120_raw.avi"), "rb") as f:
        whole = f.read()
    with open(os.path.join(out, "truncated.avi"), "wb") as f:
        f.write(whole[: len(whole) * 2 // 5])
    with open(os.path.join(out, "not_a_movie.avi"), "wb") as f:
        f.write(b"This file is neither an image nor a movie.\n" * 50)


if __name__ == "__main__":
    main()
