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
    cli_one = min(seconds(*large, "--threads", "1", cwd=folder) for _ in range(3))
    cli_all = min(seconds(*large, cwd=folder) for _ in range(3))
    print("R 50, tinc 1, tmax 1000 through tarnwick-run (best of 3): 1 thread %.3f s, "
          "all cores %.3f s" % (cli_one, cli_all))

if calculation_bench.exists():
    out = subprocess.run([str(calculation_bench)], check=True, capture_output=True, text=True).stdout
    found = re.search(r"R 50, tinc 1, tmax 1000, whole calculation.*?\n\s+1 thread\s+([0-9.]+) s"
                      r".*?\n\s+\d+ threads\s+([0-9.]+) s", out, re.S)
    window_one, window_all = float(found.group(1)), float(found.group(2))
    print("the same run through the window: 1 thread %.3f s, all cores %.3f s; "
          "tarnwick-run / window = %.3f and %.3f" % (window_one, window_all, cli_one / window_one,
                                                      cli_all / window_all))
else:
    print("no calculation_bench in", build, "(built with the window only)")
