#!/usr/bin/env python3
"""Runs a command beside a python test server of its own; runs on the host.

  with_test_server.py <server script> <folder> [server options...] -- <command...>

Starts the server (test_server_ctl.sh's options: --port-file, --pid-file,
--record-dir, plus the given ones) in a fresh folder under <folder>, runs the
command with the server's port in TEST_SERVER_PORT and its folder in
TEST_SERVER_DIR, then stops the server and exits with the command's status.
Every CTest entry that runs through it, and every repetition of the entry,
has a server of its own for exactly as long as it runs: nothing is shared,
and a fixture's clean-up cannot stop the server under another entry. The
server ends with this process even when this one is killed (a CTest time-out).
The folder is removed after a success and kept after a failure.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_PDEATHSIG = 1
START_TIMEOUT_S = 30
STOP_TIMEOUT_S = 10
# The server is stopped by this runner; its own time limit is only a
# backstop for a runner that could not stop it.
LIFETIME_S = 24 * 3600


def end_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def main(argv):
    if "--" not in argv or argv.index("--") < 2 or argv.index("--") == len(argv) - 1:
        sys.stderr.write(__doc__)
        return 2
    split = argv.index("--")
    script, folder = argv[0], argv[1]
    options, command = argv[2:split], argv[split + 1:]
    os.makedirs(folder, exist_ok=True)
    run_dir = tempfile.mkdtemp(prefix="run.", dir=folder)
    port_file = os.path.join(run_dir, "port")
    with open(os.path.join(run_dir, "server.log"), "wb") as log:
        server = subprocess.Popen(
            [sys.executable, script, "--port-file", port_file,
             "--pid-file", os.path.join(run_dir, "pid"),
             "--record-dir", os.path.join(run_dir, "records"),
             "--lifetime", str(LIFETIME_S)] + options,
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            preexec_fn=end_with_parent)
    try:
        deadline = time.monotonic() + START_TIMEOUT_S
        while not os.path.exists(port_file):
            if server.poll() is not None or time.monotonic() > deadline:
                sys.stderr.write("the test server did not start; see %s\n" %
                                 os.path.join(run_dir, "server.log"))
                return 1
            time.sleep(0.05)
        with open(port_file) as f:
            port = f.read().strip()
        environment = dict(os.environ, TEST_SERVER_PORT=port,
                           TEST_SERVER_DIR=run_dir)
        status = subprocess.call(command, env=environment)
    finally:
        server.terminate()
        try:
            server.wait(STOP_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    if status == 0:
        shutil.rmtree(run_dir, ignore_errors=True)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
