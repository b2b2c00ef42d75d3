#!/usr/bin/env python3
"""Times tarnwick-run: a study of 64 default-size runs with --jobs 1 and with
every core, and one R 50 / tinc 1 / tmax 1000 run beside the same run through
the window (calculation_bench). Prints the ratios of this one measurement.

usage: bench/cli_bench.py [BUILD_DIR]   (default build/release)
"""
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release").resolve()
program = build / "cli" / "tarnwick-run"
calculation_bench = build / "bench" / "calculation_bench"
cores = os.cpu_count() or 1


def seconds(*args, cwd):
    start = time.monotonic()
    subprocess.run([str(program), "--quiet", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


with tempfile.TemporaryDirectory(prefix="tarnwick-cli-bench-") as folder:
    # 64 runs of the start-up size, each with its own concentration.
    concs = ",".join("0.%04d" % (100 + k) for k in range(64))
    # One thread per run in both, so the ratio is that of the study alone.
    grid = ["--sweep", "conc=" + concs, "--threads", "1"]
    one = min(seconds(*grid, "--out", "one", "--jobs", "1", cwd=folder) for _ in range(3))
    every = min(seconds(*grid, "--out", "all", "--jobs", str(cores), cwd=folder) for _ in range(3))
    print("64 default-size runs, one thread each (best of 3): --jobs 1 %.3f s, --jobs %d %.3f s, speed-up %.2f "
          "(%.2f x the %d cores)" % (one, cores, every, one / every, one / every / cores, cores))

    # The same grid with four times the offsets per run: what a study spends
    # outside the calculation (a process per run, its file writers) counts less.
    one = min(seconds(*grid, "--corralradius", "40", "--out", "one40", "--jobs", "1", cwd=folder)
              for _ in range(3))
    every = min(seconds(*grid, "--corralradius", "40", "--out", "all40", "--jobs", str(cores),
                        cwd=folder) for _ in range(3))
    print("64 runs of R 40, one thread each (best of 3): --jobs 1 %.3f s, --jobs %d %.3f s, "
          "speed-up %.2f (%.2f x the %d cores)" % (one, cores, every, one / every,
                                                   one / every / cores, cores))

    large = ["--corralradius", "50", "--tinc", "1", "--tmax", "1000",
             "--profile", "p.dat", "--area", "a.dat"]
    cli = min(seconds(*large, cwd=folder) for _ in range(3))
    print("R 50, tinc 1, tmax 1000 through tarnwick-run: %.3f s (best of 3)" % cli)

if calculation_bench.exists():
    out = subprocess.run([str(calculation_bench)], check=True, capture_output=True, text=True).stdout
    section = out[out.index("R 50, tinc 1, tmax 1000"):]
    window = float(re.search(r"\(c\) whole calculation\s+([0-9.]+) s", section).group(1))
    print("the same run through the window: %.3f s; tarnwick-run / window = %.3f" % (window, cli / window))
else:
    print("no calculation_bench in", build, "(built with the window only)")
