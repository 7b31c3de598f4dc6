#!/usr/bin/env python3
"""Makes the 7z test archives: make_test_archives.py <7zz> <output folder>."""
import os
import shutil
import struct
import subprocess
import sys
import zlib

seven_zip, out = sys.argv[1], sys.argv[2]
work = os.path.join(out, "work")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ, LC_ALL="C.UTF-8")
MTIME = 981173106  # 2001-02-03 04:05:06 UTC


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (MTIME, MTIME))


def archive(name, folder, entries, *switches):
    target = os.path.join(out, name)
    if os.path.exists(target):
        os.remove(target)
    subprocess.run([seven_zip, "a", "-bso0", "-bsp0", *switches, target,
                    *entries], cwd=folder, env=env, check=True)
    with open(target, "rb") as f:
        return f.read()


def fix_checksums(data):
    """Recomputes the next header's CRC and the start header's CRC."""
    next_offset, next_size = struct.unpack_from("<QQ", data, 12)
    header = data[32 + next_offset:32 + next_offset + next_size]
    struct.pack_into("<I", data, 28, zlib.crc32(header) & 0xFFFFFFFF)
    struct.pack_into("<I", data, 8, zlib.crc32(bytes(data[12:32])) & 0xFFFFFFFF)


# LZMA2 archive with a nested folder, an empty file, an empty folder and a
# non-ASCII name.
tree = os.path.join(work, "tree")
write(os.path.join(tree, "top.txt"), b"top level\n")
write(os.path.join(tree, "dir", "sub", "nested.txt"), b"nested file\n" * 100)
write(os.path.join(tree, "dir", "second.txt"), b"second\n")
write(os.path.join(tree, "empty.txt"), b"")
write(os.path.join(tree, "na\u00efve \u00fc\u4e2d.txt"), b"unicode\n")
os.makedirs(os.path.join(tree, "emptydir"))
os.utime(os.path.join(tree, "emptydir"), (MTIME, MTIME))
good = archive("tree.7z", tree, ["."], "-m0=LZMA2")

# No stored modification times.
archive("no_mtime.7z", tree, ["top.txt"], "-mtm=off")

# x86 code through the BCJ filter.
code = bytearray()
for i in range(20000):
    code += b"\xe8" + struct.pack("<i", i * 7 - 5000) + b"\x90\x55\x8b\xec"
write(os.path.join(out, "bcj_source.bin"), bytes(code))
bcj_folder = os.path.join(work, "bcj")
write(os.path.join(bcj_folder, "code.bin"), bytes(code))
archive("bcj.7z", bcj_folder, ["code.bin"], "-mf=BCJ", "-m0=LZMA")

# Broken copies of the tree archive.
with open(os.path.join(out, "truncated.7z"), "wb") as f:
    f.write(good[: len(good) // 2])
corrupt = bytearray(good)
corrupt[40] ^= 0xFF  # Inside the packed data, after the 32-byte start header.
with open(os.path.join(out, "corrupt.7z"), "wb") as f:
    f.write(bytes(corrupt))

# Archives whose second entry would land outside the target folder. 7zz does
# not store such names, so a placeholder of the same length is patched in an
# uncompressed header and the header checksums are recomputed.
placeholder = "aaaevil.txt"
evil = os.path.join(work, "evil")
write(os.path.join(evil, "safe.txt"), b"safe\n")
write(os.path.join(evil, placeholder), b"evil\n")
for index, name in enumerate(["../evil.txt", "..\\evil.txt", "C:\\evil.txt",
                              "/a/evil.txt", "dir/CON.txt", "x/..\\..\\e.t"]):
    assert len(name) == len(placeholder)
    data = bytearray(archive("evil%d.7z" % index, evil,
                             ["safe.txt", placeholder], "-mhc=off", "-mx=0"))
    old = placeholder.encode("utf-16-le")
    at = data.index(old)
    data[at:at + len(old)] = name.encode("utf-16-le")
    fix_checksums(data)
    with open(os.path.join(out, "evil%d.7z" % index), "wb") as f:
        f.write(bytes(data))

# Seeds of the fuzz test: small archives whose headers are stored
# uncompressed, so that damage to them reaches the header parser.
archive("fuzz_tree.7z", tree, ["."], "-m0=LZMA2", "-mhc=off")
archive("fuzz_stored.7z", tree, ["."], "-mx=0", "-mhc=off")
write(os.path.join(work, "bcj_small", "code.bin"), bytes(code[:1800]))
archive("fuzz_bcj.7z", os.path.join(work, "bcj_small"), ["code.bin"],
        "-mf=BCJ", "-m0=LZMA", "-mhc=off")

# No file-names table (optional in the format): the names property's id
# becomes that of the padding property, which readers skip.
data = bytearray(archive("no_names.7z", evil, ["safe.txt", placeholder],
                         "-mhc=off", "-mx=0"))
at = min(data.index(name.encode("utf-16-le")) for name in
         ["safe.txt", placeholder])  # The first name.
K_NAME, K_DUMMY = 0x11, 0x19
assert data[at - 1] == 0 and data[at - 3] == K_NAME  # id, size, external
data[at - 3] = K_DUMMY
fix_checksums(data)
with open(os.path.join(out, "no_names.7z"), "wb") as f:
    f.write(bytes(data))

shutil.rmtree(work)
