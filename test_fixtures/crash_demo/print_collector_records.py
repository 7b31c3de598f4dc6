#!/usr/bin/env python3
"""Prints what the local crash collector received for one token.

  print_collector_records.py <record folder> [--wait SECONDS] [--count N]

Waits until N requests are recorded (or the time is up), then prints each
request: its request line, its form parameters, and for the uploaded files
the zipped crash log's first lines or the minidump's header and exception.
"""

import argparse
import io
import os
import struct
import sys
import time
import zipfile

EXCEPTION_STREAM = 6


def requests(folder):
    number = 1
    while os.path.exists(os.path.join(folder, "%d.head" % number)):
        with open(os.path.join(folder, "%d.head" % number)) as f:
            head = f.read()
        parts = {}
        prefix = "%d-" % number
        for name in sorted(os.listdir(folder)):
            if name.startswith(prefix) and not name.endswith(".tmp"):
                with open(os.path.join(folder, name), "rb") as f:
                    parts[name[len(prefix):]] = f.read()
        yield number, head, parts
        number += 1


def describe_minidump(data):
    signature, _, streams, directory = struct.unpack_from("<4sIII", data, 0)
    lines = ["signature %s, %d streams" % (signature.decode(), streams)]
    for i in range(streams):
        kind, size, rva = struct.unpack_from("<III", data, directory + 12 * i)
        if kind == EXCEPTION_STREAM:
            thread, _, code = struct.unpack_from("<III", data, rva)
            lines.append("exception 0x%08X in thread %d" % (code, thread))
    return lines


def describe_log_zip(data, lines=24):
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        names = archive.namelist()
        text = archive.read(names[0]).decode("utf-8", "replace")
    shown = text.replace("\r\n", "\n").split("\n")[:lines]
    return ["zip entries: %s" % ", ".join(names),
            "%s (first %d lines):" % (names[0], len(shown))] + \
        ["  | " + line for line in shown]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--wait", type=float, default=0)
    parser.add_argument("--count", type=int, default=1)
    args = parser.parse_args()

    deadline = time.monotonic() + args.wait
    while (len(list(requests(args.folder))) < args.count and
           time.monotonic() < deadline):
        time.sleep(0.2)

    received = list(requests(args.folder))
    print()
    print("== The local crash collector received %d request(s) ==" %
          len(received))
    for number, head, parts in received:
        print()
        print("%d. %s" % (number, head.splitlines()[0]))
        for line in head.splitlines()[1:]:
            if line.lower().startswith(("user-agent:", "x-brivo-crash-url:")):
                print("   " + line)
        for name, value in parts.items():
            if name == "file":
                print("   file: %d bytes" % len(value))
                for line in describe_log_zip(value):
                    print("     " + line)
            elif name == "upload_file_minidump":
                print("   upload_file_minidump: %d bytes" % len(value))
                for line in describe_minidump(value):
                    print("     " + line)
            else:
                print("   %s = %s" % (name, value.decode("utf-8", "replace")))
    return 0 if len(received) >= args.count else 1


if __name__ == "__main__":
    sys.exit(main())
