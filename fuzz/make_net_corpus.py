#!/usr/bin/env python3
"""Writes the seed corpus of the network fuzzers: fuzz/corpus/http (server
answers), fuzz/corpus/frame (framed streams) and fuzz/corpus/url (URLs).
The first byte of every seed is the fuzzer's control byte (how the bytes
arrive, or the escaping capacity); the rest is the input proper."""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def frame(payload):
    return struct.pack("<i", len(payload)) + payload


def header(length):
    return struct.pack("<I", length & 0xFFFFFFFF)


HTTP = {
    "ok_length": b"HTTP/1.0 200 OK\r\nServer: t\r\nContent-Length: 5\r\n\r\nhello",
    "ok_until_close": b"HTTP/1.0 200 OK\nContent-Type: text/plain\n\nline one\nline two\n",
    "not_found": b"HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
    "long_header": b"HTTP/1.0 200 OK\r\nX-Long: " + b"v" * 600 + b"\r\nContent-Length: 2\r\n\r\nhi",
    "negative_length": b"HTTP/1.0 200 OK\r\nContent-Length: -20\r\n\r\nx",
    "huge_length": b"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999\r\n\r\nx",
    "two_lengths": b"HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 9\r\n\r\nx",
    "long_status": b"HTTP/1.0 " + b"2" * 400 + b"\r\n\r\n",
    "no_status_number": b"HTTP/1.0 OK\r\n\r\n",
}

FRAME = {
    "frames": frame(b"hello") + frame(b"") + frame(bytes(range(256))) + frame(b"x"),
    "negative": frame(b"ab") + header(-1) + b"zz",
    "largest": header(0x7FFFFFFF) + b"payload of a frame that never ends",
    "cut_header": frame(b"abc") + b"\x05\x00",
    "empty_frames": header(0) * 64 + frame(b"end"),
}

URL = {
    "plain": b"http://example.com/path/file.txt",
    "port_query": b"http://host:8080/a b/\x82\xa0.txt?q=1&r=2",
    "no_path": b"ftp://h",
    "no_host": b"http:///x",
    "bad_port": b"http://h:99999/",
    "sjis_path": b"http://h/" + b"\x83\x41\x83\x5c" * 30,
}


def write(kind, seeds, control):
    folder = os.path.join(CORPUS, kind)
    os.makedirs(folder, exist_ok=True)
    for i, (name, body) in enumerate(sorted(seeds.items())):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes([control[i % len(control)]]) + body)


if __name__ == "__main__":
    write("http", HTTP, [1, 7, 200, 0])
    write("frame", FRAME, [3, 90, 255])
    write("url", URL, [255, 40, 0])
