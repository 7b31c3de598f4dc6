#!/usr/bin/env python3
"""Fails when a shipped binary (or its split debug information) holds the
name of a test-only environment variable or test seam (or any name with a
test-only prefix), as 8-bit or UTF-16LE text: what `strings` and
`strings -el` would show.

  check_test_names.py <binary>...
"""
import re
import sys

# Every test-only variable's name starts so: the test seams' (BRIVO_TEST_),
# the stand-in programs' (BRIVO_FAKE_) and the local crash collector's; and
# the installer's process-wide test seams, which name their symbols; and the
# legacy downloader's test exports.
PREFIXES = ("BRIVO_TEST_", "BRIVO_FAKE_", "BRIVO_CRASH_COLLECTOR_URL",
            "ScopedOperationFaultInjector", "ScopedTransactionRecordKill",
            "ScopedFullDiskForTesting", "g_full_disk_for_testing",
            "ScopedDrivesForTesting", "g_drives_for_testing",
            "ScopedWriteFaultForTesting", "g_write_fault",
            "ScopedUserAdminForTesting", "g_user_admin_for_testing",
            "ScopedTaskSchedulerFactoryForTesting",
            "SetBackendObserverForTesting", "g_test_observer",
            "ScopedWininetTimeScaleForTesting",
            "g_wininet_time_scale_for_testing",
            "ScopedWininetReadFileForTesting",
            "g_wininet_read_file_for_testing",
            "SetTestOverridesForTesting", "SetTestBoundsForTesting")
NAME = "[A-Za-z0-9_]*"


def found_names(data):
    names = set()
    for prefix in PREFIXES:
        for match in re.finditer((prefix + NAME).encode("ascii"), data):
            names.add(match.group().decode("ascii"))
        wide = "".join(c + "\0" for c in prefix).encode("ascii")
        for match in re.finditer(re.escape(wide) + b"(?:[A-Za-z0-9_]\0)*",
                                 data):
            names.add(match.group().decode("utf-16-le"))
    return names


def main(binaries):
    if not binaries:
        print(__doc__)
        return 2
    failed = False
    for binary in binaries:
        with open(binary, "rb") as file:
            names = found_names(file.read())
        for name in sorted(names):
            print(f"{binary}: holds the test-only name {name}")
            failed = True
        if not names:
            print(f"{binary}: no test-only names")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
