#!/usr/bin/env python3
"""Times tarnwick-run: a study of 64 default-size runs with --jobs 1 and with
every core (the speed-up per core), a tiny run's cost beyond its calculation
(the study with --jobs 1 less the same calculations in this process through
the Python module), and one R 50 / tinc 1 / tmax 1000 run beside the same run
through the window (calculation_bench). Prints the ratios of this one
measurement.

usage: bench/cli_bench.py [BUILD_DIR]   (default build/release)
"""
import os
import random
import re
import signal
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


def calculation_seconds(concs):
    """The calculations alone of those runs, one after another in this process
    on one thread each: the Python module's run, which writes no file."""
    sys.path.insert(0, str(build / "python"))
    try:
        import tarnwick
    except ImportError:
        return None
    start = time.monotonic()
    try:
        for conc in concs:
            tarnwick.run(conc=conc, threads=1)
    except ImportError:  # numpy, xarray: the module's own needs
        return None
    return time.monotonic() - start


with tempfile.TemporaryDirectory(prefix="tarnwick-cli-bench-") as folder:
    # 64 runs of the start-up size, each with its own concentration.
    concs = ["0.%04d" % (100 + k) for k in range(64)]
    # One thread per run in both, so the ratio is that of the study alone.
    grid = ["--sweep", "conc=" + ",".join(concs), "--threads", "1"]
    one = min(seconds(*grid, "--out", "one", "--jobs", "1", cwd=folder) for _ in range(3))
    every = min(seconds(*grid, "--out", "all", "--jobs", str(cores), cwd=folder) for _ in range(3))
    print("64 default-size runs, one thread each (best of 3): --jobs 1 %.3f s, --jobs %d %.3f s, "
          "speed-up %.2f, %.2f per core (%d cores)"
          % (one, cores, every, one / every, one / every / cores, cores))
    calculation = min(calculation_seconds(concs) or 0 for _ in range(3))
    if calculation > 0:
        print("a tiny run's cost beyond its calculation: (%.3f s for the 64 runs with --jobs 1 - "
              "64 x %.2f ms of calculation in-process) / 64 = %.2f ms"
              % (one, calculation / 64 * 1e3, (one - calculation) / 64 * 1e3))
    else:
        print("no Python module in", build, "that this Python can run (try /usr/bin/python3) to "
              "time the calculation alone")

    # The same grid with four times the offsets per run: what a study spends
    # outside the calculation (its files, the writer's handshakes) counts less.
    one = min(seconds(*grid, "--corralradius", "40", "--out", "one40", "--jobs", "1", cwd=folder)
              for _ in range(3))
    every = min(seconds(*grid, "--corralradius", "40", "--out", "all40", "--jobs", str(cores),
                        cwd=folder) for _ in range(3))
    print("64 runs of R 40, one thread each (best of 3): --jobs 1 %.3f s, --jobs %d %.3f s, "
          "speed-up %.2f, %.2f per core (%d cores)" % (one, cores, every, one / every,
                                                   one / every / cores, cores))

    large = ["--corralradius", "50", "--tinc", "1", "--tmax", "1000",
             "--profile", "p.dat", "--area", "a.dat"]
    cli_one = min(seconds(*large, "--threads", "1", cwd=folder) for _ in range(3))
    cli_all = min(seconds(*large, cwd=folder) for _ in range(3))
    print("R 50, tinc 1, tmax 1000 through tarnwick-run (best of 3): 1 thread %.3f s, "
          "all cores %.3f s" % (cli_one, cli_all))

    # Ctrl+C at a random moment of an R 200 run on all cores, with the
    # dirty pages of the gigabyte before it behind it: SIGINT to exit.
    wide = ["--corralradius", "200", "--tinc", "1", "--tmax", "2000",
            "--profile", "w.dat", "--area", "wa.dat"]
    random.seed(1998)
    latencies = []
    for _ in range(20):
        proc = subprocess.Popen([str(program), "--quiet", *wide], cwd=folder,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0.1, 0.4))
        sent = time.monotonic()
        proc.send_signal(signal.SIGINT)
        proc.wait()
        latencies.append((time.monotonic() - sent) * 1e3)
    latencies.sort()
    print("Ctrl+C to exit, R 200 on all cores, 20 tries: median %.1f ms, worst %.1f ms"
          % (latencies[len(latencies) // 2], latencies[-1]))

if calculation_bench.exists():
    out = subprocess.run([str(calculation_bench)], check=True, capture_output=True, text=True).stdout
    found = re.search(r"R 50, tinc 1, tmax 1000, whole calculation.*?\n\s+1 thread\(s\)\s+([0-9.]+) s"
                      r".*?\n\s+\d+ thread\(s\)\s+([0-9.]+) s", out, re.S)
    if not found:
        sys.exit("calculation_bench printed no R 50 whole-calculation times this script knows")
    window_one, window_all = float(found.group(1)), float(found.group(2))
    print("the same run through the window: 1 thread %.3f s, all cores %.3f s; "
          "tarnwick-run / window = %.3f and %.3f" % (window_one, window_all, cli_one / window_one,
                                                      cli_all / window_all))
else:
    print("no calculation_bench in", build, "(built with the window only)")
