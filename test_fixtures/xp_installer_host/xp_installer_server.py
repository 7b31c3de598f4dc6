#!/usr/bin/env python3
"""Local HTTP server for the legacy-Windows downloader tests (test fixture).

Binds 127.0.0.1 on a free port, writes the port to --port-file and its process
id to --pid-file, and serves the files of --serve-dir. Every request appends
one line "<path> [if-range=<If-Range header> ]range=<Range header or ->" to
<record-dir>/<token>.log before it is answered. Files come with a strong ETag
and a Last-Modified date. Paths:

  /file/<token>/<name>     the file; honours "Range: bytes=N-" with 206, unless
                           If-Range names another version
  /reset/<token>/<name>    first request of a token: announces the whole
                           file, sends half of it, and resets the connection
                           a second later (time for the client to read the
                           half); later ones as /file
  /truncate/<token>/<name> like /reset, but closes the connection at once
  /norange/<token>/<name>  like /reset, but later requests ignore Range and
                           answer 200 with the whole file
  /resume/<token>/<name>?bad=<fault>[&every=1]
                           like /truncate; then the first request with a Range
                           (every one with every=1) is answered by <fault>,
                           the others as /file (with every=1, as the
                           first). Faults: "none" (an honest
                           206); "lastmodified" (no ETag at all, an honest
                           206); "nocontentrange" (206, the whole file, no
                           Content-Range); "wrongstart" (206 starting 100
                           bytes early); "otherversion" (206 of a changed file
                           under another ETag); "othertotal" (206 of a longer
                           file under the same ETag); "overlong" (206 with
                           garbage after the range, no Content-Length)
  /drop/<token>            200 announcing 100 bytes, sends none, closes
  /slow/<token>/<name>     the file, 256 bytes every 0.2 s
  /status/<code>/<token>   answers <code> with an empty body
  /silent/<token>          answers nothing for up to 10 seconds (until the
                           client gives up), then closes
  /redirect/<token>?to=URL 302 to URL
  /quit                    stop the server

The server stops by itself after --lifetime seconds.
"""

import argparse
import hashlib
import http.server
import os
import socket
import struct
import threading
import time
import urllib.parse


LAST_MODIFIED = "Sat, 01 Aug 2026 10:00:00 GMT"


def etag_of(data):
    return '"%s"' % hashlib.sha1(data).hexdigest()[:16]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    serve_dir = "."
    record_dir = "."
    stop_event = None
    seen = set()
    ranged_counts = {}
    seen_lock = threading.Lock()
    _reset = False

    def log_message(self, *args):
        pass

    def finish(self):
        if not self._reset:
            super().finish()

    def first_time(self, token):
        with self.seen_lock:
            if token in self.seen:
                return False
            self.seen.add(token)
            return True

    def ranged_count(self, token):
        """How many requests of `token` asked for a range, this one too."""
        with self.seen_lock:
            count = self.ranged_counts.get(token, 0) + 1
            self.ranged_counts[token] = count
            return count

    def record(self, token):
        if_range = self.headers.get("If-Range")
        line = "%s %srange=%s\n" % (
            self.path, "if-range=%s " % if_range if if_range else "",
            self.headers.get("Range", "-"))
        with open(os.path.join(self.record_dir, token + ".log"), "a") as f:
            f.write(line)

    def reset(self):
        self.wfile.flush()
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                   struct.pack("ii", 1, 0))
        self.connection.close()
        self._reset = True
        self.close_connection = True

    def read_file(self, name):
        name = os.path.basename(name)
        with open(os.path.join(self.serve_dir, name), "rb") as f:
            return f.read()

    def send_validators(self, data, etag=True):
        if etag:
            self.send_header("ETag", etag_of(data))
        self.send_header("Last-Modified", LAST_MODIFIED)

    def range_start(self):
        ranged = self.headers.get("Range", "")
        if ranged.startswith("bytes=") and ranged.endswith("-"):
            return int(ranged[6:-1])
        return 0

    def send_file(self, data, honour_range=True, etag=True):
        start = self.range_start() if honour_range else 0
        if_range = self.headers.get("If-Range")
        if if_range and if_range not in (etag_of(data), LAST_MODIFIED):
            start = 0
        if start:
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" %
                             (start, len(data) - 1, len(data)))
        else:
            self.send_response(200)
        self.send_validators(data, etag)
        self.send_header("Content-Length", str(len(data) - start))
        self.end_headers()
        self.wfile.write(data[start:])

    def send_bad_part(self, data, fault):
        """Answers a range request with a 206 that cannot continue the
        file (see the "resume" path)."""
        start = self.range_start()
        changed = bytes(b ^ 0xFF for b in data)
        body, first, etag = data[start:], start, etag_of(data)
        total = len(data)
        if fault == "wrongstart":
            first = start - 100
            body = data[first:]
        elif fault == "otherversion":
            body, etag = changed[start:], etag_of(changed)
        elif fault == "othertotal":
            total = len(data) + 10
            body = (data + b"x" * 10)[start:]
        self.send_response(206)
        if fault != "nocontentrange":
            self.send_header("Content-Range", "bytes %d-%d/%d" %
                             (first, first + len(body) - 1, total))
        else:
            body = data
        self.send_header("ETag", etag)
        if fault == "overlong":
            body += b"garbage" * 100
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        segments = [s for s in url.path.split("/") if s]
        kind = segments[0] if segments else ""
        if kind == "quit":
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            self.stop_event.set()
            return
        if len(segments) < 2:
            self.send_error(404)
            return
        if kind == "status":
            code, token = int(segments[1]), segments[2]
            self.record(token)
            self.send_response(code)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        token = segments[1]
        self.record(token)
        if kind == "silent":
            self.connection.settimeout(10)
            try:
                while self.connection.recv(65536):
                    pass
            except OSError:
                pass
            self.close_connection = True
            return
        if kind == "drop":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.close_connection = True
            return
        if kind == "redirect":
            to = urllib.parse.parse_qs(url.query).get("to", [""])[0]
            self.send_response(302)
            self.send_header("Location", to)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        try:
            data = self.read_file(segments[2])
        except (IndexError, OSError):
            self.send_error(404)
            return
        query = urllib.parse.parse_qs(url.query)
        fault = query.get("bad", ["none"])[0]
        with_etag = not (kind == "resume" and fault == "lastmodified")
        every = kind == "resume" and "every" in query
        if (kind in ("reset", "norange", "truncate", "resume") and
                (self.first_time(token) or
                 (every and "Range" not in self.headers))):
            self.send_response(200)
            self.send_validators(data, with_etag)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            if kind in ("truncate", "resume"):
                self.close_connection = True
                return
            time.sleep(1)
            self.reset()
            return
        if kind == "slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for i in range(0, len(data), 256):
                if self.stop_event.is_set():
                    break
                try:
                    self.wfile.write(data[i:i + 256])
                    self.wfile.flush()
                except OSError:
                    break
                time.sleep(0.2)
            self.close_connection = True
            return
        if (kind == "resume" and fault not in ("none", "lastmodified") and
                "Range" in self.headers and
                (self.ranged_count(token) == 1 or every)):
            self.send_bad_part(data, fault)
            return
        self.send_file(data, honour_range=(kind != "norange"),
                       etag=with_etag)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--pid-file")
    parser.add_argument("--serve-dir", required=True)
    parser.add_argument("--record-dir", required=True)
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()
    os.makedirs(args.record_dir, exist_ok=True)
    Handler.serve_dir = args.serve_dir
    Handler.record_dir = args.record_dir
    Handler.stop_event = threading.Event()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.pid_file:
        with open(args.pid_file, "w") as f:
            f.write(str(os.getpid()))
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    Handler.stop_event.wait(args.lifetime)
    Handler.stop_event.set()
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
