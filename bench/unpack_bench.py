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
import os
import shutil
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from browser_package import (MB, fail as fail_benchmark, make_package,  # noqa: E402
                             same_contents, tree_summary, windows_path)
from measure import run_measured, spread  # noqa: E402

RATIO_TARGET = 1.1
MEMORY_TARGET_MB = 64


def fail(message):
    fail_benchmark("unpack", message)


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
    package = make_package("unpack", args.seven_zip, args.wineprefix,
                           args.size_mb, args.work)
    archive, stage = package.archive, package.stage
    file_count, block_bytes = len(package.names), package.total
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
    sys.stdout.flush()


if __name__ == "__main__":
    main()
