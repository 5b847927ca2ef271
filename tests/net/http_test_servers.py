#!/usr/bin/env python3
"""Servers for the HTTP transfer tests, on 127.0.0.1 only.

  http_test_servers.py answers PORT_FILE SECONDS
      One case per connection, chosen by the request path (the CASES table):
      well-formed and hostile answers, and /echo, which answers with the
      exact bytes of the request (head and body).
  http_test_servers.py proxy PORT_FILE SECONDS LOG_FILE
      A forwarding proxy: appends each request line to LOG_FILE, sends the
      request unchanged to the 127.0.0.1 port its URL names and relays the
      answer. Any other host is refused.

Each binds a free port, writes it to PORT_FILE and ends after SECONDS.
"""
import os
import re
import socket
import socketserver
import sys
import threading
import time

HEAD_LIMIT = 1 << 20
BODY = bytes(range(256)) * 12  # 3072 bytes


def read_request(conn):
    """The request's head and body (by its Content-Length), as received."""
    data = b""
    while True:
        ends = [i for i in (data.find(b"\r\n\r\n"), data.find(b"\n\n")) if i >= 0]
        if ends:
            end = min(ends)
            end += 4 if data[end:end + 4] == b"\r\n\r\n" else 2
            break
        chunk = conn.recv(65536)
        if not chunk or len(data) > HEAD_LIMIT:
            return data, b""
        data += chunk
    head, body = data[:end], data[end:]
    match = re.search(rb"(?im)^content-length:\s*(\d+)", head)
    length = int(match.group(1)) if match else 0
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head, body


def ok_with_length(length, body):
    return b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % length + body


def stall(conn):
    conn.sendall(ok_with_length(100, b"0123456789"))
    time.sleep(30)  # held open; the test ends the transfer first


# Path -> what the server sends before it closes (bytes, or a function of
# the connection for answers that take time).
CASES = {
    "/truncated-status": b"HTTP/1.0 2",
    "/long-status": b"HTTP/1.0 200 " + b"x" * 100000 + b"\r\nContent-Length: 5\r\n\r\nhello",
    "/long-header": b"HTTP/1.0 200 OK\r\nX-Long: " + b"a" * 100000 + b"\r\nContent-Length: 5\r\n\r\nhello",
    "/short-body": ok_with_length(1000, b"s" * 500),
    "/negative-length": b"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nhello",
    "/huge-length": b"HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nhello",
    "/long-body": ok_with_length(10, b"0123456789ABCDEFGHIJ"),
    "/no-length": b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + BODY,
    "/server-error": b"HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
    "/stall": stall,
}


class Answers(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        conn.settimeout(20)
        head, body = read_request(conn)
        parts = head.split(b" ", 2)
        path = parts[1].decode("latin-1") if len(parts) > 1 else ""
        if path == "/echo":
            conn.sendall(ok_with_length(len(head) + len(body), head + body))
            return
        case = CASES.get(path, b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        if callable(case):
            case(conn)
        else:
            conn.sendall(case)


class Proxy(socketserver.BaseRequestHandler):
    log_file = None
    lock = threading.Lock()

    def handle(self):
        conn = self.request
        conn.settimeout(20)
        head, body = read_request(conn)
        line = head.split(b"\n", 1)[0].rstrip(b"\r")
        with Proxy.lock, open(Proxy.log_file, "ab") as log:
            log.write(line + b"\n")
        match = re.match(rb"[A-Z]+ http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            conn.sendall(b"HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        with socket.create_connection(("127.0.0.1", int(match.group(1))), timeout=20) as origin:
            origin.sendall(head + body)
            while True:
                chunk = origin.recv(65536)
                if not chunk:
                    break
                conn.sendall(chunk)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    mode, port_file, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    if mode == "proxy":
        Proxy.log_file = sys.argv[4]
        handler = Proxy
    else:
        handler = Answers
    server = Server(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    time.sleep(seconds)


if __name__ == "__main__":
    main()
