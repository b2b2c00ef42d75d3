#!/usr/bin/python3
"""Checks CITATION.cff and codemeta.json at the top of the source: both parse
(YAML, JSON), carry what citing needs, and give the program's version.

Usage: check_metadata.py SOURCE_DIR VERSION
"""
import json
import os
import sys

import yaml


def main():
    top, version = sys.argv[1], sys.argv[2]
    problems = []
    with open(os.path.join(top, "CITATION.cff"), encoding="utf-8") as f:
        citation = yaml.safe_load(f)
    for key in ("cff-version", "message", "title", "authors", "version", "license"):
        if not citation.get(key):
            problems.append(f"CITATION.cff: no {key}")
    if str(citation.get("version")) != version:
        problems.append(f"CITATION.cff: version {citation.get('version')!r}, the program's is {version}")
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
    if meta.get("name") != citation.get("title"):
        problems.append("codemeta.json and CITATION.cff name the software differently")
    if not str(meta.get("license", "")).endswith("/" + str(citation.get("license"))):
        problems.append("codemeta.json and CITATION.cff give different licences")

    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print(f"CITATION.cff and codemeta.json: Tarnwick {version}")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
