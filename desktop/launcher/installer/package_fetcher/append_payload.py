#!/usr/bin/env python3
"""append_payload.py <input> <payload file> <output> [alignment[:remainder]]:
the input, then "QZT", the payload and its length as a little-endian uint32.
With an alignment, zero bytes before the marker make the output's length a
multiple of it (or leave |remainder| bytes over), so that a signer appends
its certificate table right after the length field instead of after padding
(or after alignment - remainder bytes of padding)."""
import struct
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()
with open(sys.argv[2], "rb") as f:
    payload = f.read()
alignment, _, remainder = (sys.argv[4] if len(sys.argv) > 4 else "1").partition(":")
alignment = int(alignment)
remainder = int(remainder or 0)
tail = b"QZT" + payload + struct.pack("<I", len(payload))
data += b"\0" * ((remainder - len(data) - len(tail)) % alignment)
with open(sys.argv[3], "wb") as f:
    f.write(data + tail)
