"""Ctrl+C during a long run raises KeyboardInterrupt within milliseconds."""
import os
import signal
import subprocess
import sys
import time

CHILD = r"""
import sys, time, tarnwick
def started(done, total):
    if done >= 1 and not started.told:
        started.told = True
        print("running", flush=True)
started.told = False
try:
    tarnwick.run(corralradius=300, tinc=1, tmax=32000, savetime=50, threads=2, variables="area",
                 progress=started, profile=sys.argv[1], area=sys.argv[2])
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
    sys.exit(3)
print("completed", flush=True)
"""


# What the study imports is loaded first: a signal in an import on a busy
# machine would be an ImportError, not the study's interruption.
STUDY = r"""
import sys, time, tarnwick
import concurrent.futures, threading, numpy, xarray
print("running", flush=True)
try:
    tarnwick.study({"corralradius": [200, 210, 220, 230]}, jobs=4, tinc=1, tmax=32000,
                   progress=False)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
    sys.exit(3)
print("completed", flush=True)
"""


def interrupt(code, *args, wait=0.0):
    """Seconds from SIGINT to the child's KeyboardInterrupt."""
    child = subprocess.Popen([sys.executable, "-c", code, *args], stdout=subprocess.PIPE,
                             text=True)
    try:
        assert child.stdout.readline().strip() == "running"
        time.sleep(wait)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        word, when = child.stdout.readline().split()
        assert child.wait(timeout=60) == 3
    finally:
        child.kill()
        child.wait()
    assert word == "interrupted"
    return float(when) - sent


def test_sigint_aborts_a_study():
    latency = interrupt(STUDY, wait=0.5)
    print(f"KeyboardInterrupt {latency * 1000:.1f} ms after SIGINT")
    assert latency < 2.0


def test_sigint_aborts_a_long_run(tmp_path):
    latency = interrupt(CHILD, str(tmp_path / "p.dat"), str(tmp_path / "a.dat"))
    print(f"KeyboardInterrupt {latency * 1000:.1f} ms after SIGINT")
    # Far below the run's minutes even on a loaded machine or under a sanitizer.
    assert latency < 2.0
    # The files are left as the window leaves an aborted run's: no AreaFile,
    # ProfileFile ends with the first two lines of the offset not written.
    assert not (tmp_path / "a.dat").exists()
    tail = (tmp_path / "p.dat").read_bytes().split(b"\r\n")[-3:]
    assert tail[0].startswith(b"xoffset = ") and tail[1:] == [b" ", b""]
    import tarnwick
    read = tarnwick.read(tmp_path / "p.dat")
    assert read.attrs["outcome"] == "aborted" and read.attrs["abort_note"]
    assert read.sizes["xoffset"] == int(tail[0].split(b"=")[1])
