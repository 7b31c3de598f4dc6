#!/usr/bin/env python3
"""Makes a demo browser package: a 7z archive (one solid BCJ+LZMA2 block) of
the given files, with the "files_list" that names those the installation
copies.
  make_demo_package.py [--base=<7z>] [--list=<file>]
                       <7zz> <strip> <output.7z> <version> <name>=<file>...
With --base the package is a copy of that archive with the given files added
as a block of their own; --list names a file of further names (one a line,
'\\' separators) for "files_list": files the base archive holds.
Programs and libraries are stripped of their symbols, as a release build's.
A file ":<text>" is that text. A name that starts with "+" is not listed (files the installer takes from
the package root, such as the launcher). Every package also carries
resources/en-US.pak, a text naming its version."""
import os
import shutil
import subprocess
import sys

options = {}
arguments = sys.argv[1:]
while arguments and arguments[0].startswith("--"):
    name, _, value = arguments.pop(0)[2:].partition("=")
    options[name] = value
seven_zip, strip, output, version = arguments[:4]
stage = output + ".stage"
shutil.rmtree(stage, ignore_errors=True)
os.makedirs(os.path.join(stage, "resources"))
listed = []
if "list" in options:
    with open(options["list"]) as f:
        listed = [line.strip() for line in f if line.strip()]
for item in arguments[4:]:
    name, _, source = item.partition("=")
    unlisted = name.startswith("+")
    name = name.lstrip("+")
    target = os.path.join(stage, *name.split("\\"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if source.startswith(":"):
        with open(target, "w") as f:
            f.write(source[1:] + "\n")
    else:
        shutil.copyfile(source, target)
        if target.endswith((".exe", ".dll")):
            subprocess.run([strip, "--strip-debug", target], check=True)
    if not unlisted:
        listed.append(name)
pak = "resources\\en-US.pak"
with open(os.path.join(stage, "resources", "en-US.pak"), "w") as f:
    f.write("Brivo demo resources, package %s\n" % version)
listed.append(pak)
with open(os.path.join(stage, "files_list"), "w", newline="") as f:
    f.write("\r\n".join(listed))
if os.path.exists(output):
    os.remove(output)
if "base" in options:
    shutil.copyfile(options["base"], output)
subprocess.run([seven_zip, "a", "-t7z", "-m0=BCJ", "-m1=LZMA2", "-ms=on",
                "-bso0", "-bsp0", os.path.abspath(output), "."],
               cwd=stage, check=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
shutil.rmtree(stage)
