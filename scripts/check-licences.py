#!/usr/bin/python3
"""Fails when a binary package's copyright file leaves out a library that is
compiled into it. The build's dependency files (*.o.d) name every header a
compile read, and the link commands every static library; dpkg names the
Debian package of each. A package with a shared library is linked or loaded
at run time; what comes from one without (header-only libraries such as
CLI11, nlohmann-json and pybind11) is compiled in. Each of these must be
named in the copyright file, and the licences its own copyright file gives
for the headers read must have License paragraphs there.

Usage: check-licences.py BUILD_DIR COPYRIGHT...
"""
import fnmatch
import glob
import os
import re
import subprocess
import sys

# The kernel's user-space headers: declarations and constants under the
# Linux-syscall-note, by which a program using them is not a derived work.
NOT_COMPILED_IN = {"linux-libc-dev": "Linux-syscall-note"}


def depfile_paths(build):
    paths = set()
    for depfile in glob.glob(os.path.join(build, "**", "*.o.d"), recursive=True):
        with open(depfile, encoding="utf-8") as f:
            text = f.read().replace("\\\n", " ")
        for line in text.splitlines():
            _, _, deps = line.partition(": ")
            paths.update(p for p in deps.split() if p.startswith("/usr/"))
    for link in glob.glob(os.path.join(build, "**", "link.txt"), recursive=True):
        with open(link, encoding="utf-8") as f:
            paths.update(p for p in f.read().split() if p.startswith("/usr/") and p.endswith(".a"))
    return paths


def owners(paths):
    """Debian package -> the files of it the build read."""
    result = subprocess.run(["dpkg-query", "-S", *sorted(paths)], capture_output=True, text=True)
    found, owned = {}, set()
    for line in result.stdout.splitlines():
        names, _, path = line.partition(": ")
        for name in names.split(", "):
            found.setdefault(name.split(":")[0], set()).add(path)
        owned.add(path)
    return found, sorted(set(paths) - owned)


def has_shared_library(package):
    files = subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True).stdout
    return re.search(r"\.so(\.[0-9.]+)?$", files, re.M) is not None


def dep5_licences(package, files):
    """The licences the package's own machine-readable copyright file gives
    the files read: the last Files paragraph that matches wins."""
    path = f"/usr/share/doc/{package}/copyright"
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None
    if not text.startswith("Format:"):
        return None
    paragraphs = []
    for block in re.split(r"\n\s*\n", text):
        patterns = re.search(r"^Files:(.*(?:\n[ \t].*)*)", block, re.M)
        licence = re.search(r"^License: *(\S+)", block, re.M)
        if patterns and licence:
            paragraphs.append((patterns.group(1).split(), licence.group(1)))
    licences = set()
    for file in files:
        chosen = None
        for patterns, licence in paragraphs:
            # Upstream paths (include/x.h) against installed ones (/usr/include/x.h).
            if any(fnmatch.fnmatch(file, "*/" + p) or p == "*" for p in patterns):
                chosen = licence
        if chosen is None:
            return None
        licences.add(chosen)
    return licences


def licensecheck_licences(files):
    out = subprocess.run(["licensecheck", "--shortname-scheme=debian", *sorted(files)],
                         capture_output=True, text=True, check=True).stdout
    return {re.sub(r"^.*: ", "", line) for line in out.splitlines()} - {"UNKNOWN"}


def main():
    build, copyrights = sys.argv[1], sys.argv[2:]
    found, unowned = owners(depfile_paths(build))
    problems = [f"{path} is compiled in from no Debian package" for path in unowned]
    compiled_in = {}
    for package, files in sorted(found.items()):
        if package in NOT_COMPILED_IN or has_shared_library(package):
            continue
        licences = dep5_licences(package, files) or licensecheck_licences(files)
        if not licences:
            problems.append(f"{package}: no licence found for its headers")
        compiled_in[package] = licences
    for copyright in copyrights:
        with open(copyright, encoding="utf-8") as f:
            text = f.read()
        named = {n.lower() for n in re.findall(r"^License: *(\S+) *$", text, re.M)}
        for package, licences in compiled_in.items():
            if not re.search(rf"\b{re.escape(package)}\b", text):
                problems.append(f"{copyright}: {package} is compiled in but not named")
            for licence in sorted(licences):
                if licence.lower() not in named:
                    problems.append(f"{copyright}: {package} is compiled in under {licence}, "
                                    "which has no License paragraph")
    for problem in problems:
        print(f"check-licences: {problem}", file=sys.stderr)
    if not compiled_in:
        problems.append("no compiled-in library found: are the dependency files there?")
        print("check-licences: no compiled-in library found in the dependency files", file=sys.stderr)
    else:
        print("check-licences: compiled in and named: " +
              ", ".join(f"{p} ({' '.join(sorted(l))})" for p, l in compiled_in.items()))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
