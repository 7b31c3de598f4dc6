"""The browser-sized package of the unpack and silent-install benchmarks: real
PE files (the Wine prefix's own, then mingw's) in one solid BCJ+LZMA2 block
of about --size-mb MiB, made once and kept in the work folder."""
import hashlib
import os
import shutil
import subprocess
import sys

MB = 1 << 20
COMPRESS_SWITCHES = ["-m0=BCJ", "-m1=LZMA2:d=64m", "-mx=9", "-ms=on"]
PE_SUFFIXES = (".dll", ".exe", ".sys", ".drv", ".ocx", ".cpl", ".acm",
               ".ax", ".tlb", ".dll16", ".exe16", ".drv16", ".vxd", ".mod")


def fail(benchmark, message):
    """Ends the benchmark with a row that says why."""
    print(message, file=sys.stderr)
    print(f"BENCH_ROW|{benchmark}|{benchmark} benchmark|failed|-|not met|"
          f"{message.splitlines()[0]}", flush=True)
    sys.exit(1)


def is_pe_file(path):
    try:
        with open(path, "rb") as f:
            header = f.read(64)
            if len(header) < 64 or header[:2] != b"MZ":
                return False
            f.seek(int.from_bytes(header[60:64], "little"))
            return f.read(4) == b"PE\0\0"
    except OSError:
        return False


def collect_pe_files(roots, target_bytes):
    """(source path, path in the package) of real PE files, sorted, until
    their sizes reach |target_bytes| (all of them when they do not)."""
    chosen, total, seen = [], 0, set()
    for label, root in roots:
        if not os.path.isdir(root):
            continue
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if (not name.lower().endswith(PE_SUFFIXES) or
                        os.path.islink(path) or not is_pe_file(path)):
                    continue
                relative = os.path.join(label, os.path.relpath(path, root))
                if relative.lower() in seen:
                    continue
                seen.add(relative.lower())
                chosen.append((path, relative))
                total += os.path.getsize(path)
                if total >= target_bytes:
                    return chosen, total
    return chosen, total


def link_or_copy(source, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def block_summary(seven_zip, archive):
    """The "Blocks" values and the set of methods that 7zz lists."""
    listing = subprocess.run([seven_zip, "l", "-slt", archive],
                             capture_output=True, text=True, check=True).stdout
    blocks = [line.split("=", 1)[1].strip() for line in listing.splitlines()
              if line.startswith("Blocks = ")]
    methods = {line.split("=", 1)[1].strip() for line in listing.splitlines()
               if line.startswith("Method = ") and line.split("=", 1)[1].strip()}
    return blocks, methods


class Package:
    """The archive, the staged tree it was made from (hard links; what the
    unpacked trees are compared with), its files' paths inside the package
    and their total size."""

    def __init__(self, archive, stage, names, total):
        self.archive = archive
        self.stage = stage
        self.names = names
        self.total = total


def make_package(benchmark, seven_zip, wineprefix, size_mb, work):
    """Builds the package in |work|, or reuses the one made from the same
    files before; fails |benchmark| when it cannot."""
    roots = [("windows", os.path.join(wineprefix, "drive_c", "windows")),
             ("mingw", "/usr/i686-w64-mingw32/lib")]
    files, total = collect_pe_files(roots, size_mb * MB)
    if not files:
        fail(benchmark, "no PE files found under " + ", ".join(r for _, r in roots))
    key = hashlib.sha1()
    for source, relative in files:
        key.update(f"{relative}|{os.path.getsize(source)}\n".encode())
    key.update(" ".join(COMPRESS_SWITCHES).encode())
    os.makedirs(work, exist_ok=True)
    archive = os.path.join(work, f"package-{key.hexdigest()[:12]}.7z")
    stage = os.path.join(work, "stage")
    shutil.rmtree(stage, ignore_errors=True)
    for source, relative in files:
        link_or_copy(source, os.path.join(stage, relative))
    if not os.path.exists(archive):
        for old in os.listdir(work):
            if old.startswith("package-"):
                os.remove(os.path.join(work, old))
        print(f"making the package: {len(files)} PE files, {total / MB:.0f} MB "
              "(once; kept for later runs)", flush=True)
        partial = archive + ".partial"
        if os.path.exists(partial):
            os.remove(partial)
        subprocess.run([seven_zip, "a", "-t7z", *COMPRESS_SWITCHES,
                        "-bso0", "-bsp0", partial,
                        *sorted({r.split(os.sep)[0] for _, r in files})],
                       cwd=stage, check=True)
        os.rename(partial, archive)
    blocks, methods = block_summary(seven_zip, archive)
    if blocks != ["1"] or not all("BCJ" in m and "LZMA2" in m for m in methods):
        fail(benchmark, f"the package is not one solid BCJ+LZMA2 block: blocks "
                        f"{blocks}, methods {sorted(methods)}")
    return Package(archive, stage, [r for _, r in files], total)


def tree_summary(folder):
    """(number of files, total bytes) under |folder|."""
    count, total = 0, 0
    for root, _, files in os.walk(folder):
        for name in files:
            count += 1
            total += os.path.getsize(os.path.join(root, name))
    return count, total


def same_contents(stage, folder):
    """Whether every file under |stage| is in |folder| with the same bytes."""
    for root, _, files in os.walk(stage):
        for name in files:
            expected = os.path.join(root, name)
            actual = os.path.join(folder, os.path.relpath(expected, stage))
            if not os.path.isfile(actual):
                return False
            with open(expected, "rb") as a, open(actual, "rb") as b:
                while True:
                    chunk = a.read(MB)
                    if chunk != b.read(len(chunk) or 1):
                        return False
                    if not chunk:
                        break
    return True


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")
