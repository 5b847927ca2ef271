#!/usr/bin/python3
"""Writes the seed corpus of the WAVE reader's fuzzer into fuzz/corpus/wav/.

Run with:  python3 fuzz/make_wav_corpus.py

Each file is put together chunk by chunk here: PCM of both depths and channel
counts, IMA ADPCM with its extra bytes and a "fact" chunk, a format with many
extra bytes, chunks to skip (odd-sized ones padded) and a partial last block.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "wav")


def chunk(cid, body, declared=None):
    size = len(body) if declared is None else declared
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack("<I", size) + body + pad


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(tag, channels, rate, byte_rate, block_align, bits, extra=None):
    body = struct.pack("<HHIIHH", tag, channels, rate, byte_rate, block_align, bits)
    if extra is not None:
        body += struct.pack("<H", len(extra)) + extra
    return chunk(b"fmt ", body)


def pcm_fmt(channels, rate, bits, cb_size=False):
    align = channels * bits // 8
    return fmt(1, channels, rate, rate * align, align, bits, b"" if cb_size else None)


def tone(frames, channels, bits):
    """A short sine, interleaved."""
    out = bytearray()
    for i in range(frames):
        v = math.sin(i * 2 * math.pi / 20)
        for _ in range(channels):
            if bits == 8:
                out += struct.pack("<B", int(128 + 100 * v))
            else:
                out += struct.pack("<h", int(20000 * v))
    return bytes(out)


FILES = {
    "pcm16_stereo.wav": riff(pcm_fmt(2, 44100, 16), chunk(b"data", tone(40, 2, 16))),
    "pcm8_mono_list.wav": riff(
        chunk(b"LIST", b"INFOISFT" + struct.pack("<I", 5) + b"vexlo\0"),
        pcm_fmt(1, 22050, 8, cb_size=True),
        chunk(b"data", tone(41, 1, 8)),
    ),
    "pcm16_mono_partial_block.wav": riff(
        pcm_fmt(1, 11025, 16), chunk(b"junk", b"\1\2\3"), chunk(b"data", tone(30, 1, 16) + b"\7")
    ),
    "pcm8_stereo_trailer.wav": riff(
        pcm_fmt(2, 8000, 8), chunk(b"data", tone(25, 2, 8)), chunk(b"LIST", b"INFO")
    ),
    "ima_adpcm_mono.wav": riff(
        fmt(0x11, 1, 22050, 11100, 256, 4, struct.pack("<H", 505)),
        chunk(b"fact", struct.pack("<I", 1010)),
        chunk(b"data", bytes((i * 29 + 3) & 0xFF for i in range(512))),
    ),
    "long_extra.wav": riff(
        fmt(0xFFFE, 2, 48000, 192000, 4, 16, bytes(range(22)) + bytes(60)),
        chunk(b"data", tone(16, 2, 16)),
    ),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in FILES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
