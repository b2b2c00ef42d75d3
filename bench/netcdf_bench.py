#!/usr/bin/env python3
"""The NetCDF form of a run beside the two data files: size on disk and time
of tarnwick-run writing the one, the other and both, for R 50 nm, 1000 s in
steps of 1 s (151 MB of ProfileFile); then opening each and reading one
offset, one time and (with dask) everything, and tarnwick.run in memory. Prints the ratios of this measurement.

usage: bench/netcdf_bench.py [BUILD_DIR]   (default build/release)
"""
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release").resolve()
program = build / "cli" / "tarnwick-run"
sys.path.insert(0, str(build / "python"))
import tarnwick  # noqa: E402
import xarray as xr  # noqa: E402

RUN = ["--corralradius", "50", "--tinc", "1", "--tmax", "1000"]


def best_of(count, work):
    times = []
    for _ in range(count):
        start = time.monotonic()
        work()
        times.append(time.monotonic() - start)
    return min(times)


def program_run(*args, cwd):
    subprocess.run([str(program), "-q", *RUN, *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL)


with tempfile.TemporaryDirectory(prefix="tarnwick-netcdf-bench-") as folder:
    d = Path(folder)
    text = best_of(3, lambda: program_run("--profile", "p.dat", "--area", "a.dat", cwd=d))
    netcdf = best_of(3, lambda: program_run("--netcdf", "r.nc", "--no-text", cwd=d))
    both = best_of(3, lambda: program_run("--netcdf", "b.nc", "--profile", "q.dat",
                                          "--area", "c.dat", cwd=d))
    memory = best_of(3, lambda: tarnwick.run(corralradius=50, tinc=1, tmax=1000, progress=False))
    text_bytes = (d / "p.dat").stat().st_size + (d / "a.dat").stat().st_size
    netcdf_bytes = (d / "r.nc").stat().st_size
    read_text = best_of(1, lambda: tarnwick.read(d / "p.dat", d / "a.dat"))
    read_offset = best_of(3, lambda: xr.open_dataset(d / "r.nc").radius.sel(xoffset=25).values)
    read_time = best_of(3, lambda: xr.open_dataset(d / "r.nc").radius.isel(time=500).values)
    # Everything with dask, in the file's chunks of one offset.
    try:
        import dask  # noqa: F401
        read_all = best_of(3, lambda: float(
            xr.open_dataset(d / "r.nc", chunks={"xoffset": 1}).radius.mean().compute()))
    except ImportError:
        read_all = float("nan")

print(f"text files  {text_bytes / 1e6:8.1f} MB  written in {text:.3f} s")
print(f"NetCDF-4    {netcdf_bytes / 1e6:8.1f} MB  written in {netcdf:.3f} s "
      f"(size {netcdf_bytes / text_bytes:.3f} of the text files', time {netcdf / text:.2f})")
print(f"both        written in {both:.3f} s ({both / text:.2f} of the text files alone)")
print(f"tarnwick.run in memory {memory:.3f} s ({memory / text:.2f} of the text files' run)")
print(f"read: both text files {read_text:.3f} s; NetCDF one offset {read_offset:.3f} s, "
      f"one time {read_time:.3f} s, everything with dask {read_all:.3f} s "
      f"(one offset {read_offset / read_all:.3f} of it)")
print("load: " + open("/proc/loadavg").read().strip())
