"""Files that are not what they seem: named pipes, cut runs, kills."""
import os
import subprocess
import sys

import pytest

import tarnwick


@pytest.mark.parametrize("lazy", [True, False])
def test_read_refuses_a_named_pipe_without_waiting(tmp_path, lazy):
    # In a child, so that a read that waits for a writer fails the test
    # by the timeout rather than holding the suite.
    fifo = tmp_path / "fifo.dat"
    os.mkfifo(fifo)
    code = ("import sys, tarnwick\n"
            "try:\n"
            f"    tarnwick.read(sys.argv[1], lazy={lazy})\n"
            "except tarnwick.DataFileError as e:\n"
            "    print(e)\n")
    done = subprocess.run([sys.executable, "-c", code, str(fifo)], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert "named pipe (FIFO)" in done.stdout


def _writer_of(pid):
    import time
    from pathlib import Path
    for _ in range(3000):
        children = Path(f"/proc/{pid}/task/{pid}/children")
        for child in children.read_text().split() if children.exists() else []:
            if Path(f"/proc/{child}/comm").read_text().strip() == "tarnwick-writer":
                return int(child)
        time.sleep(0.005)
    raise AssertionError("no tarnwick-writer was started")


KILL_RUN = ["--corralradius", "40", "--tinc", "1", "--tmax", "1500"]


@pytest.fixture(scope="module")
def whole_run(tmp_path_factory):
    from conftest import RUN
    folder = tmp_path_factory.mktemp("whole")
    subprocess.run([RUN, "-q", *KILL_RUN, "--profile", "p.dat", "--area", "a.dat"], cwd=folder,
                   check=True, capture_output=True, timeout=120)
    return (folder / "p.dat").read_bytes()


@pytest.mark.parametrize("threads", ["1", "4"])
@pytest.mark.parametrize("victim", ["program", "writer", "both"])
def test_a_kill_leaves_a_file_every_reader_takes(tmp_path, whole_run, victim, threads):
    """Killed at random moments, the file is the start of the whole run's,
    and --from and tarnwick.read take its complete offsets, saying of a cut
    what they left unread."""
    import fcntl
    import random
    import signal
    import time
    import warnings
    from conftest import RUN
    chance = random.Random(f"{victim}{threads}")
    for trial in range(2):
        path = tmp_path / f"k{trial}.dat"
        child = subprocess.Popen([RUN, "-q", *KILL_RUN, "--threads", threads, "--profile",
                                  str(path), "--area", str(tmp_path / "a.dat")],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            writer = _writer_of(child.pid)
            target = chance.uniform(0.05, 0.6) * len(whole_run)
            deadline = time.monotonic() + 60
            while (not path.exists() or path.stat().st_size < target) and \
                    time.monotonic() < deadline and child.poll() is None:
                time.sleep(0.0005)
            if victim in ("program", "both"):
                os.kill(child.pid, signal.SIGKILL)
            if victim in ("writer", "both"):
                os.kill(writer, signal.SIGKILL)
            status = child.wait(timeout=60)
        finally:
            child.kill()
            child.wait()
        stderr = child.stderr.read()
        if victim == "writer" and status == 1:
            assert "the writer process ended unexpectedly (signal KILL)" in stderr, stderr
        with open(path, "rb") as f:
            fcntl.flock(f, fcntl.LOCK_EX)  # a writer that outlives its program finishes first
            left = f.read()
        assert whole_run.startswith(left), "the file is not the start of the whole run's"
        # The header ends in a " " line, and each section begins and ends with one.
        complete = (left.count(b"\r\n \r\n") - 1) // 2
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            for lazy in (True, False):
                ds = tarnwick.read(path, lazy=lazy)
                assert ds.sizes["xoffset"] == min(complete, 40), (lazy, ds.sizes)
                if left != whole_run:
                    assert ds.attrs["outcome"] == "cut short"
        if left != whole_run:
            assert any("is cut short" in str(w.message) for w in said)
            unread = len(left) - whole_run.index(b"\nxoffset = %d\r\n" % complete) - 1
            assert any(f"last {unread} bytes" in str(w.message) for w in said), \
                [str(w.message) for w in said]
        again = subprocess.run([RUN, "-q", "--from", str(path), "--corralradius", "3", "--tinc",
                                "30", "--profile", str(tmp_path / "q.dat"), "--area",
                                str(tmp_path / "qa.dat")], capture_output=True, text=True,
                               timeout=60)
        assert again.returncode == 0, again.stderr
        assert (left == whole_run) != ("is cut short" in again.stderr), again.stderr
        path.unlink()
