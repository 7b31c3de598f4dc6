#!/usr/bin/env python3
"""Local HTTP server for the WinINet downloader tests (test fixture only).

Binds 127.0.0.1 on a free port, writes the port to --port-file and its
process id to --pid-file. Bodies of N bytes are byte i = (i * 7 + 3) % 251.

  /file/<n>                  the body, honouring "Range: bytes=K-" (206)
  /drop/<token>/<n>          first request: half the body, then a connection
                             reset; later ones: 206 only for exactly
                             "Range: bytes=<n/2>-", else 416
  /status/<code>/<token>/<k>/<n>  the first k requests answer <code>, later
                             ones the body of n bytes
  /redirect?to=<url>         302 to <url>
  /stall/<n>                 announces n bytes, sends 1024, then stalls for
                             2 seconds
  /count/<token>             the number of requests seen for <token>
  /ranges/<token>            the Range headers seen for <token>, ";"-joined
  /quit                      stop the server

The server stops by itself after --lifetime seconds.
"""

import argparse
import http.server
import os
import socket
import struct
import threading
import urllib.parse

STALL_SECONDS = 2

lock = threading.Lock()
counts = {}
ranges = {}
stop_event = threading.Event()


def body(n):
    return bytes((i * 7 + 3) % 251 for i in range(n))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.handle_request()

    def send_bytes(self, status, data, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_body(self, n):
        data = body(n)
        value = self.headers.get("Range")
        if value and value.startswith("bytes=") and value.endswith("-"):
            start = int(value[6:-1])
            self.send_bytes(206, data[start:], [
                ("Content-Range", "bytes %d-%d/%d" % (start, n - 1, n))])
        else:
            self.send_bytes(200, data, [("X-Served-By", "wininet-test")])

    def reset(self):
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                   struct.pack("ii", 1, 0))
        self.connection.close()
        self.close_connection = True

    def record(self, token):
        with lock:
            counts[token] = counts.get(token, 0) + 1
            if self.headers.get("Range"):
                ranges.setdefault(token, []).append(self.headers["Range"])
            return counts[token]

    def handle_request(self):
        url = urllib.parse.urlsplit(self.path)
        seg = [s for s in url.path.split("/") if s]
        kind = seg[0] if seg else ""
        if kind == "quit":
            self.send_bytes(200, b"bye")
            stop_event.set()
        elif kind == "file" and len(seg) == 2:
            self.send_body(int(seg[1]))
        elif kind == "drop" and len(seg) == 3:
            n = int(seg[2])
            if self.record(seg[1]) == 1:
                self.send_response(200)
                self.send_header("Content-Length", str(n))
                self.end_headers()
                self.wfile.write(body(n)[:n // 2])
                self.wfile.flush()
                self.reset()
            elif self.headers.get("Range") == "bytes=%d-" % (n // 2):
                self.send_body(n)
            else:
                self.send_bytes(416, b"bad range")
        elif kind == "status" and len(seg) == 5:
            if self.record(seg[2]) <= int(seg[3]):
                self.send_bytes(int(seg[1]), b"unavailable")
            else:
                self.send_body(int(seg[4]))
        elif kind == "redirect":
            target = urllib.parse.parse_qs(url.query).get("to", [""])[0]
            self.send_bytes(302, b"moved", [("Location", target)])
        elif kind == "stall" and len(seg) == 2:
            self.send_response(200)
            self.send_header("Content-Length", seg[1])
            self.end_headers()
            self.wfile.write(body(int(seg[1]))[:1024])
            self.wfile.flush()
            stop_event.wait(STALL_SECONDS)
            self.close_connection = True
        elif kind == "count" and len(seg) == 2:
            with lock:
                self.send_bytes(200, str(counts.get(seg[1], 0)).encode())
        elif kind == "ranges" and len(seg) == 2:
            with lock:
                self.send_bytes(200, ";".join(ranges.get(seg[1], [])).encode())
        else:
            self.send_bytes(404, b"not found")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--pid-file")
    parser.add_argument("--record-dir")
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.pid_file:
        with open(args.pid_file, "w") as f:
            f.write(str(os.getpid()))
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    stop_event.wait(args.lifetime)
    server.shutdown()


if __name__ == "__main__":
    main()
