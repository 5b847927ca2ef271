#!/usr/bin/env python3
"""Peer programs for the socket tests, on 127.0.0.1 only.

Listens on a free port (and on 10001 when that port is free) and serves every
connection in a thread of its own. The ports go to the file named by --ready
as shell assignments:
    VEXLO_PEER_PORT   the port of the peer
    VEXLO_PEER_10001  1 when the peer also listens on 10001, else 0
    VEXLO_LISTEN_PORT a port that was free, for the library to listen on

A connection whose first four bytes are "RAW:" is a direct one: it names one
line, "echo N", after which the peer sends the next N bytes back unframed and
closes.

Any other connection is framed: each frame is a 4-byte little-endian signed
length and that many bytes; the payloads of all frames form one stream of
newline-ended commands (frame boundaries carry no meaning, as for the
library). The peer remembers the length of every frame it read. Commands:
    send N SEED        a frame of N pattern bytes, then a frame of 0xEE
    check N SEED       reads N bytes; answers "ok N" or "bad N AT"
    skip N             reads N bytes; answers "frames L1,L2,..." (every frame so far)
    hold MS            reads nothing for MS milliseconds
    raw HEX            sends the bytes as they are (no frame)
    rawpattern N SEED  sends N pattern bytes with no frame
    trickle HEX MS     sends the bytes one at a time, MS milliseconds apart
    flood N SEED STEP  sends N pattern bytes in frames of STEP bytes
    sink MS            never reads again; closes after MS milliseconds
    whoami             answers the port the connection arrived on
    connect PORT COUNT opens COUNT connections to 127.0.0.1:PORT, each served
                       like this one; answers "connected C" (those that
                       connected)
    close              closes the connection (all sent bytes are delivered)
    reset              closes with SO_LINGER 0 (a reset)
Answers are text lines in frames of their own.

The pattern: byte i of a block is ((i % 251) * 7 + SEED) % 256.
The whole program ends by itself after --lifetime seconds.
"""
import argparse
import os
import socket
import struct
import threading
import time

IO_TIMEOUT = 120


def pattern(n, seed):
    period = bytes(((i * 7) + seed) % 256 for i in range(251))
    return (period * (n // 251 + 1))[:n]


def frame(payload):
    return struct.pack('<i', len(payload)) + payload


class Closed(Exception):
    pass


class FramedStream:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = bytearray()
        self.frames = []

    def _exactly(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.sock.recv(min(n - len(data), 1 << 20))
            if not chunk:
                raise Closed()
            data += chunk
        return bytes(data)

    def _next_frame(self):
        (length,) = struct.unpack('<i', self._exactly(4))
        self.frames.append(length)
        if length > 0:
            self.buffer += self._exactly(length)

    def read(self, n):
        while len(self.buffer) < n:
            self._next_frame()
        data = bytes(self.buffer[:n])
        del self.buffer[:n]
        return data

    def line(self):
        while b'\n' not in self.buffer:
            self._next_frame()
        end = self.buffer.index(b'\n')
        text = bytes(self.buffer[:end]).decode('ascii')
        del self.buffer[:end + 1]
        return text


def answer(sock, text):
    sock.sendall(frame(text.encode('ascii') + b'\n'))


def serve_framed(sock, stream):
    while True:
        words = stream.line().split()
        if not words:
            continue
        command, args = words[0], words[1:]
        if command == 'send':
            n, seed = int(args[0]), int(args[1])
            sock.sendall(frame(pattern(n, seed)) + frame(b'\xee'))
        elif command == 'check':
            n, seed = int(args[0]), int(args[1])
            data, want = stream.read(n), pattern(n, seed)
            if data == want:
                answer(sock, 'ok %d' % n)
            else:
                at = next(i for i in range(n) if data[i] != want[i])
                answer(sock, 'bad %d %d' % (n, at))
        elif command == 'skip':
            stream.read(int(args[0]))
            answer(sock, 'frames ' + ','.join(str(f) for f in stream.frames))
        elif command == 'hold':
            time.sleep(int(args[0]) / 1000)
        elif command == 'raw':
            sock.sendall(bytes.fromhex(args[0]))
        elif command == 'rawpattern':
            sock.sendall(pattern(int(args[0]), int(args[1])))
        elif command == 'trickle':
            pause = int(args[1]) / 1000
            for byte in bytes.fromhex(args[0]):
                sock.sendall(bytes([byte]))
                time.sleep(pause)
        elif command == 'flood':
            n, seed, step = int(args[0]), int(args[1]), int(args[2])
            data = pattern(n, seed)
            for start in range(0, n, step):
                sock.sendall(frame(data[start:start + step]))
        elif command == 'sink':
            time.sleep(int(args[0]) / 1000)
            return
        elif command == 'whoami':
            answer(sock, str(sock.getsockname()[1]))
        elif command == 'connect':
            port, count = int(args[0]), int(args[1])
            connected = 0
            for _ in range(count):
                try:
                    peer = socket.create_connection(('127.0.0.1', port), timeout=IO_TIMEOUT)
                except OSError:
                    continue
                connected += 1
                start_thread(serve, peer)
            answer(sock, 'connected %d' % connected)
        elif command == 'close':
            sock.shutdown(socket.SHUT_WR)
            return
        elif command == 'reset':
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
            return
        else:
            answer(sock, 'unknown ' + command)


def serve_raw(sock, stream):
    words = stream.line().split()
    if words[0] == 'echo':
        sock.sendall(stream.read(int(words[1])))
    sock.shutdown(socket.SHUT_WR)


class RawStream(FramedStream):
    def _next_frame(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise Closed()
        self.buffer += chunk


def serve(sock):
    sock.settimeout(IO_TIMEOUT)
    try:
        first = FramedStream(sock)._exactly(4)
        if first == b'RAW:':
            serve_raw(sock, RawStream(sock))
        else:
            stream = FramedStream(sock)
            stream.frames.append(struct.unpack('<i', first)[0])
            stream.buffer += stream._exactly(max(0, stream.frames[0]))
            serve_framed(sock, stream)
    except (Closed, OSError):
        pass
    finally:
        sock.close()


def start_thread(function, *args):
    threading.Thread(target=function, args=args, daemon=True).start()


def accept_loop(listener):
    while True:
        sock, _ = listener.accept()
        start_thread(serve, sock)


def listen(port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', port))
    listener.listen(128)
    start_thread(accept_loop, listener)
    return listener


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--ready', required=True)
    parser.add_argument('--lifetime', type=float, default=600)
    options = parser.parse_args()

    main_listener = listen(0)
    try:
        listen(10001)
        has_10001 = 1
    except OSError:
        has_10001 = 0
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(('127.0.0.1', 0))
    free_port = probe.getsockname()[1]
    probe.close()

    temporary = options.ready + '.tmp'
    with open(temporary, 'w') as out:
        out.write('VEXLO_PEER_PORT=%d\n' % main_listener.getsockname()[1])
        out.write('VEXLO_PEER_10001=%d\n' % has_10001)
        out.write('VEXLO_LISTEN_PORT=%d\n' % free_port)
    os.rename(temporary, options.ready)
    time.sleep(options.lifetime)
    os._exit(0)


if __name__ == '__main__':
    main()
