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

A crash collector keeps every request of a token, numbered from 1, under
<record-dir>/<token>/: <n>.head and <n>.body, and for a multipart post each
part as <n>-<part name> (its value or file bytes):

  /collector/<token>/...    a GET is the crash-id lookup: 303 to
                            /feedback/<token>?id=42&from=collector; a POST
                            is an upload: 200 "ok"
  /unavailable/<token>/...  503 to everything
  /trickle/<token>/...      an answer that never ends: one byte of a 303
                            status line every 200 ms for up to 60 seconds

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
TRICKLE_SECONDS = 60
COLLECTOR_KINDS = ("collector", "unavailable", "trickle")


def split_multipart(content_type, body):
    """The (name, bytes) parts of a multipart/form-data body."""
    match = re.search(r'boundary=("?)([^";]+)\1', content_type or "")
    if not match:
        return []
    delimiter = b"--" + match.group(2).encode()
    parts = []
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break
        head, _, content = chunk.partition(b"\r\n\r\n")
        name = re.search(rb'name="([^"]*)"', head)
        if name:
            if content.endswith(b"\r\n"):
                content = content[:-2]
            parts.append((name.group(1).decode("utf-8", "replace"), content))
    return parts


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_dir = "."
    stop_event = None
    _reset = False
    _sequence_lock = threading.Lock()
    _sequences = {}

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
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(min(length, MAX_BODY)) if length > 0 else b""
        if kind in COLLECTOR_KINDS and len(segments) > 1:
            self.handle_collector(kind, self.safe(segments[1]), body)
            return
        token = self.safe(segments[-1]) if segments else "root"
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

    @staticmethod
    def safe(name):
        return re.sub(r"[^A-Za-z0-9_-]", "_", name)

    def handle_collector(self, kind, token, body):
        folder = os.path.join(self.record_dir, token)
        with Handler._sequence_lock:
            number = Handler._sequences.get(token, 0) + 1
            Handler._sequences[token] = number
            os.makedirs(folder, exist_ok=True)
        base = os.path.join(folder, str(number))
        for name, content in split_multipart(self.headers.get("Content-Type"),
                                             body):
            self.write_atomically(base + "-" + self.safe(name), content)
        self.write_atomically(base + ".body", body)
        self.write_atomically(base + ".head",
                              (self.requestline + "\n" +
                               str(self.headers)).encode())

        if kind == "unavailable":
            self.send_plain(503, b"unavailable")
        elif kind == "trickle":
            line = b"HTTP/1.1 303 See Other\r\n"
            deadline = time.monotonic() + TRICKLE_SECONDS
            try:
                while time.monotonic() < deadline:
                    for byte in line:
                        if self.stop_event.wait(0.2):
                            raise OSError("stopping")
                        self.wfile.write(bytes([byte]))
                        self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True
        elif self.command == "GET":
            self.send_response(303)
            self.send_header("Location", "http://127.0.0.1:%d/feedback/%s"
                             "?id=42&from=collector"
                             % (self.server.server_address[1], token))
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_plain(200, b"ok")

    @staticmethod
    def write_atomically(path, content):
        with open(path + ".tmp", "wb") as f:
            f.write(content)
        os.replace(path + ".tmp", path)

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
