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
  /resume/<token>/<name>?[v=<validators>][&change=1][&ignoreifrange=1]
          [&bad=<fault>][&every=1]
                           like /truncate; later requests as /file, but with
                           the validators <v>: "strong" (the default: a
                           strong ETag and a Last-Modified), "weak" (a weak
                           ETag that stays the same across versions),
                           "lastmodified" or "none". change=1: every answer
                           after the first carries the second version of the
                           file (its bytes from a quarter of it on inverted,
                           another ETag and Last-Modified). ignoreifrange=1:
                           a Range is honoured whatever If-Range names. With
                           bad, the first request with a Range (every one with
                           every=1) is answered by <fault>, and with every=1
                           every other one as the first. Faults:
                           "nocontentrange" (206, the whole file, no
                           Content-Range); "wrongstart" (206 of the right
                           length starting 100 bytes early); "otherversion"
                           (206 of the second version under its ETag);
                           "otherlastmodified" (206 under the same ETag and
                           another Last-Modified); "othertotal" (206 of a
                           longer file under the same ETag); "overlong" (206
                           with garbage after the range, no Content-Length);
                           "hugetotal" (206 of the rest of the file, its
                           Content-Range giving a total of 100 GB)
  /halves/<token>/<name>   every request: announces the whole file, sends
                           half of it and closes
  /chunked/<token>/<name>?[v=<validators>][&cut=<k>]
                           first request: the file in chunks of 1000 bytes;
                           with cut, the connection closes after chunk <k>
                           without the last chunk; later ones as /resume
  /trickle/<token>/<name>?fast=<n>&count=<c>&every_ms=<m>
                           every request: the file from the byte asked for
                           (206 to a Range), <n> bytes at once (first request
                           only), then <c> bytes one every <m> ms, then closes
  /creep/<token>/<name>?step=<n>
                           every request: the file from the byte asked for
                           (206 to a Range), only <n> bytes of it, then
                           closes
  /headers/<token>/<name>?lines=<n>[&every_ms=<m>][&busy=1]
                           the file as /file, but <n> header lines of 100
                           bytes come first, one every <m> ms (0: at once);
                           then a line "<sent> of <n> header lines" goes to
                           <record-dir>/<token>.headers, <sent> being fewer
                           than <n> when the client ended the connection.
                           With busy=1 the first request of a token is
                           answered 503, keeping the connection open
  /length/<token>?[value=<text>]&send=<n>
                           200 with "Content-Length: <text>" (none when
                           absent) and <n> bytes, then closes
  /drop/<token>            200 announcing 100 bytes, sends none, closes
  /slow/<token>/<name>     the file, 256 bytes every 0.2 s
  /status/<code>/<token>   answers <code> with an empty body
  /silent/<token>          answers nothing for up to 10 seconds (until the
                           client gives up), then closes
  /redirect/<token>?to=URL 302 to URL
  /quit                    stop the server

A request of a token after its <max> (query "max", 100 when absent) is
answered 404, so that a client which would loop for ever ends.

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


LAST_MODIFIED = ["Sat, 01 Aug 2026 10:00:00 GMT",
                 "Sun, 02 Aug 2026 10:00:00 GMT"]
CHUNK = 1000


def etag_of(data):
    return '"%s"' % hashlib.sha1(data).hexdigest()[:16]


def second_version(data):
    """The file changed from a quarter of it on."""
    at = len(data) // 4
    return data[:at] + bytes(b ^ 0xFF for b in data[at:])


def validators_of(data, version, kind="strong"):
    """The (header, value) pairs of a version under validators `kind`."""
    if kind == "weak":
        return [("ETag", 'W/"brivo"')]
    headers = []
    if kind == "strong":
        headers.append(("ETag", etag_of(data)))
    if kind in ("strong", "lastmodified"):
        headers.append(("Last-Modified", LAST_MODIFIED[version]))
    return headers


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    serve_dir = "."
    record_dir = "."
    stop_event = None
    seen = set()
    ranged_counts = {}
    request_counts = {}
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
        """Records the request; false when it is past the token's maximum."""
        with self.seen_lock:
            count = self.request_counts.get(token, 0) + 1
            self.request_counts[token] = count
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        if count > int(query.get("max", ["100"])[0]):
            self.send_error(404)
            return False
        if_range = self.headers.get("If-Range")
        line = "%s %srange=%s\n" % (
            self.path, "if-range=%s " % if_range if if_range else "",
            self.headers.get("Range", "-"))
        with open(os.path.join(self.record_dir, token + ".log"), "a") as f:
            f.write(line)
        return True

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

    def range_start(self):
        ranged = self.headers.get("Range", "")
        if ranged.startswith("bytes=") and ranged.endswith("-"):
            return int(ranged[6:-1])
        return 0

    def send_validators(self, validators):
        for name, value in validators:
            self.send_header(name, value)

    def send_file(self, data, validators, honour_range=True,
                  honour_if_range=True):
        start = self.range_start() if honour_range else 0
        if_range = self.headers.get("If-Range")
        if (honour_if_range and if_range and
                if_range not in [value for _, value in validators]):
            start = 0
        if start >= len(data) > 0:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % len(data))
            self.send_validators(validators)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_head(data, start, validators)
        self.wfile.write(data[start:])

    def send_head(self, data, start, validators):
        """The head of an answer with `data` from byte `start` on: 206 when
        that is not 0, else 200."""
        if start:
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" %
                             (start, len(data) - 1, len(data)))
        else:
            self.send_response(200)
        self.send_validators(validators)
        self.send_header("Content-Length", str(len(data) - start))
        self.end_headers()

    def send_half(self, data, validators):
        """Announces the whole file, sends half of it and closes."""
        self.send_response(200)
        self.send_validators(validators)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[:len(data) // 2])
        self.wfile.flush()
        self.close_connection = True

    def send_chunked(self, data, validators, cut):
        self.send_response(200)
        self.send_validators(validators)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for index, at in enumerate(range(0, len(data), CHUNK)):
            if cut is not None and index == cut:
                self.wfile.flush()
                self.close_connection = True
                return
            piece = data[at:at + CHUNK]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")

    def send_trickle(self, data, fast, count, every_ms):
        start = self.range_start()
        self.send_head(data, start, validators_of(data, 0))
        if start:
            fast = 0
        body = data[start:start + fast + count]
        self.close_connection = True
        try:
            self.wfile.write(body[:fast])
            self.wfile.flush()
            for i in range(fast, len(body)):
                if self.stop_event.wait(every_ms / 1000.0):
                    return
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
        except OSError:
            pass

    def send_bad_part(self, data, fault, validators):
        """Answers a range request with a 206 that cannot continue the
        file (see the "resume" path)."""
        start = self.range_start()
        body, first, total = data[start:], start, len(data)
        if fault == "wrongstart":
            first = start - 100
            body = data[first:first + len(body)]
        elif fault == "otherversion":
            changed = second_version(data)
            body = changed[start:]
            validators = [(name, etag_of(changed)) if name == "ETag" else
                          (name, value) for name, value in validators]
        elif fault == "otherlastmodified":
            validators = [(name, LAST_MODIFIED[1])
                          if name == "Last-Modified" else (name, value)
                          for name, value in validators]
        elif fault == "othertotal":
            total = len(data) + 10
            body = (data + b"x" * 10)[start:]
        elif fault == "hugetotal":
            total = 100 * 1024 ** 3
        self.send_response(206)
        if fault != "nocontentrange":
            self.send_header("Content-Range", "bytes %d-%d/%d" %
                             (first, first + len(body) - 1, total))
        else:
            body = data
        self.send_validators(validators)
        if fault == "overlong":
            body += b"garbage" * 100
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_padded(self, token, data, lines, every_ms):
        """The file, after `lines` header lines that come one every
        `every_ms` ms; records how many went out."""
        sent = 0
        try:
            self.send_response(200)
            self.flush_headers()
            for i in range(lines):
                if every_ms and self.stop_event.wait(every_ms / 1000.0):
                    return
                if self.client_closed():
                    break
                line = b"X-Pad-%d: " % i
                self.wfile.write(line + b"p" * (98 - len(line)) + b"\r\n")
                self.wfile.flush()
                sent += 1
            if sent == lines:
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
        except OSError:
            pass
        finally:
            self.close_connection = sent < lines
            with open(os.path.join(self.record_dir, token + ".headers"),
                      "a") as f:
                f.write("%d of %d header lines\n" % (sent, lines))

    def client_closed(self):
        """Whether the client has ended its side of the connection."""
        self.connection.setblocking(False)
        try:
            return self.connection.recv(1, socket.MSG_PEEK) == b""
        except BlockingIOError:
            return False
        except OSError:
            return True
        finally:
            self.connection.setblocking(True)

    def send_length(self, value, count):
        """A 200 that says `value` as its Content-Length and sends `count`
        bytes."""
        self.send_response(200)
        if value is not None:
            self.send_header("Content-Length", value)
        self.end_headers()
        self.close_connection = True
        block = b"x" * 65536
        try:
            for at in range(0, count, len(block)):
                self.wfile.write(block[:count - at])
        except OSError:
            pass

    def serve_resume(self, kind, token, data, query):
        kind_of_validators = query.get("v", ["strong"])[0]
        fault = query.get("bad", [None])[0]
        every = "every" in query
        first_validators = validators_of(data, 0, kind_of_validators)
        if (self.first_time(token) or kind == "halves" or
                (every and "Range" not in self.headers)):
            if kind == "chunked":
                cut = query.get("cut", [None])[0]
                self.send_chunked(data, first_validators,
                                  None if cut is None else int(cut))
                return
            self.send_half(data, first_validators)
            return
        if (fault and "Range" in self.headers and
                (self.ranged_count(token) == 1 or every)):
            self.send_bad_part(data, fault, first_validators)
            return
        if "change" in query:
            changed = second_version(data)
            self.send_file(changed,
                           validators_of(changed, 1, kind_of_validators),
                           honour_if_range="ignoreifrange" not in query)
            return
        self.send_file(data, first_validators,
                       honour_if_range="ignoreifrange" not in query)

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
            if not self.record(token):
                return
            self.send_response(code)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        token = segments[1]
        if not self.record(token):
            return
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
        if kind == "length":
            query = urllib.parse.parse_qs(url.query)
            self.send_length(query.get("value", [None])[0],
                             int(query["send"][0]))
            return
        if kind == "redirect":
            to = urllib.parse.parse_qs(url.query).get("to", [""])[0]
            self.send_response(302)
            self.send_header("Location", to)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        try:
            data = self.read_file(segments[-1])
        except (IndexError, OSError):
            self.send_error(404)
            return
        query = urllib.parse.parse_qs(url.query)
        if kind in ("resume", "halves", "chunked"):
            self.serve_resume(kind, token, data, query)
            return
        if kind == "creep":
            start = self.range_start()
            self.send_head(data, start, validators_of(data, 0))
            self.wfile.write(data[start:start + int(query["step"][0])])
            self.close_connection = True
            return
        if kind == "headers":
            if "busy" in query and self.first_time(token):
                self.send_response(503)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_padded(token, data, int(query["lines"][0]),
                             int(query.get("every_ms", ["0"])[0]))
            return
        if kind == "trickle":
            self.send_trickle(data, int(query["fast"][0]),
                              int(query["count"][0]),
                              int(query["every_ms"][0]))
            return
        validators = validators_of(data, 0)
        if (kind in ("reset", "norange", "truncate") and
                self.first_time(token)):
            self.send_half(data, validators)
            if kind == "truncate":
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
        self.send_file(data, validators, honour_range=(kind != "norange"))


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
