#!/usr/bin/env python3
"""Fails when a built file holds the absolute path of a folder of the build
machine (the source or the build folder), as 8-bit or UTF-16LE text, with
'/' or '\\' separators, in any letter case. Such a file differs with the
folder the project is built in: a shipped binary would carry the build
machine's layout, and a test fixture's size and offsets would change with
the checkout's folder.

  check_build_paths.py --folder <folder>... -- <file>...
"""
import os
import re
import sys


def path_patterns(folder):
    """Patterns of |folder| followed by a separator, as a built file may
    spell it."""
    patterns = []
    forms = {folder.rstrip("/"), os.path.realpath(folder).rstrip("/")}
    for form in forms:
        for text in (form + "/", form.replace("/", "\\") + "\\"):
            narrow = re.escape(text.encode("utf-8"))
            wide = re.escape(text.encode("utf-16-le"))
            patterns += [re.compile(narrow, re.IGNORECASE),
                         re.compile(wide, re.IGNORECASE)]
    return patterns


def main(argv):
    if "--" not in argv or argv[0] != "--folder":
        print(__doc__)
        return 2
    split = argv.index("--")
    folders, files = argv[1:split], argv[split + 1:]
    if not folders or not files:
        print(__doc__)
        return 2
    patterns = [p for folder in folders for p in path_patterns(folder)]
    failed = False
    for name in files:
        with open(name, "rb") as file:
            data = file.read()
        found = sum(len(p.findall(data)) for p in patterns)
        if found:
            print(f"{name}: holds the build machine's folder {found} times")
            failed = True
        else:
            print(f"{name}: no path of the build machine")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
