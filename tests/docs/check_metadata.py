#!/usr/bin/python3
"""Checks CITATION.cff and codemeta.json at the top of the source: both parse
(YAML, JSON), carry what citing needs, and give the program's version and
home page; codemeta.json names every library the build looks for. The
AppStream metainfo and the Debian files give the same version and addresses.

Usage: check_metadata.py SOURCE_DIR VERSION HOMEPAGE BUG_URL
"""
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

import yaml

# CMake's package names and how codemeta.json's softwareRequirements name
# them. A library the build starts to look for is added to both.
REQUIREMENTS = {
    "Qt6": "Qt 6",
    "QCustomPlotQt6": "QCustomPlot",
    "Cups": "CUPS",
    "CLI11": "CLI11",
    "nlohmann_json": "nlohmann-json",
    "netCDF": "NetCDF",
    "Python3": "Python 3",
    "pybind11": "pybind11",
}
# Threads is part of the C library; Git only names the commit of a development build.
NOT_REQUIREMENTS = {"Threads", "Git"}


def cmake_packages(top):
    """The packages the build (not the tests or benchmarks) looks for."""
    names = set()
    for folder, subfolders, files in os.walk(top):
        subfolders[:] = [d for d in subfolders if folder != top or not (
            d in ("build", "tests", "bench", ".git", "debian") or d.startswith("obj-"))]
        for name in files:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    names.update(re.findall(r"find_package\(\s*([A-Za-z0-9_]+)", f.read()))
    return names - NOT_REQUIREMENTS


def requirement_problems(top, meta):
    listed = " | ".join(str(r) for r in meta.get("softwareRequirements") or [])
    problems = []
    for name in sorted(cmake_packages(top)):
        if name not in REQUIREMENTS:
            problems.append(f"the build looks for {name}: name it in codemeta.json's "
                            "softwareRequirements and in this check")
        elif REQUIREMENTS[name] not in listed:
            problems.append(f"codemeta.json: softwareRequirements do not name {REQUIREMENTS[name]}")
    return problems


def published_problems(top, version, homepage, bugs):
    """AppStream metainfo and debian/: the same version and addresses."""
    problems = []
    info = ET.parse(os.path.join(top, "packaging", "org.tarnwick.Tarnwick.metainfo.xml")).getroot()
    urls = {u.get("type"): (u.text or "").strip() for u in info.findall("url")}
    if urls.get("homepage") != homepage:
        problems.append(f"metainfo: homepage {urls.get('homepage')!r}, CMake's is {homepage}")
    if urls.get("bugtracker") != bugs:
        problems.append(f"metainfo: bugtracker {urls.get('bugtracker')!r}, CMake's is {bugs}")
    release = info.find("releases/release")
    if release is None or release.get("version") != version:
        problems.append(f"metainfo: newest release is not {version}")
    with open(os.path.join(top, "debian", "control"), encoding="utf-8") as f:
        homepages = re.findall(r"^Homepage: *(\S+)$", f.read(), re.M)
    if homepages != [homepage]:
        problems.append(f"debian/control: Homepage {homepages}, CMake's is {homepage}")
    with open(os.path.join(top, "debian", "copyright"), encoding="utf-8") as f:
        sources = re.findall(r"^Source: *(\S+)$", f.read(), re.M)
    if sources != [homepage]:
        problems.append(f"debian/copyright: Source {sources}, CMake's is {homepage}")
    with open(os.path.join(top, "debian", "changelog"), encoding="utf-8") as f:
        first = re.match(r"\S+ \(([^)-]+)", f.readline())
    if not first or first.group(1) != version:
        problems.append(f"debian/changelog: newest version is not {version}")
    return problems


def main():
    top, version, homepage, bugs = sys.argv[1:5]
    problems = []
    with open(os.path.join(top, "CITATION.cff"), encoding="utf-8") as f:
        citation = yaml.safe_load(f)
    for key in ("cff-version", "message", "title", "authors", "version", "license"):
        if not citation.get(key):
            problems.append(f"CITATION.cff: no {key}")
    if str(citation.get("version")) != version:
        problems.append(f"CITATION.cff: version {citation.get('version')!r}, the program's is {version}")
    for key in ("url", "repository-code"):
        if citation.get(key) != homepage:
            problems.append(f"CITATION.cff: {key} {citation.get(key)!r}, CMake's home page is {homepage}")
    if not all(isinstance(a, dict) and (a.get("name") or a.get("family-names"))
               for a in citation.get("authors") or []):
        problems.append("CITATION.cff: an author without a name")

    with open(os.path.join(top, "codemeta.json"), encoding="utf-8") as f:
        meta = json.load(f)
    for key in ("@context", "@type", "name", "version", "license", "author"):
        if not meta.get(key):
            problems.append(f"codemeta.json: no {key}")
    if meta.get("version") != version:
        problems.append(f"codemeta.json: version {meta.get('version')!r}, the program's is {version}")
    for key, wanted in (("url", homepage), ("codeRepository", homepage), ("issueTracker", bugs)):
        if meta.get(key) != wanted:
            problems.append(f"codemeta.json: {key} {meta.get(key)!r}, CMake's is {wanted}")
    problems += requirement_problems(top, meta)
    problems += published_problems(top, version, homepage, bugs)
    if meta.get("name") != citation.get("title"):
        problems.append("codemeta.json and CITATION.cff name the software differently")
    if not str(meta.get("license", "")).endswith("/" + str(citation.get("license"))):
        problems.append("codemeta.json and CITATION.cff give different licences")

    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print(f"CITATION.cff, codemeta.json, metainfo and debian/: Tarnwick {version}, {homepage}")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
