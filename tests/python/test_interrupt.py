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


def test_sigint_aborts_a_long_run(tmp_path):
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(tmp_path / "p.dat"),
                              str(tmp_path / "a.dat")], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "running"
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        word, when = child.stdout.readline().split()
        assert child.wait(timeout=60) == 3
    finally:
        child.kill()
        child.wait()
    assert word == "interrupted"
    latency = float(when) - sent
    print(f"KeyboardInterrupt {latency * 1000:.1f} ms after SIGINT")
    # Far below the run's minutes even on a loaded machine or under a sanitizer.
    assert latency < 2.0
    # The files are left as the window leaves an aborted run's: no AreaFile,
    # ProfileFile ends with the first two lines of the offset not written.
    assert not (tmp_path / "a.dat").exists()
    tail = (tmp_path / "p.dat").read_bytes().split(b"\r\n")[-3:]
    assert tail[0].startswith(b"xoffset = ") and tail[1:] == [b" ", b""]
