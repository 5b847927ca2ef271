#!/usr/bin/env python3
"""The network benchmark's peer on 127.0.0.1 (scripts/net_bench.sh).

Two listening ports, connections served one after another:
  sink    reads the framed stream the program sends (a 4-byte
          little-endian length before each frame) and counts its payload
          until --bytes have come, then answers with one frame of 4 bytes,
          b"done", and waits for the program to close.
  source  waits for the program's go, one frame of 2 bytes (6 bytes in
          all), so that nothing is sent before the program's clock runs;
          then sends the framed stream: --bytes of payload in frames of
          --block bytes, and waits for the program to close.
The stream is built once and sent with one sendall; receiving is recv_into
a 4 MiB buffer, with one step of Python per frame length (1,024 for 64 MiB
in 64 KiB frames). The kernel does the peer's work, so that the peer costs
little next to the program under wine. The ports go to the --ready file as
shell assignments (NET_SINK_PORT, NET_SOURCE_PORT). The program ends by
itself after --lifetime seconds.
"""
import argparse
import os
import socket
import struct
import threading
import time


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(('127.0.0.1', 0))
    s.listen(4)
    return s


def wait_close(conn):
    conn.settimeout(120)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def serve_sink(server, payload):
    """Counts payload bytes, parsing the frame lengths: the library's frames
    need not match the program's blocks (its sending frames whatever is
    queued), so only the payload total is fixed."""
    buffer = bytearray(4 << 20)
    view = memoryview(buffer)
    while True:
        conn, _ = server.accept()
        with conn:
            conn.settimeout(120)
            got = 0          # payload bytes counted
            frame_left = 0   # payload bytes still due in the current frame
            header = b''     # bytes of a frame length read so far
            try:
                while got < payload:
                    n = conn.recv_into(view, len(buffer))
                    if n == 0:
                        break
                    at = 0
                    while at < n:
                        if frame_left == 0:
                            take = min(4 - len(header), n - at)
                            header += bytes(view[at:at + take])
                            at += take
                            if len(header) == 4:
                                (frame_left,) = struct.unpack('<i', header)
                                header = b''
                        else:
                            take = min(frame_left, n - at)
                            frame_left -= take
                            got += take
                            at += take
                if got == payload and frame_left == 0:
                    conn.sendall(struct.pack('<i', 4) + b'done')
                    wait_close(conn)
            except OSError:
                pass


def serve_source(server, stream):
    while True:
        conn, _ = server.accept()
        with conn:
            conn.settimeout(120)
            try:
                go = 0
                while go < 6:
                    chunk = conn.recv(6 - go)
                    if not chunk:
                        break
                    go += len(chunk)
                if go < 6:
                    continue
                conn.sendall(stream)
                wait_close(conn)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--ready', required=True)
    parser.add_argument('--bytes', type=int, required=True, help='payload bytes of one transfer')
    parser.add_argument('--block', type=int, required=True, help='payload bytes of one frame')
    parser.add_argument('--lifetime', type=float, default=600)
    args = parser.parse_args()

    frames = args.bytes // args.block
    block = os.urandom(args.block)
    stream = (struct.pack('<i', args.block) + block) * frames
    sink, source = listener(), listener()
    threading.Thread(target=serve_sink, args=(sink, frames * args.block), daemon=True).start()
    threading.Thread(target=serve_source, args=(source, stream), daemon=True).start()
    with open(args.ready + '.tmp', 'w') as f:
        f.write('NET_SINK_PORT=%d\nNET_SOURCE_PORT=%d\n' % (sink.getsockname()[1], source.getsockname()[1]))
    os.rename(args.ready + '.tmp', args.ready)
    time.sleep(args.lifetime)


if __name__ == '__main__':
    main()
