#!/usr/bin/env python3
"""Times tarnwick-run against the machine's own limits, measured in the same
alternating rounds: a study of 256 default-size runs with --jobs 1 and with
every core (the speed-up per core) against the parallel ceiling (a compute
loop on every core against one, bench/machine_limits), a tiny run's cost
beyond its calculation (the study with --jobs 1 less the same calculations
in this process through the Python module), a default single run, R 50 /
tinc 1 / tmax 1000 on one thread and on every core against the plain write of
its bytes to a new file, Ctrl+C during an R 400 / tmax 8000 run, and the R 50
run beside the same run through the window (calculation_bench). Prints each
target as a ratio to its limit, with the load averages.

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
machine_limits = build / "bench" / "machine_limits"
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


def spawned_seconds(argv):
    """Seconds from start to end of one process, started as a shell starts
    it (posix_spawn, no pipes): the program's own time, without the extra
    cost of subprocess.run."""
    null = os.open(os.devnull, os.O_WRONLY)
    start = time.monotonic()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_CLOSE, null)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.monotonic() - start
    os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed" % " ".join(argv))
    return elapsed


def load():
    return ", ".join(Path("/proc/loadavg").read_text().split()[:3])


def ceiling():
    """The machine's parallel ceiling now: a compute loop as one copy per
    core against one copy alone, per core (machine_limits)."""
    out = subprocess.run([str(machine_limits), "ceiling", str(cores)], check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[2])


def plain_write(nbytes, folder):
    """Seconds of a plain write of nbytes to a new file in folder."""
    out = subprocess.run([str(machine_limits), "write", str(nbytes), str(Path(folder) / "limit.dat")],
                         check=True, capture_output=True, text=True).stdout
    return float(out)


def median(values):
    return sorted(values)[len(values) // 2]


with tempfile.TemporaryDirectory(prefix="tarnwick-cli-bench-") as folder:
    # 256 runs of the start-up size, each with its own concentration, in
    # alternating rounds with the machine's ceiling.
    concs = ["0.%04d" % (100 + k) for k in range(256)]
    grid = ["--sweep", "conc=" + ",".join(concs), "--threads", "1"]
    ones, everys, ceilings = [], [], []
    before = load()
    for r in range(3):
        ones.append(seconds(*grid, "--out", "one%d" % r, "--jobs", "1", cwd=folder))
        everys.append(seconds(*grid, "--out", "all%d" % r, "--jobs", str(cores), cwd=folder))
        ceilings.append(ceiling())
    per_core = [o / e / cores for o, e in zip(ones, everys)]
    of_ceiling = [p / c for p, c in zip(per_core, ceilings)]
    print("256 default-size runs, one thread each, 3 alternating rounds (load %s before, %s after):"
          % (before, load()))
    print("  --jobs 1 %.3f s, --jobs %d %.3f s (medians): speed-up per core %.2f; the machine's "
          "ceiling %.2f per core (%d copies of a compute loop against one); %.2f of the ceiling "
          "(rounds: %s; target >= 0.8)"
          % (median(ones), cores, median(everys), median(per_core), median(ceilings), cores,
             median(of_ceiling), ", ".join("%.2f" % v for v in of_ceiling)))
    one = min(ones)
    calculation = min(calculation_seconds(concs[:64]) or 0 for _ in range(3)) * 4
    if calculation > 0:
        print("a tiny run's cost beyond its calculation: (%.3f s for the 256 runs with --jobs 1 - "
              "256 x %.2f ms of calculation in-process) / 256 = %.2f ms"
              % (one, calculation / 256 * 1e3, (one - calculation) / 256 * 1e3))
    else:
        print("no Python module in", build, "that this Python can run (try /usr/bin/python3) to "
              "time the calculation alone")

    # One default run as a user starts it, beside the program's own start.
    before = load()
    here = os.getcwd()
    os.chdir(folder)
    single, version, floor = [], [], []
    for _ in range(20):  # alternating, beside a process that does nothing
        single.append(spawned_seconds([str(program), "--quiet", "--profile", "d.dat",
                                       "--area", "da.dat"]))
        version.append(spawned_seconds([str(program), "--version"]))
        floor.append(spawned_seconds(["/bin/true"]))
    os.chdir(here)
    print("a default single run (20 tries, load %s): median %.2f ms, best %.2f ms (target <= 4 ms); "
          "tarnwick-run --version median %.2f ms; /bin/true median %.2f ms"
          % (before, median(single) * 1e3, min(single) * 1e3, median(version) * 1e3,
             median(floor) * 1e3))

    # R 50 on one thread and on every core, each beside the plain write of
    # its bytes, in alternating rounds.
    large = ["--corralradius", "50", "--tinc", "1", "--tmax", "1000",
             "--profile", "p.dat", "--area", "a.dat"]
    times = {"1": [], "all": []}
    writes = []
    before = load()
    for r in range(5):
        for threads in ("1", "all"):
            for name in ("p.dat", "a.dat"):
                (Path(folder) / name).unlink(missing_ok=True)
            extra = ["--threads", "1"] if threads == "1" else []
            times[threads].append(seconds(*large, *extra, cwd=folder))
        nbytes = (Path(folder) / "p.dat").stat().st_size + (Path(folder) / "a.dat").stat().st_size
        # The plain write gets the pages the run's files free, as each run
        # gets those of the files before it.
        for name in ("p.dat", "a.dat"):
            (Path(folder) / name).unlink()
        writes.append(plain_write(nbytes, folder))
    print("R 50, tinc 1, tmax 1000 through tarnwick-run, 5 alternating rounds (load %s before, %s "
          "after): plain write of its %.0f MB %.3f s; 1 thread %.3f s = %.2f x; all cores %.3f s = "
          "%.2f x (target <= 1.5 x), medians"
          % (before, load(), nbytes / 1e6, median(writes), median(times["1"]),
             median([t / w for t, w in zip(times["1"], writes)]), median(times["all"]),
             median([t / w for t, w in zip(times["all"], writes)])))
    cli_one, cli_all = min(times["1"]), min(times["all"])

    # Ctrl+C at a random moment of an R 400 / tmax 8000 run on all cores,
    # with the dirty pages of the gigabytes before it behind it: SIGINT to exit.
    wide = ["--corralradius", "400", "--tinc", "1", "--tmax", "8000",
            "--profile", "w.dat", "--area", "wa.dat"]
    random.seed(1998)
    latencies = []
    before = load()
    for _ in range(20):
        proc = subprocess.Popen([str(program), "--quiet", *wide], cwd=folder,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0.1, 0.4))
        sent = time.monotonic()
        proc.send_signal(signal.SIGINT)
        proc.wait()
        latencies.append((time.monotonic() - sent) * 1e3)
    latencies.sort()
    print("Ctrl+C to exit, R 400 / tmax 8000 on all cores, 20 tries (load %s): median %.1f ms, "
          "worst %.1f ms (target <= 25 ms)" % (before, latencies[len(latencies) // 2], latencies[-1]))

if calculation_bench.exists():
    out = subprocess.run([str(calculation_bench), "--limits"], check=True, capture_output=True, text=True).stdout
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
