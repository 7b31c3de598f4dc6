#!/usr/bin/env python3
"""Silent-install benchmark: a whole silent installation of the
browser-sized package (the unpack benchmark's solid block of real PE files,
plus a small block with the package's installer, launcher and "files_list")
by an installer that carries it as its payload, against the LZMA SDK's own
extractor (7zdec) unpacking the same package plus Wine's xcopy copying the
unpacked tree into the install folder, under the same Wine. Run by
bench/silent_install_bench.sh, which builds the programs, starts Wine and the
local autoupdate server (statistics and pref-default overrides go there).

A silent run is timed from its start until the last installer process of
the prefix ended (front end, its crash reporter, the backend it starts and
the package's installer.exe that takes over); each runs into a fresh folder.
Its silent uninstall (the uninstall entry's command: the launcher with
/uninstall) is timed too, until its installer processes and its clean-up
batch file have ended, against Wine's cmd deleting the reference's copied
tree (rd /s /q). Each pair runs both, the order alternating. Every installer
process is sampled for its peak private memory (RssAnon + VmSwap) for the
whole run.
"""
import argparse
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
import urllib.request
from datetime import datetime, timezone

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from browser_package import (MB, fail as fail_benchmark, make_package,  # noqa: E402
                             same_contents, tree_summary)
from measure import WineProcessWatch, run_measured, spread  # noqa: E402

BENCHMARK = "silent_install"
RATIO_TARGET = 1.5
# The uninstall sets each file aside, checks its rights and that it is not in
# use before the commit deletes it, and starts three processes and a clean-up
# batch file that waits for them in steps of a second: a plain delete pays for
# none of that.
UNINSTALL_RATIO_TARGET = 2.5
MEMORY_TARGET_MB = 64
VERSION_FOLDER = "38.0.2220.62"
INSTALLER_NAME = "brivo_installer.exe"
# The program of any installer process: the installer's executable or the
# package's.
INSTALLER_PATTERN = r"(?i)\\(brivo_installer|installer)\.exe$"
RUN_TIMEOUT_SECONDS = 900


def fail(message):
    fail_benchmark(BENCHMARK, message)


def role(process):
    """What an installer process is, from its program and command line."""
    command_line = process.command_line
    if "--crash-reporter-parent-id" in command_line or \
            "--crash-reporter-exception-info" in command_line:
        return "crash reporter"
    if "--backend" in command_line:
        if process.program.lower().endswith(INSTALLER_NAME):
            return "backend (the installer's executable)"
        return "backend (the package's installer.exe)"
    if any(s in command_line for s in ("--version", "--internal-version", "--stream")):
        return "test run of its copy (--version)"
    return "front end"


class Prefix:
    """Paths in the benchmark's Wine prefix: C:\\brivo_bench\\<name>."""

    def __init__(self, wineprefix):
        self.root = os.path.join(wineprefix, "drive_c", "brivo_bench")

    def linux(self, *names):
        return os.path.join(self.root, *names)

    @staticmethod
    def windows(*names):
        return "C:\\brivo_bench\\" + "\\".join(names)


def file_digest(paths):
    digest = hashlib.sha1()
    for path in paths:
        with open(path, "rb") as f:
            for chunk in iter(lambda: f.read(MB), b""):
                digest.update(chunk)
    return digest.hexdigest()[:12]


def make_silent_package(args, base):
    """The base package with the installer's own files added as a block of
    their own (made again only when those files change)."""
    build = args.build
    files = {
        "brivo.exe": f"{build}/test_fixtures/demo_browser/brivo_demo_browser.exe",
        "brivo.dll": f"{build}/test_fixtures/demo_browser/demo_library_v1.dll",
        "installer.exe": f"{build}/test_fixtures/installer_host/package_installer_host.exe",
        "dravmoor_installer_lib.dll":
            f"{build}/desktop/launcher/installer/dravmoor_installer_lib.dll",
        "+launcher.exe": f"{build}/test_fixtures/demo_browser/demo_launcher.exe",
    }
    key = file_digest(files.values())
    name = f"package-{os.path.basename(base.archive)[8:-3]}-{key}.7z"
    archive = os.path.join(args.work, name)
    if os.path.exists(archive):
        return archive
    os.makedirs(args.work, exist_ok=True)
    for old in os.listdir(args.work):
        if old.startswith("package-"):
            os.remove(os.path.join(args.work, old))
    listed = os.path.join(args.work, "base_files_list")
    with open(listed, "w") as f:
        f.write("".join(n.replace(os.sep, "\\") + "\n" for n in base.names))
    partial = archive + ".partial"
    subprocess.run(
        [sys.executable, args.make_demo_package, f"--base={base.archive}",
         f"--list={listed}", args.seven_zip, args.strip, partial, "bench",
         *[f"{n}={p}" for n, p in files.items()]],
        check=True)
    os.rename(partial, archive)
    os.remove(listed)
    return archive


def make_installer(args, prefix, package):
    """The installer executable (the test host sending statistics to the
    local autoupdate server, with the package as its payload) and its
    stripped library beside it, in C:\\brivo_bench\\installers."""
    folder = prefix.linux("installers")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run([args.strip, "--strip-debug", "-o",
                    os.path.join(folder, "dravmoor_installer_lib.dll"),
                    f"{args.build}/desktop/launcher/installer/dravmoor_installer_lib.dll"],
                   check=True)
    output = os.path.join(folder, INSTALLER_NAME)
    host = f"{args.build}/test_fixtures/installer_host/package_installer_host.exe"
    subprocess.run([args.wine, f"{args.build}/test_fixtures/installer_packages/make_installer.exe",
                    "Z:" + os.path.abspath(host).replace("/", "\\"),
                    prefix.windows("installers", INSTALLER_NAME),
                    f"--autoupdate-url={args.autoupdate_url}"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([sys.executable, args.append_payload, output, package, output],
                   check=True)
    return prefix.windows("installers", INSTALLER_NAME)


def expected_installation(seven_zip, package):
    """(files, bytes) of an installed version folder: those that the
    package's "files_list" names."""
    names = subprocess.run([seven_zip, "e", "-so", package, "files_list"],
                           capture_output=True, check=True).stdout.decode()
    listing = subprocess.run([seven_zip, "l", "-slt", package],
                             capture_output=True, text=True, check=True).stdout
    sizes, path = {}, None
    for line in listing.splitlines():
        if line.startswith("Path = "):
            path = line[7:].replace("/", "\\")
        elif line.startswith("Size = ") and path:
            sizes[path] = int(line[7:])
    names = [n for n in names.split("\r\n") if n]
    return len(names), sum(sizes[n] for n in names)


def wait_for_installers(watch, timeout):
    """Waits until no installer process has run for two scans in a row;
    the time the last one was seen, or None after |timeout| seconds."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ended = watch.last_seen()
        if watch.alive() == 0:
            time.sleep(2 * watch.scan_seconds + 0.01)
            if watch.alive() == 0:
                return ended
        time.sleep(0.01)
    return None


class SilentRun:
    """One silent installation: when it started, how long it took, the
    installer processes seen, the installed folder and the statistics it
    sent."""

    def __init__(self, start, seconds, processes, installed, stats):
        self.start = start
        self.seconds = seconds
        self.processes = processes
        self.installed = installed
        self.stats = stats

    def peaks(self):
        """{role: peak private bytes} of its installer processes."""
        peaks = {}
        for record in self.processes:
            peaks[role(record)] = max(peaks.get(role(record), 0), record.peak)
        return peaks

    def unpack_seconds(self):
        fetch = (self.stats.get("fetches") or [{}])[-1]
        if "unpack_start_time" not in fetch or "unpack_end_time" not in fetch:
            return float("nan")
        return stats_time(fetch["unpack_end_time"]) - stats_time(fetch["unpack_start_time"])

    def package_installer_seconds(self):
        """How long the package's installer.exe ran: the copying and the
        machine's changes."""
        spans = [r.last_seen - r.first_seen for r in self.processes
                 if role(r) == "backend (the package's installer.exe)"]
        return sum(spans) if spans else float("nan")

    def timeline(self):
        """The phases of the run, (seconds from its start, what) in order."""
        events = []
        fetch = (self.stats.get("fetches") or [{}])[-1]
        for label, key in (("payload written, unpacking starts", "unpack_start_time"),
                           ("unpacked", "unpack_end_time"),
                           ("package ready", "package_ready_time")):
            if key in fetch:
                events.append((stats_time(fetch[key]) - self.start, label))
        for record in self.processes:
            events.append((record.first_seen - self.start, f"{role(record)} seen"))
            events.append((record.last_seen - self.start, f"{role(record)} last seen"))
        return sorted(events)


def run_silent_install(args, prefix, installer, run):
    """One timed silent installation into a fresh folder."""
    folder = prefix.linux(f"install-{run}")
    shutil.rmtree(folder, ignore_errors=True)
    watch = WineProcessWatch(args.wineprefix, INSTALLER_PATTERN)
    watch.start()
    start = time.time()
    process = subprocess.run(
        [args.wine, installer, "--silent",
         "--installfolder=" + prefix.windows(f"install-{run}", "Brivo"),
         "--allusers=0", "--desktopshortcut=0", "--launchbrivo=0"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    ended = wait_for_installers(watch, RUN_TIMEOUT_SECONDS)
    processes = watch.stop()
    if ended is None:
        fail(f"installer processes still run after {RUN_TIMEOUT_SECONDS} s")
    if process.returncode != 0:
        fail(f"the silent installation failed (exit code {process.returncode}):\n"
             + process.stdout.decode(errors="replace")[-2000:])
    return SilentRun(start, ended - start, processes, os.path.join(folder, "Brivo"),
                     sent_statistics(args))


def uninstall(args, prefix, run):
    """The uninstall entry's command, silently; its seconds until its
    installer processes and its clean-up batch file have ended, or None when
    the installation is still there. Whatever is left of the fresh folder
    goes then."""
    folder = prefix.linux(f"install-{run}")
    batch = os.path.join(folder, "Brivo", "k.bat")
    watch = WineProcessWatch(args.wineprefix, INSTALLER_PATTERN)
    watch.start()
    start = time.time()
    subprocess.run([args.wine, prefix.windows(f"install-{run}", "Brivo", "launcher.exe"),
                    "/uninstall", "--silent", "--enable-installer-stats=0"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ended = wait_for_installers(watch, RUN_TIMEOUT_SECONDS)
    watch.stop()
    deadline = time.time() + 60
    while os.path.exists(batch) and time.time() < deadline:
        time.sleep(0.01)
    if not os.path.exists(batch) and ended is not None:
        ended = max(ended, time.time() - 0.01)
    gone = not os.path.exists(os.path.join(folder, "Brivo", VERSION_FOLDER))
    shutil.rmtree(folder, ignore_errors=True)
    return ended - start if gone and ended is not None else None


def run_reference(args, prefix, package, run):
    """7zdec unpacking the package, then xcopy copying the tree into a fresh
    install folder, then cmd deleting that copy; (7zdec's seconds, xcopy's
    seconds, the deletion's seconds, 7zdec's peak bytes). The folders go once
    their trees were compared."""
    folder = prefix.linux(f"reference-{run}")
    shutil.rmtree(folder, ignore_errors=True)
    unpacked = os.path.join(folder, "unpack")
    os.makedirs(unpacked)
    unpack_seconds, peak, code, output = run_measured(
        [args.wine, args.reference, "x", "Z:" + package.replace("/", "\\")], cwd=unpacked)
    if code != 0:
        fail(f"7zdec failed (exit code {code}):\n{output[-2000:]}")
    copy_seconds, _, code, output = run_measured(
        [args.wine, "xcopy", "/E", "/I", "/Q", "/Y",
         prefix.windows(f"reference-{run}", "unpack"),
         prefix.windows(f"reference-{run}", "Brivo")])
    if code != 0:
        fail(f"xcopy failed (exit code {code}):\n{output[-2000:]}")
    if tree_summary(os.path.join(folder, "Brivo")) != tree_summary(unpacked):
        fail("xcopy copied other files than were unpacked")
    delete_seconds, _, code, output = run_measured(
        [args.wine, "cmd", "/c", "rd", "/s", "/q",
         prefix.windows(f"reference-{run}", "Brivo")], cwd=folder)
    if code != 0 or os.path.exists(os.path.join(folder, "Brivo")):
        fail(f"rd /s /q failed (exit code {code}):\n{output[-2000:]}")
    shutil.rmtree(folder)
    return unpack_seconds, copy_seconds, delete_seconds, peak


def sent_statistics(args):
    """The last statistics document the autoupdate server received."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(args.server_log_url, timeout=10) as reply:
        log = json.load(reply)
    feedback = [r for r in log if r["path"].startswith("/netinstaller/feedback")]
    return json.loads(feedback[-1]["body"]) if feedback else {}


def stats_time(text):
    """A statistics time ("2026-12-12 22:14:36.123", UTC) as a Unix time."""
    return datetime.strptime(text, "%Y-%m-%d %H:%M:%S.%f").replace(
        tzinfo=timezone.utc).timestamp()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the benchmark build folder")
    parser.add_argument("--reference", required=True, help="the LZMA SDK's 7zdec.exe")
    parser.add_argument("--make-demo-package", required=True)
    parser.add_argument("--append-payload", required=True)
    parser.add_argument("--autoupdate-url", required=True)
    parser.add_argument("--server-log-url", required=True)
    parser.add_argument("--seven-zip", default="7zz")
    parser.add_argument("--strip", default="i686-w64-mingw32-strip")
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--wineprefix", default=os.environ.get("WINEPREFIX", ""))
    parser.add_argument("--package-work", required=True,
                        help="the unpack benchmark's folder, where the base package is")
    parser.add_argument("--work", required=True, help="folder for the silent package")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--size-mb", type=int, default=500,
                        help="size of the solid block in MiB")
    args = parser.parse_args()

    base = make_package(BENCHMARK, args.seven_zip, args.wineprefix, args.size_mb,
                        args.package_work)
    package = make_silent_package(args, base)
    expected = expected_installation(args.seven_zip, package)
    prefix = Prefix(args.wineprefix)
    # What an interrupted run left installed goes the proper way first.
    for name in sorted(os.listdir(prefix.root) if os.path.isdir(prefix.root) else []):
        if name.startswith("install-") and os.path.exists(
                prefix.linux(name, "Brivo", "launcher.exe")):
            uninstall(args, prefix, name[len("install-"):])
    shutil.rmtree(prefix.root, ignore_errors=True)
    installer = make_installer(args, prefix, package)
    print(f"package: {os.path.basename(package)}, {len(base.names)} PE files in one "
          f"solid BCJ+LZMA2 block of {base.total / MB:.0f} MiB and the installer's "
          f"files in a second block, {os.path.getsize(package) / MB:.0f} MiB packed; "
          f"{args.pairs} pairs", flush=True)

    print(f"{'pair':>4} {'install s':>10} {'unpack s':>9} {'package installer.exe s':>24}"
          f" {'reference s':>12} {'7zdec s':>8} {'xcopy s':>8} {'ratio':>7}"
          f" {'uninstall s':>12} {'rd s':>6} {'ratio':>7}", flush=True)
    ratios, uninstall_ratios, peaks, reference_peaks, last = [], [], {}, [], None
    for pair in range(args.pairs):
        for name in ["install", "reference"][::1 if pair % 2 == 0 else -1]:
            if name == "install":
                last = run_silent_install(args, prefix, installer, pair)
                version = os.path.join(last.installed, VERSION_FOLDER)
                if tree_summary(version) != expected:
                    fail(f"the installation holds {tree_summary(version)} (files, bytes), "
                         f"not {expected}")
                if pair == 0 and not same_contents(base.stage, version):
                    fail("the installation holds other contents than were packed")
                for process_role, peak in last.peaks().items():
                    peaks.setdefault(process_role, []).append(peak / MB)
                uninstall_seconds = uninstall(args, prefix, pair)
                if uninstall_seconds is None:
                    fail("the silent uninstall left the installation")
            else:
                unpack, copy, delete, peak = run_reference(args, prefix, package, pair)
                reference_peaks.append(peak / MB)
        ratios.append(last.seconds / (unpack + copy))
        uninstall_ratios.append(uninstall_seconds / delete)
        print(f"{pair + 1:>4} {last.seconds:>10.2f} {last.unpack_seconds():>9.2f} "
              f"{last.package_installer_seconds():>24.2f} {unpack + copy:>12.2f} "
              f"{unpack:>8.2f} {copy:>8.2f} {ratios[-1]:>6.2f}x"
              f" {uninstall_seconds:>12.2f} {delete:>6.2f} {uninstall_ratios[-1]:>6.2f}x",
              flush=True)
    print("the last silent run, seconds from its start:")
    for at, label in last.timeline():
        print(f"  {at:7.2f}  {label}")

    median = statistics.median(ratios)
    uninstall_median = statistics.median(uninstall_ratios)
    met = lambda ok: "met" if ok else "not met"
    print(f"silent install / (7zdec + xcopy), same Wine: median {median:.2f}x, "
          f"{spread(ratios, 'x')} (target <= {RATIO_TARGET}x)")
    print(f"silent uninstall / rd /s /q of the same tree, same Wine: median "
          f"{uninstall_median:.2f}x, {spread(uninstall_ratios, 'x')} "
          f"(target <= {UNINSTALL_RATIO_TARGET}x)")
    print(f"peak private memory (RssAnon + VmSwap) of each installer process, "
          f"target < {MEMORY_TARGET_MB} MB; 7zdec of the reference: "
          f"{max(reference_peaks):.1f} MB")
    for process_role, values in sorted(peaks.items()):
        print(f"  {process_role}: {max(values):.1f} MB")
    print(f"BENCH_ROW|{BENCHMARK}|whole silent install of the "
          f"{base.total / MB:.0f} MiB package against 7zdec + xcopy, same Wine|"
          f"{median:.2f}x|<= {RATIO_TARGET}x|{met(median <= RATIO_TARGET)}|"
          f"{spread(ratios, 'x')}")
    print(f"BENCH_ROW|{BENCHMARK}|whole silent uninstall of the {base.total / MB:.0f} MiB "
          f"installation against rd /s /q of the same tree, same Wine|"
          f"{uninstall_median:.2f}x|<= {UNINSTALL_RATIO_TARGET}x|"
          f"{met(uninstall_median <= UNINSTALL_RATIO_TARGET)}|"
          f"{spread(uninstall_ratios, 'x')}")
    for process_role, values in sorted(peaks.items()):
        print(f"BENCH_ROW|{BENCHMARK}|peak private memory: {process_role}|"
              f"{max(values):.1f} MB|< {MEMORY_TARGET_MB} MB|"
              f"{met(max(values) < MEMORY_TARGET_MB)}|"
              f"{min(values):.1f}-{max(values):.1f} MB over {len(values)} runs")
    shutil.rmtree(prefix.root, ignore_errors=True)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
