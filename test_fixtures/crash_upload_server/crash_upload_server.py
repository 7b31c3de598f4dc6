#!/usr/bin/env python3
"""Local HTTP server for the crash upload tests (test fixture only).

Binds 127.0.0.1 on a free port and writes the port to --port-file (and its
process id to --pid-file when given). Every
request is recorded before it is answered: <record-dir>/<token>.head holds
the request line and headers, <token>.body the body. The first path segment
chooses the behaviour, the last one is the token:

  /reply/<token>?status=N[&location=URL]  answer N (default 200), with a
                                          Location header when given and
                                          the body "ok <token>"
  /reset/<token>     reset the connection without answering
  /stall/<token>     answer nothing for up to 10 seconds
  /short/<token>     200 announcing 100 bytes, send 10, close
  /huge/<token>      200 with a 2 MiB body
  /garbage/<token>   a reply that is not HTTP
  /quit              stop the server

The server stops by itself after --lifetime seconds.
"""

import argparse
import http.server
import os
import re
import socket
import struct
import threading
import time
import urllib.parse

MAX_BODY = 64 * 1024 * 1024
STALL_SECONDS = 10


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_dir = "."
    stop_event = None
    _reset = False

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def finish(self):
        if not self._reset:
            super().finish()

    def handle_request(self):
        url = urllib.parse.urlsplit(self.path)
        segments = [s for s in url.path.split("/") if s]
        kind = segments[0] if segments else ""
        token = re.sub(r"[^A-Za-z0-9_-]", "_", segments[-1]) if segments else "root"
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(min(length, MAX_BODY)) if length > 0 else b""
        self.record(token, body)

        if kind == "quit":
            self.send_plain(200, b"bye")
            self.stop_event.set()
        elif kind == "reset":
            self.reset_connection()
        elif kind == "stall":
            self.stop_event.wait(STALL_SECONDS)
            self.close_connection = True
        elif kind == "short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif kind == "huge":
            chunk = b"x" * 65536
            self.send_response(200)
            self.send_header("Content-Length", str(len(chunk) * 32))
            self.end_headers()
            try:
                for _ in range(32):
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
        elif kind == "garbage":
            self.wfile.write(b"NOT HTTP AT ALL\r\n\r\n")
            self.close_connection = True
        elif kind == "reply":
            query = urllib.parse.parse_qs(url.query)
            status = int(query.get("status", ["200"])[0])
            location = query.get("location", [None])[0]
            payload = ("ok " + token).encode()
            self.send_response(status)
            if location is not None:
                self.send_header("Location", location)
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
        else:
            self.send_plain(404, b"unknown")

    def send_plain(self, status, payload):
        self.send_response(status)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def record(self, token, body):
        head = self.requestline + "\n" + str(self.headers)
        base = os.path.join(self.record_dir, token)
        with open(base + ".body.tmp", "wb") as f:
            f.write(body)
        os.replace(base + ".body.tmp", base + ".body")
        with open(base + ".head.tmp", "w") as f:
            f.write(head)
        os.replace(base + ".head.tmp", base + ".head")

    def reset_connection(self):
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                   struct.pack("ii", 1, 0))
        self._reset = True
        self.close_connection = True
        os.close(self.connection.detach())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--pid-file")
    parser.add_argument("--record-dir", required=True)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()

    os.makedirs(args.record_dir, exist_ok=True)
    stop_event = threading.Event()
    Handler.record_dir = args.record_dir
    Handler.stop_event = stop_event
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()

    if args.pid_file:
        with open(args.pid_file + ".tmp", "w") as f:
            f.write(str(os.getpid()))
        os.replace(args.pid_file + ".tmp", args.pid_file)
    port_file_tmp = args.port_file + ".tmp"
    with open(port_file_tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file_tmp, args.port_file)

    stop_event.wait(args.lifetime)
    stop_event.set()
    server.shutdown()
    server.server_close()
    # The port file stays: a fixture restarted at once may already have
    # written its own in its place.


if __name__ == "__main__":
    main()
