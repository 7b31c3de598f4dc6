#!/usr/bin/env python3
"""Unpack benchmark: the installer's 7z extractor against the LZMA SDK's own
extractor under the same Wine and against native 7zz, on a browser-sized
package of real PE files in one solid LZMA2+BCJ block. Run by
bench/unpack_bench.sh, which builds the programs and starts Wine.

Times are wall-clock times of whole processes (a Wine process starts in about
0.1 s, a run takes seconds); each pair runs the extractors back to back, the
order rotating from pair to pair. Peak private memory is the highest
RssAnon + VmSwap of the process in /proc, sampled every 2 ms: Wine reports
PrivateUsage as 0 and PeakPagefileUsage as the current value.
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

MB = 1 << 20
RATIO_TARGET = 1.1
MEMORY_TARGET_MB = 64
PE_SUFFIXES = (".dll", ".exe", ".sys", ".drv", ".ocx", ".cpl", ".acm",
               ".ax", ".tlb", ".dll16", ".exe16", ".drv16", ".vxd", ".mod")


def fail(message):
    """Ends the benchmark with a row that says why."""
    print(message, file=sys.stderr)
    print(f"BENCH_ROW|unpack|unpack benchmark|failed|-|not met|{message.splitlines()[0]}",
          flush=True)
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
    listing = subprocess.run([seven_zip, "l", "-slt", archive],
                             capture_output=True, text=True, check=True).stdout
    blocks = [line.split("=", 1)[1].strip() for line in listing.splitlines()
              if line.startswith("Blocks = ")]
    methods = {line.split("=", 1)[1].strip() for line in listing.splitlines()
               if line.startswith("Method = ") and line.split("=", 1)[1].strip()}
    return blocks, methods


def make_package(args, work):
    """Builds (or reuses) the package; returns (archive, staged folder,
    number of files, bytes)."""
    roots = [("windows", os.path.join(args.wineprefix, "drive_c", "windows")),
             ("mingw", "/usr/i686-w64-mingw32/lib")]
    files, total = collect_pe_files(roots, args.size_mb * MB)
    if not files:
        fail("no PE files found under " + ", ".join(r for _, r in roots))
    key = hashlib.sha1()
    for source, relative in files:
        key.update(f"{relative}|{os.path.getsize(source)}\n".encode())
    key.update(" ".join(args.compress_switches).encode())
    archive = os.path.join(work, f"package-{key.hexdigest()[:12]}.7z")
    stage = os.path.join(work, "stage")
    # The staged tree is what the unpacked trees are compared with.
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
        subprocess.run([args.seven_zip, "a", "-t7z", *args.compress_switches,
                        "-bso0", "-bsp0", partial,
                        *sorted({r.split(os.sep)[0] for _, r in files})],
                       cwd=stage, check=True)
        os.rename(partial, archive)
    blocks, methods = block_summary(args.seven_zip, archive)
    if blocks != ["1"] or not all("BCJ" in m and "LZMA2" in m for m in methods):
        fail(f"the package is not one solid BCJ+LZMA2 block: blocks {blocks}, "
                 f"methods {sorted(methods)}")
    return archive, stage, len(files), total


def read_private_bytes(pid):
    """RssAnon + VmSwap of |pid| in bytes, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
    except OSError:
        return None
    value = 0
    for name in ("RssAnon", "VmSwap"):
        if name in fields:
            value += int(fields[name].split()[0]) * 1024
    return value


def run_measured(command, cwd=None):
    """Runs |command|; returns (seconds, peak private bytes, exit code,
    output). Reusable for any process that the benchmark watches."""
    start = time.monotonic()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    peak = [0]

    def sample():
        while process.poll() is None:
            value = read_private_bytes(process.pid)
            if value is not None:
                peak[0] = max(peak[0], value)
            time.sleep(0.002)

    sampler = threading.Thread(target=sample)
    sampler.start()
    output = process.stdout.read()
    process.wait()
    seconds = time.monotonic() - start
    sampler.join()
    return seconds, peak[0], process.returncode, output.decode(errors="replace")


def tree_summary(folder):
    count, total = 0, 0
    for root, _, files in os.walk(folder):
        for name in files:
            count += 1
            total += os.path.getsize(os.path.join(root, name))
    return count, total


def same_contents(stage, folder):
    for root, _, files in os.walk(stage):
        for name in files:
            expected = os.path.join(root, name)
            actual = os.path.join(folder, os.path.relpath(expected, stage))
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


def spread(values, unit):
    return f"{min(values):.2f}{unit}-{max(values):.2f}{unit} over {len(values)} pairs"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--extractor", required=True, help="unpack_extractor.exe")
    parser.add_argument("--reference", required=True, help="the LZMA SDK's 7zdec.exe")
    parser.add_argument("--seven-zip", default="7zz")
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--wineprefix", default=os.environ.get("WINEPREFIX", ""))
    parser.add_argument("--work", required=True, help="folder for package and output")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--size-mb", type=int, default=500,
                        help="size of the solid block in MiB")
    args = parser.parse_args()
    args.compress_switches = ["-m0=BCJ", "-m1=LZMA2:d=64m", "-mx=9", "-ms=on"]
    os.makedirs(args.work, exist_ok=True)

    archive, stage, file_count, block_bytes = make_package(args, args.work)
    print(f"package: {os.path.basename(archive)}, {file_count} PE files, one solid "
          f"BCJ+LZMA2 block of {block_bytes / MB:.0f} MiB, "
          f"{os.path.getsize(archive) / MB:.0f} MiB packed", flush=True)

    out = os.path.join(args.work, "out")
    extractors = {
        "ours": lambda: [args.wine, args.extractor, windows_path(archive),
                         windows_path(out)],
        "sdk": lambda: [args.wine, args.reference, "x", windows_path(archive)],
        "7zz": lambda: [args.seven_zip, "x", "-mmt=1", "-y", "-bso0", "-bsp0",
                        "-o" + out, archive],
    }
    names = list(extractors)
    times = {name: [] for name in names}
    peaks = {name: [] for name in names}
    print(f"{'pair':>4} " + " ".join(f"{n + ' s':>9} {n + ' MB':>9}" for n in names),
          flush=True)
    for pair in range(args.pairs):
        order = names[pair % len(names):] + names[:pair % len(names)]
        for name in order:
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            seconds, peak, code, output = run_measured(extractors[name](), cwd=out)
            summary = tree_summary(out)
            if code != 0 or summary != (file_count, block_bytes):
                fail(f"{name} failed (exit code {code}, {summary[0]} files, "
                         f"{summary[1]} bytes):\n{output[-2000:]}")
            if pair == 0 and not same_contents(stage, out):
                fail(f"{name} unpacked other contents than were packed")
            times[name].append(seconds)
            peaks[name].append(peak / MB)
        print(f"{pair + 1:>4} " + " ".join(
            f"{times[n][-1]:>9.2f} {peaks[n][-1]:>9.1f}" for n in names), flush=True)
    shutil.rmtree(out, ignore_errors=True)

    against_sdk = [o / s for o, s in zip(times["ours"], times["sdk"])]
    against_7zz = [o / s for o, s in zip(times["ours"], times["7zz"])]
    sdk_median = statistics.median(against_sdk)
    peak_ours = max(peaks["ours"])
    print(f"ours / LZMA SDK 7zdec (same Wine): median {sdk_median:.2f}x, "
          f"{spread(against_sdk, 'x')} (target <= {RATIO_TARGET}x)")
    print(f"ours / native 7zz x -mmt=1: median {statistics.median(against_7zz):.2f}x, "
          f"{spread(against_7zz, 'x')}")
    print(f"peak private memory (RssAnon + VmSwap): ours {peak_ours:.1f} MB, "
          f"7zdec {max(peaks['sdk']):.1f} MB, 7zz {max(peaks['7zz']):.1f} MB "
          f"(target for ours < {MEMORY_TARGET_MB} MB)", flush=True)

    block = f"{block_bytes / MB:.0f} MiB solid block"
    met = lambda ok: "met" if ok else "not met"
    print(f"BENCH_ROW|unpack|{block}: time against LZMA SDK 7zdec, same Wine|"
          f"{sdk_median:.2f}x|<= {RATIO_TARGET}x|{met(sdk_median <= RATIO_TARGET)}|"
          f"{spread(against_sdk, 'x')}")
    print(f"BENCH_ROW|unpack|{block}: time against native 7zz x -mmt=1|"
          f"{statistics.median(against_7zz):.2f}x|-|-|{spread(against_7zz, 'x')}")
    print(f"BENCH_ROW|unpack|peak private memory of the extracting process|"
          f"{peak_ours:.1f} MB|< {MEMORY_TARGET_MB} MB|"
          f"{met(peak_ours < MEMORY_TARGET_MB)}|"
          f"{min(peaks['ours']):.1f}-{peak_ours:.1f} MB over {len(peaks['ours'])} runs")
    # The whole silent install (from the silent-install issue) goes here once
    # the silent installer exists: its time against the unpack alone and the
    # peak private memory of each installer process, measured with
    # run_measured() like the extractors above.
    sys.stdout.flush()


if __name__ == "__main__":
    main()
