"""Wall-clock times and peak private memory of benchmarked processes.

Peak private memory is the highest RssAnon + VmSwap of a process in /proc:
Wine reports PrivateUsage as 0 and PeakPagefileUsage as the current value."""
import os
import re
import subprocess
import threading
import time

MB = 1 << 20


def _read_status(pid):
    """The fields of /proc/<pid>/status, or None once the process is gone
    (a zombie counts as gone)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
    except OSError:
        return None
    return None if fields.get("State", "").strip().startswith("Z") else fields


def _private_bytes(fields):
    return sum(int(fields[name].split()[0]) * 1024
               for name in ("RssAnon", "VmSwap") if name in fields)


def read_private_bytes(pid):
    """RssAnon + VmSwap of |pid| in bytes, or None once it is gone."""
    fields = _read_status(pid)
    return None if fields is None else _private_bytes(fields)


def run_measured(command, cwd=None):
    """Runs |command|; returns (seconds, peak private bytes, exit code,
    output). The process is sampled every 2 ms."""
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


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


class ProcessRecord:
    """A watched process: its program (argv[0]), its whole command line,
    its peak private bytes and when it was first and last seen running
    (time.time())."""

    def __init__(self, program, command_line, seen):
        self.program = program
        self.command_line = command_line
        self.peak = 0
        self.first_seen = seen
        self.last_seen = seen
        self.running = True


class WineProcessWatch:
    """Samples, on a thread of its own, every process of one Wine prefix
    whose program (argv[0], the Windows path of its executable) matches a
    pattern, from start() to stop(): new processes are looked for every
    |scan_seconds|, the known ones sampled every |sample_seconds|. A process
    is told from a later one of the same id by its start time."""

    def __init__(self, wineprefix, program_pattern, sample_seconds=0.005,
                 scan_seconds=0.02):
        self.scan_seconds = scan_seconds
        self._prefix_entry = b"WINEPREFIX=" + os.fsencode(wineprefix)
        self._pattern = re.compile(program_pattern)
        self._sample_seconds = sample_seconds
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        self._thread = None
        self._ignored = set()  # (pid, start time) of other processes
        self._watched = {}     # (pid, start time) -> ProcessRecord
        self._alive = 0
        self._last_seen = time.time()

    def start(self):
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def stop(self):
        """Stops sampling; the ProcessRecord of every matching process seen."""
        self._stopping.set()
        self._thread.join()
        return list(self._watched.values())

    def alive(self):
        """How many matching processes ran at the last sample."""
        with self._lock:
            return self._alive

    def last_seen(self):
        """When a matching process was last seen running."""
        with self._lock:
            return self._last_seen

    @staticmethod
    def _identity(pid):
        stat = _read(f"/proc/{pid}/stat")
        if stat is None:
            return None
        # The fields after the command name, which may hold spaces.
        fields = stat[stat.rfind(b")") + 2:].split()
        return (pid, int(fields[19]))

    def _scan(self):
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            key = self._identity(name)
            if key is None or key in self._ignored or key in self._watched:
                continue
            environment = _read(f"/proc/{name}/environ")
            if environment is None:
                continue
            if self._prefix_entry not in environment.split(b"\0"):
                self._ignored.add(key)
                continue
            raw = _read(f"/proc/{name}/cmdline")
            if not raw:
                continue
            argv = [a.decode(errors="replace") for a in raw.rstrip(b"\0").split(b"\0")]
            # Wine's loader execs the Windows process under the same id:
            # a loader is looked at again at the next scan.
            if argv[0].startswith("/") and "wine" in argv[0]:
                continue
            if self._pattern.search(argv[0]):
                self._watched[key] = ProcessRecord(argv[0], " ".join(argv), time.time())
            else:
                self._ignored.add(key)

    def _sample(self):
        alive = 0
        now = time.time()
        for key, record in list(self._watched.items()):
            if not record.running:
                continue
            fields = _read_status(key[0])
            if fields is None or self._identity(key[0]) != key:
                record.running = False
                continue
            alive += 1
            record.peak = max(record.peak, _private_bytes(fields))
            record.last_seen = now
        with self._lock:
            self._alive = alive
            if alive:
                self._last_seen = now

    def _run(self):
        next_scan = 0.0
        while not self._stopping.is_set():
            now = time.monotonic()
            if now >= next_scan:
                self._scan()
                next_scan = now + self.scan_seconds
            self._sample()
            time.sleep(self._sample_seconds)
        self._scan()
        self._sample()


def spread(values, unit, what="pairs"):
    return f"{min(values):.2f}{unit}-{max(values):.2f}{unit} over {len(values)} {what}"
