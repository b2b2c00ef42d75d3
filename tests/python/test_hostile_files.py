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
