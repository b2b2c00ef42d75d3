"""Shared pieces of the Python module's tests: the golden files, the
program, and a parser of the data files of its own (not the module's)."""
import math
import os
import subprocess
from pathlib import Path

import pytest

GOLDEN = Path(os.environ.get("TARNWICK_GOLDEN_DIR", Path(__file__).parents[1] / "output" / "golden"))
RUN = os.environ.get("TARNWICK_RUN", "tarnwick-run")

# The golden cases: the start-up texts with these thinning intervals.
GOLDEN_CASES = {
    "defaults": {},
    "savetime3": {"savetime": "3"},
    "savetime20": {"savetime": "20"},
    "savetheta5": {"savetheta": "5"},
    "savetheta200": {"savetheta": "200"},
    "savetheta2_5": {"savetheta": "2.5"},
}


def parse_profile(path):
    """{xoffset: (times, [(theta, [radii])])} from a ProfileFile."""
    lines = Path(path).read_bytes().decode("ascii").split("\r\n")
    sections, at = {}, 11
    while at < len(lines) and lines[at].startswith("xoffset = "):
        x = int(lines[at].split("=")[1])
        header = lines[at + 2].split("\t")
        if not header[0].startswith("theta"):
            break
        times = [float(header[1].split("=")[1])] + [float(t) for t in header[2:]]
        rows, at = [], at + 3
        while lines[at] != " ":
            cells = lines[at].split("\t")
            rows.append((float(cells[0]), [float(c) for c in cells[1:]]))
            at += 1
        sections[x] = (times, rows)
        at += 1
    return sections


def parse_area(path):
    """(xoffsets, {time: [areas]}) from an AreaFile."""
    lines = [l for l in Path(path).read_bytes().decode("ascii").split("\r\n")[11:] if l]
    head = lines[0].split("\t")
    xoffsets = [int(head[1].split("=")[1])] + [int(x) for x in head[2:]]
    rows = {}
    for line in lines[1:]:
        cells = [float(c) for c in line.split("\t")]
        rows[cells[0]] = cells[1:]
    return xoffsets, rows


def printed(value, digits):
    """A number as the files print it (general format), read back."""
    return float("%.*g" % (digits, value))


def run_program(*args, cwd=None, check=True):
    return subprocess.run([RUN, "-q", *args], cwd=cwd, check=check, capture_output=True, text=True)


@pytest.fixture
def tmp(tmp_path):
    return tmp_path
